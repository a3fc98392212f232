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

// How a pairing or capture request to a peer ended, for the caller to show. `displayName` is the
// device's name as this installation shows it (its favourite's edited alias, else its alias); every text
// in it is plain text from a peer, never markup.
enum class RequestResult {
  paired,                   // pair: approved and stored
  declined,                 // pair: 403
  busy,                     // pair: 409
  waitingForApproval,       // pair: 429, the peer is still asking its user
  answeredWithStatus,       // pair: an answer other than 200; `status` holds it
  invalidResponse,          // pair: an answer that does not decode or names another certificate
  captureSent,              // capture: the peer took the request
  needsPairing,             // capture: the favourite is not paired; nothing was sent
  notPaired,                // capture: 401
  noPermission,             // capture: 403
  blockedByAnotherSession,  // capture: 409
  offline,                  // the device could not be reached and no longer answers a probe
  failed,                   // any other failure; `errorText` tells it
  failedOnDevice,           // pair: an answer with an error; `errorText` tells it
  notSent,                  // capture: failed before any answer in a way the user is not told about
  abandoned,                // the service went away on the way
};

struct RequestOutcome {
  RequestResult result = RequestResult::failed;
  QString displayName;
  int status = 0;
  QString errorText;
  bool operator==(const RequestOutcome&) const = default;
};

// What the send service needs from the rest of the application, each replaceable in tests.
struct SendServiceSeams {
  // Probes a device that could not be reached and gives whether it still answers (a device that does
  // not is dropped from the registry by the probe). Without one the device counts as still answering.
  std::function<QCoro::Task<bool>(Device)> recheckDevice;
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
  ~SendService() override = default;

  void setRecheckDevice(std::function<QCoro::Task<bool>(Device)> recheck) { m_seams.recheckDevice = std::move(recheck); }

  // Sessions and their small operations.
  bool isSessionActive(const QString& sessionId) const;
  void removeSession(const QString& sessionId);
  void cancelByReceiver(const QString& sessionId);
  void expectPeerFingerprint(const Device& device);
  // Opens, ahead of the requests, the connections that they will take to the device, so the
  // handshakes run beside the work that comes first: the capture request's (a requester showing the
  // device), or the pre-upload's and the upload's (a capturer about to grab). Nothing goes out to a
  // device whose fingerprint is unknown, and nothing is sent but the handshake.
  void warmCaptureRequest(const Device& device);
  void warmUpload(const Device& device);
  using SessionStep = std::function<std::optional<SendSessionState>(const SendSessionState* session)>;
  static SendSessionMap updateSessionInMap(const SendSessionMap& map, const QString& sessionId, const SessionStep& step);
  static SendSessionState withFileStatus(const SendSessionState& session, const QString& fileId, FileStatus status,
                                         std::optional<QString> errorMessage);
  void onUploadProgress(UploadProgressThrottle& throttle, const QString& sessionId, const QString& fileId, qint64 sent,
                        qint64 total);

  // Pairing and capture requests. Neither throws; each logs to the discovery log and gives how it
  // ended. `requestSent` hears the device's display name just before the pairing request goes out.
  QCoro::Task<RequestOutcome> pair(Device device, std::function<void(const QString&)> requestSent = {});
  QCoro::Task<RequestOutcome> requestCapture(Device device, int captureMode, std::optional<FavoriteDevice> favorite,
                                             std::optional<int> monitor);
  // Stores the monitor chosen for the device in its favourite as it stands now (a pairing made meanwhile
  // stays); nothing without a favourite. Never throws.
  QCoro::Task<> rememberMonitor(Device device, std::optional<int> monitor);
  // Tells the requester that its capture failed (a notify with code -1), with why when known; never fails.
  virtual QCoro::Task<> sendNotify(QString text, QString pairId, Device target,
                                   std::optional<QString> reason = std::nullopt);

  // Sending files: pre-upload, then streamed uploads. Every failure ends in the session's state and the
  // discovery log. Gives the session's final status: finished when everything went through (the session
  // is then gone from the map), otherwise the status it stays with (declined, recipientBusy,
  // finishedWithErrors, canceledByReceiver). A service destroyed on the way gives finishedWithErrors.
  virtual QCoro::Task<SessionStatus> sendFiles(QList<CrossFile> files, QString pairId, QString sessionId,
                                               Device target);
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
  // A device that could not be reached: the error when it still answers a probe, else offline.
  QCoro::Task<RequestOutcome> unreachable(Device device, QString displayName, QString errorText);
  QCoro::Task<> uploadWorker(std::shared_ptr<UploadRun> run);
  // Asks the receiver to end its session of a transfer that failed here; never throws.
  QCoro::Task<> cancelRemoteSession(Device target, QString remoteSessionId);
  QCoro::Task<RequestOutcome> pairFailure(Device device, QString displayName, std::exception_ptr failure);
  QCoro::Task<RequestOutcome> captureFailure(Device device, QString displayName, std::exception_ptr failure);
  QCoro::Task<bool> stillAnswers(const Device& device);
  void updateSession(const QString& sessionId, const SessionStep& step);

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
