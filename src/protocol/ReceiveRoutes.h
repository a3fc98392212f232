#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "common/SerialQueue.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "model/WireRecords.h"
#include "protocol/RateLimiter.h"
#include "protocol/ReceiveSessionState.h"
#include "protocol/ReceiveWatchdog.h"
#include "protocol/RouteOptions.h"
#include "protocol/ServerContext.h"

namespace calvane {

class PersistenceService;
class ProgressNotifier;

// What the upload checks found: the error to answer, or the file and where it goes.
struct UploadCheckResult {
  std::optional<HandlerError> error;
  QString sessionId;
  ReceivingFile file;
  QString path;
  QString destinationDirectory;
  Device sender;
};

// The receive routes: pre-upload opens the one receive session, upload streams its files into the
// gallery, cancel closes it; the session's watchdog and its end live here too. Its serial queue runs
// every step that reads or changes the session in order. Pre-upload acts only for a caller whose
// certificate is that of the favourite its pair id names (else 401).
class ReceiveRoutes : public QObject {
  Q_OBJECT
 public:
  // `sessionLimiter` is the bucket shared with capture.
  ReceiveRoutes(ServerContext context, ServerRouteOptions options, RateLimiter& sessionLimiter,
                QObject* parent = nullptr);
  ~ReceiveRoutes() override;

  QCoro::Task<HttpResponse> handlePrepareUpload(HttpRequest& request);
  QCoro::Task<HttpResponse> handleCancel(HttpRequest& request);
  QCoro::Task<HttpResponse> handleUpload(HttpRequest& request);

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
    return m_sessionQueue.run(
        [this, step = std::move(step)]() mutable { return step(m_context.currentSession()); });
  }

 Q_SIGNALS:
  // A receive session ended with every file done and is gone from the state (emitted on a later turn
  // than the answer of its last upload).
  void receiveSessionFinished(const calvane::ReceiveSessionState& session);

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

  std::optional<ReceiveSessionState> currentSession() const { return m_context.currentSession(); }
  bool hasSession() const { return m_context.hasSession(); }
  void setSession(std::optional<ReceiveSessionState> session) { m_context.setSession(std::move(session)); }
  qint64 nowMs() const;
  void log(const QString& line) const { m_context.log(line); }
  PersistenceService& persistence() const;
  ProgressNotifier& progress() const;

  ServerContext m_context;
  ServerRouteOptions m_options;
  RateLimiter& m_sessionLimiter;
  SerialQueue m_sessionQueue;
  ReceiveWatchdog m_watchdog;
};

}  // namespace calvane
