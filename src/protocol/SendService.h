#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "model/Device.h"
#include "protocol/ApiRoute.h"
#include "protocol/SendSessionState.h"
#include "model/WireRecords.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

class DiscoveryLogNotifier;
class FavoritesNotifier;
class HttpClients;
class PeerHttpClient;
class ProgressNotifier;

using SendSessionMap = QMap<QString, SendSessionState>;

// What the confirmation sheet of a pairing request shows; the screen that shows it answers true for
// its button and false or nothing for anything else.
struct PairConfirmation {
  QString title;        // "Pair with {device}?" with the device's own alias
  QString text;
  QString buttonLabel;
  bool errorStyle = false;
  bool operator==(const PairConfirmation&) const = default;
};
PairConfirmation buildPairConfirmSheet(const Device& device);

// What the send service needs from the rest of the application, each replaceable in tests. Every
// notice text is plain text (it may hold a peer's name): hosts must never interpret it as markup.
struct SendServiceSeams {
  // Whether the application's view context is there to show notices and sheets. Default: a snack-bar
  // host is installed.
  std::function<bool()> contextMounted;
  // Shows the pairing sheet and gives its answer. Without one, requests go ahead without a sheet, as
  // they do while no context is mounted.
  std::function<QCoro::Task<std::optional<bool>>(PairConfirmation)> confirmPairing;
  std::function<void(const QString&)> showError;  // default: showErrorSnackBar
  std::function<void(const QString&)> showInfo;   // default: showInfoSnackBar
  // Probes a device that could not be reached and gives whether it still answers (a device that does
  // not is dropped from the registry by the probe). Without one the device counts as still answering.
  std::function<QCoro::Task<bool>(Device)> recheckDevice;
  // Waits before the pairing request that follows a capture refused for want of a pairing.
  std::function<QCoro::Task<>(int ms)> delay;
  std::function<qint64()> nowMs;        // wall clock, ms since the epoch
  std::function<qint64()> monotonicMs;  // for progress throttling
  // This installation as peers see it. Default: built from settings, device facts and the identity.
  std::function<RegisterDto()> thisDevice;
};

// Forwards at most one progress report per 250 ms of one upload.
class UploadProgressThrottle {
 public:
  static constexpr qint64 kIntervalMs = 250;
  explicit UploadProgressThrottle(std::function<qint64()> monotonicMs) : m_clock(std::move(monotonicMs)) {}
  void start() { m_last = m_clock(); }
  // True (and the stopwatch restarts) when 250 ms or more passed since the start or the last report.
  bool shouldReport();

 private:
  std::function<qint64()> m_clock;
  qint64 m_last = 0;
};

// This installation's client of the peer protocol (pair, capture, notify, pre-upload and upload) and the
// notifier of its outgoing transfers, by session id. Every request that names a device first announces
// the device's fingerprint, so the TLS check accepts only that peer's certificate.
class SendService : public state::Notifier<SendSessionMap> {
 public:
  explicit SendService(state::Container& container, SendServiceSeams seams = {});

  void setConfirmPairing(std::function<QCoro::Task<std::optional<bool>>(PairConfirmation)> confirm) {
    m_seams.confirmPairing = std::move(confirm);
  }
  void setRecheckDevice(std::function<QCoro::Task<bool>(Device)> recheck) { m_seams.recheckDevice = std::move(recheck); }
  void setContextMounted(std::function<bool()> mounted) { m_seams.contextMounted = std::move(mounted); }

  // Sessions and their small operations.
  bool isSessionActive(const QString& sessionId) const;
  void removeSession(const QString& sessionId);
  void cancelByReceiver(const QString& sessionId);
  void expectPeerFingerprint(const Device& device);
  using SessionStep = std::function<std::optional<SendSessionState>(const SendSessionState* session)>;
  static SendSessionMap updateSessionInMap(const SendSessionMap& map, const QString& sessionId, const SessionStep& step);
  static SendSessionState withFileStatus(const SendSessionState& session, const QString& fileId, FileStatus status,
                                         std::optional<QString> errorMessage);
  void onUploadProgress(UploadProgressThrottle& throttle, const QString& sessionId, const QString& fileId, qint64 sent,
                        qint64 total);

  // Pairing, capture and notify. None of them throws; outcomes end in notices and the discovery log.
  QCoro::Task<> pair(Device device, bool confirm = true);
  QCoro::Task<> requestCapture(Device device, int captureMode, std::optional<FavoriteDevice> favorite,
                               std::optional<int> monitor);
  // The capture operation of the capture page's device list: requests the capture with the setting's
  // mode, then remembers the chosen monitor in the device's favourite, whatever the outcome.
  QCoro::Task<> captureTarget(Device device, std::optional<int> monitor);
  QCoro::Task<> sendNotify(QString text, QString pairId, Device target);

  // Sending files: pre-upload, then streamed uploads. Every failure ends in the session's state and the
  // discovery log. Gives the session's final status: finished when everything went through (the session
  // is then gone from the map), otherwise the status it stays with (declined, recipientBusy,
  // finishedWithErrors, canceledByReceiver). A service destroyed on the way gives finishedWithErrors.
  QCoro::Task<SessionStatus> sendFiles(QList<CrossFile> files, QString pairId, QString sessionId, Device target);
  QCoro::Task<SessionStatus> uploadFiles(QString sessionId, PeerHttpClient& client, Device target,
                                         QList<SendingFile> files);
  // True when the upload failed (a cancellation is no failure).
  QCoro::Task<bool> uploadFile(qint64 chunkSize, PeerHttpClient& client, SendingFile file,
                               std::optional<QString> remoteSessionId, QString sessionId, Device target);
  static std::pair<QString, SendingFile> toSendingFileEntry(const CrossFile& file, const QList<CrossFile>& all);

 private:
  struct UploadRun;
  // The outcome of one request to a device: its answer (200..299) or its failure.
  struct PeerCall {
    std::optional<PeerResponse> response;
    std::exception_ptr failure;
  };
  // Announces the device's fingerprint and posts the body with the long client; never throws.
  QCoro::Task<PeerCall> postToDevice(ApiRoute route, Device device, QJsonObject body, CancelHandle cancel);
  // A device that could not be reached: the error when it still answers a probe, else "offline".
  QCoro::Task<> noticeUnreachable(Device device, QString displayName, QString errorText);
  QCoro::Task<> uploadWorker(std::shared_ptr<UploadRun> run);
  QCoro::Task<> onPairFailure(Device device, QString displayName, std::exception_ptr failure);
  QCoro::Task<> onCaptureFailure(Device device, QString displayName, std::exception_ptr failure);
  QCoro::Task<> retryPairingLater(Device device);
  QCoro::Task<bool> stillAnswers(const Device& device);
  void updateSession(const QString& sessionId, const SessionStep& step);

  bool mounted() const;
  void noticeError(const QString& text) const;
  void noticeInfo(const QString& text) const;
  void log(const QString& line) const;

  HttpClients& clients() const;
  FavoritesNotifier& favorites() const;
  ProgressNotifier& progress() const;

  state::Container& m_container;
  SendServiceSeams m_seams;
};

inline const state::Provider<SendService> sendServiceProvider{
    "sendServiceProvider", [](state::Container& c) { return std::make_shared<SendService>(c); }};

}  // namespace calvane
