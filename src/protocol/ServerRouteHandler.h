#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "protocol/RateLimiter.h"
#include "protocol/ReceiveSessionState.h"
#include "protocol/ReceiveWatchdog.h"
#include "common/SerialQueue.h"
#include "protocol/ServerContext.h"
#include "model/WireRecords.h"
#include "model/FavoriteDevice.h"

namespace calvane {

class DiscoveryLogNotifier;
class FavoritesNotifier;
class PairingDecision;
class PersistenceService;
class ProgressNotifier;
class ServerDiscovery;

// What the routes of one start announce: the server's alias, this installation's fingerprint and the
// port.
struct RouteParams {
  QString alias;
  QString fingerprint;
  int port = 0;
};

struct ServerRouteOptions {
  // The monotonic clock of the rate limits and the watchdog.
  MonotonicClock clock = steadyClock();
  // The wall clock of session times, ms since the epoch. Empty: the system's.
  std::function<qint64()> nowMs;
  // How long a pairing request waits for a decision once nobody is asked (any more).
  std::chrono::milliseconds pairDecisionTimeout{300'000};
  // The watchdog's interval and idle limit; its clock is `clock`.
  std::chrono::milliseconds watchdogInterval{30'000};
  std::chrono::milliseconds sessionIdleLimit{120'000};
  // How long an accepted offer waits for its first upload before its session ends. A sender's upload
  // connection opens within 10 s or fails; twice that leaves room for a slow one.
  std::chrono::milliseconds uploadStartLimit{20'000};
};

// What the upload checks found: the error to answer, or the file and where it goes.
struct UploadCheckResult {
  std::optional<HandlerError> error;
  QString sessionId;
  ReceivingFile file;
  QString path;
  QString destinationDirectory;
  Device sender;
};

// Implements every route of the server. It lives as long as the server's notifier, so its serial queue
// and rate-limit buckets carry over from one start to the next; the receive session and its watchdog end
// with every stop.
//
// Identity: the server asks every caller for a certificate without requiring one. hello and pair act only
// for a caller whose certificate's fingerprint is the one it claims (else 403); capture, pre-upload and
// notify only for a caller whose certificate is that of the favourite its pair id names (else 401).
class ServerRouteHandler : public QObject {
  Q_OBJECT
 public:
  ServerRouteHandler(ServerContext context, ServerRouteOptions options = {}, QObject* parent = nullptr);
  ~ServerRouteHandler() override;

  // Discovery and pairing.
  QCoro::Task<HttpResponse> handleInfo(HttpRequest& request, RouteParams params);
  QCoro::Task<HttpResponse> handleHello(HttpRequest& request, RouteParams params);
  QCoro::Task<HttpResponse> handlePair(HttpRequest& request, RouteParams params);
  QCoro::Task<HttpResponse> handleNotify(HttpRequest& request);
  // Receive sessions.
  QCoro::Task<HttpResponse> handleCapture(HttpRequest& request);
  QCoro::Task<HttpResponse> handlePrepareUpload(HttpRequest& request);
  QCoro::Task<HttpResponse> handleCancel(HttpRequest& request);
  QCoro::Task<HttpResponse> handleUpload(HttpRequest& request);
  // The single-instance route: 200 {} to a loopback caller with the show token (the window comes
  // forward), 403 {} otherwise.
  QCoro::Task<HttpResponse> handleShow(HttpRequest& request);

  // The user's decision on the waiting pairing request; only the first one counts.
  void answerPairRequest(bool decision);

  // Ends the receive session (only the one with this id, when given): drops it, stops its watchdog and
  // removes its progress.
  QCoro::Task<> endSession(std::optional<QString> sessionId = std::nullopt);

  void startWatchdog(const QString& sessionId) { m_watchdog.start(sessionId); }
  void stopWatchdog(const QString& sessionId) { m_watchdog.stop(sessionId); }
  ReceiveWatchdog& watchdog() { return m_watchdog; }

  // Ends the session with this id when no upload of it has begun by now: its sender vanished or
  // cannot reach us, and the one session this server holds would refuse every other peer meanwhile.
  QCoro::Task<> endSessionIfNoUploadBegan(QString sessionId);

  // After a file step: hands a session that this step finished to the after-session job.
  void afterSessionStep(const std::optional<ReceiveSessionState>& finishedSession);
  // The after-session job: ends the session, then publishes it as finished.
  QCoro::Task<> finishReceivedSession(ReceiveSessionState session);

  // Runs `step` with the current receive session (or nothing) once every step queued before it ended.
  // Inside a coroutine, build the step in a statement of its own and pass it by name
  // (docs/DEVELOPING.md, "Compiler pitfalls").
  template <class Step>
  auto runSerialized(Step step) {
    return m_sessionQueue.run([this, step = std::move(step)]() mutable { return step(currentSession()); });
  }

  RateLimiter& infoLimiter() { return m_infoLimiter; }
  RateLimiter& pairLimiter() { return m_pairLimiter; }
  RateLimiter& captureLimiter() { return m_captureLimiter; }

  // What happened at the routes, for whoever shows it. Each is emitted on the event loop's turn after
  // the answer went out, except pairingRequestArrived, which comes before the question is asked.
 Q_SIGNALS:
  // A receive session ended with every file done and is gone from the state; the pictures that went
  // through are in the gallery.
  void receiveSessionFinished(const calvane::ReceiveSessionState& session);
  // A paired peer told us that the capture we asked it for failed, and why when it said so (one line,
  // bounded in length; empty when it did not say).
  void captureFailureNotified(const calvane::FavoriteDevice& favorite, const QString& reason);
  // A pairing request waits for this installation's answer.
  void pairingRequestArrived();
  // Another start of the application on this computer asked this one to come forward (the show route).
  void showRequested();

 private:
  // Upload steps.
  QCoro::Task<UploadCheckResult> checkUpload(QString fileId, QString callerIp, QString sessionId,
                                             QString token);
  QCoro::Task<SessionStepResult> finishFile(QString finalPath, QString fileId, QString sessionId,
                                            QString tempPath);
  QCoro::Task<SessionStepResult> markFileFailed(QString message, QString fileId, QString sessionId);
  bool isUploadCancelled(const QString& sessionId) const;
  void reportUploadProgress(const QString& sessionId, const FileDto& file, qint64 written);
  // Stores the session, finished when every file is done; the step result names it when it finished.
  SessionStepResult storeAfterFileStep(ReceiveSessionState session);

  RegisterDto ownDescription(const RouteParams& params) const;
  // The favourite that the pair id names, when it is paired and the caller's certificate is its own.
  std::optional<FavoriteDevice> pairedFavorite(const QString& pairId,
                                               const QString& presentedFingerprint) const;
  FavoriteDevice pairCandidate(const PairDto& request, const QString& callerIp,
                               const RouteParams& params) const;
  std::optional<ReceiveSessionState> currentSession() const;
  bool hasSession() const { return currentSession().has_value(); }
  void setSession(std::optional<ReceiveSessionState> session);
  qint64 nowMs() const;
  void log(const QString& line) const;

  DiscoveryLogNotifier& discoveryLog() const;
  FavoritesNotifier& favorites() const;
  PersistenceService& persistence() const;
  ProgressNotifier& progress() const;
  ServerDiscovery& discovery() const;

  ServerContext m_context;
  ServerRouteOptions m_options;
  SerialQueue m_sessionQueue;
  RateLimiter m_infoLimiter;
  RateLimiter m_pairLimiter;
  RateLimiter m_captureLimiter;
  ReceiveWatchdog m_watchdog;
};

}  // namespace calvane
