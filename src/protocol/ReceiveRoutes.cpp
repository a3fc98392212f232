// The routes that open and close receive sessions, pre-upload and cancel, and the session's end.

#include "protocol/ReceiveRoutes.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <variant>

#include "common/Utils.h"
#include "model/FileNaming.h"
#include "protocol/AwaitedCaptures.h"
#include "protocol/PairingDecision.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/RouteAnswers.h"
#include "protocol/SendService.h"
#include "settings/PersistenceService.h"

namespace calvane {

using namespace routes;

namespace {

// Only pictures land in the gallery: the offered type and the name's own extension must both say so,
// so nothing that could be run is ever stored.
bool isAcceptedFile(const FileDto& file) {
  return file.fileType == FileType::image &&
         fileTypeFromName(sanitizePeerFileName(file.fileName)) == FileType::image;
}

// One negative size refuses the whole request before a session exists; zero is allowed.
bool hasNegativeSize(const PrepareUploadRequestDto& dto) {
  for (const auto& file : dto.files)
    if (file.size < 0) return true;
  return false;
}

ReceiveWatchdog::Options watchdogOptions(const ServerRouteOptions& options) {
  return ReceiveWatchdog::Options{options.watchdogInterval, options.sessionIdleLimit, options.clock};
}

}  // namespace

// The watchdog is built from m_options, not from the parameter, which has been moved from by then.
// This relies on m_options being declared before m_watchdog.
ReceiveRoutes::ReceiveRoutes(ServerContext context, ServerRouteOptions options, RateLimiter& sessionLimiter,
                             QObject* parent)
    : QObject(parent),
      m_context(context),
      m_options(std::move(options)),
      m_sessionLimiter(sessionLimiter),
      m_watchdog(watchdogOptions(m_options), [this](const QString& id) { endSession(id); }) {}

ReceiveRoutes::~ReceiveRoutes() = default;

qint64 ReceiveRoutes::nowMs() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

PersistenceService& ReceiveRoutes::persistence() const {
  return m_context.container().read(persistenceProvider);
}
ProgressNotifier& ReceiveRoutes::progress() const { return m_context.container().read(progressProvider); }

// Checks the caller and the body, then works in two queue steps: the first claims the session slot
// as waiting, the second hands out the file tokens and sets it to sending. Other steps, such as a
// cancel, can run between the two, so the second looks at the session afresh.
QCoro::Task<HttpResponse> ReceiveRoutes::handlePrepareUpload(HttpRequest& request) {
  QPointer self(this);
  const QString ip = callerIpOf(request);
  // Comes first, so refused and malformed requests also cost the caller a token.
  if (!m_sessionLimiter.tryAcquire(ip)) co_return tooManyRequests();
  log(QStringLiteral("[TCP] Received /PRE-UPLOAD from ") + ip);
  // Only an early way out that spares reading the body. Another request may open a session during
  // that read, so createReceiveSession checks again inside the queue.
  if (hasSession()) co_return blockedByAnotherSession();
  auto read = co_await readJsonBody<PrepareUploadRequestDto>(request);
  // This object may be gone after any co_await, so self is checked before a member is used again.
  ensureAlive(self);
  if (const auto* refused = std::get_if<HttpResponse>(&read)) co_return *refused;
  const PrepareUploadRequestDto dto = std::get<PrepareUploadRequestDto>(std::move(read));
  if (hasNegativeSize(dto)) co_return bodyMalformed();
  const auto favorite = m_context.pairedFavorite(dto.pairId, request.peerFingerprint());
  if (!favorite) co_return unpairedDevices();
  // The peer is sending: whatever becomes of the transfer now, the session says.
  m_context.container().read(awaitedCapturesProvider).settle(favorite->fingerprint);
  if (dto.files.isEmpty())
    co_return jsonResponse(400, QStringLiteral("Request must contain at least one file"));

  const QString sessionId = compactUuid();
  const auto channel = std::make_shared<DecisionChannel>();
  const Device sender = Device::fromFavorite(*favorite, ip);
  const QString destination = persistence().galleryDirectory();

  // Capturing by reference works because this coroutine, which owns the locals, stays suspended
  // until the step has run.
  auto createReceiveSession = [&](std::optional<ReceiveSessionState> current) {
    if (current) return false;
    ReceiveSessionState session;
    session.sessionId = sessionId;
    session.status = SessionStatus::waiting;
    session.sender = sender;
    for (const auto& file : dto.files) session.files.insert(file.id, ReceivingFile{file});
    session.destinationDirectory = destination;
    session.responseHandler = channel;
    setSession(session);
    // False when there is no server state to hold the session; the caller then gets the same
    // answer as one that lost to another session.
    return m_context.stateOrNull().has_value();
  };
  const bool created = co_await runSerialized(std::move(createReceiveSession));
  ensureAlive(self);
  if (!created) co_return blockedByAnotherSession();

  // Pictures get a token; anything else is skipped and never uploaded.
  auto acceptReceiveFiles = [&](std::optional<ReceiveSessionState> current) {
    // The session may have been cancelled or replaced since the first step. No map at all means it
    // was lost, while an empty map means that no file was accepted.
    if (!current || current->sessionId != sessionId) return std::optional<QMap<QString, QString>>();
    QMap<QString, QString> accepted;
    // Skipped files stay in the session: of three files with one refused, the map gets two tokens
    // and the session keeps all three.
    auto files = current->files;
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (isAcceptedFile(it->file)) {
        const QString token = compactUuid();
        accepted.insert(it.key(), token);
        *it = it->withStatus(FileStatus::queue).withToken(token);
        it->desiredName = it->file.fileName;
      } else {
        *it = it->withStatus(FileStatus::skipped).withToken(std::nullopt);
      }
    }
    // Once the status is sending, handleCancel also demands the session id, which the sender
    // learns from this request's answer.
    setSession(
        current->withFiles(std::move(files)).withStatus(SessionStatus::sending).withResponseHandler(nullptr));
    return std::optional(accepted);
  };
  const auto tokens = co_await runSerialized(std::move(acceptReceiveFiles));
  ensureAlive(self);
  if (!tokens) {
    // Passing the id matters: a session that has meanwhile taken the slot is left alone.
    co_await endSession(sessionId);
    co_return blockedByAnotherSession();
  }

  QStringList names;
  for (const auto& file : dto.files) names << file.fileName;
  if (tokens->isEmpty()) {
    // Nothing to receive: the session ends at once and the sender learns that no file was taken.
    co_await endSession(sessionId);
    log(QStringLiteral("[TCP] Refused upload from %1, %2 of %3: only pictures are accepted")
            .arg(favorite->alias, ip, names.join(QStringLiteral(", "))));
    co_return data(200, PrepareUploadResponseDto{sessionId, {}}.toJson());
  }
  startWatchdog(sessionId);
  // The timer is not cancelled when an upload begins; endSessionIfNoUploadBegan then finds a
  // startTime and does nothing. With this object as context, the timer dies with it.
  QTimer::singleShot(m_options.uploadStartLimit, this,
                     [this, sessionId] { endSessionIfNoUploadBegan(sessionId); });
  log(QStringLiteral("[TCP] Confirming upload from %1, %2 of %3")
          .arg(favorite->alias, ip, names.join(QStringLiteral(", "))));
  co_return data(200, PrepareUploadResponseDto{sessionId, *tokens}.toJson());
}

QCoro::Task<> ReceiveRoutes::endSessionIfNoUploadBegan(QString sessionId) {
  QPointer self(this);
  // One step of the queue, so an upload whose checks are queued first still counts as begun.
  auto endUnstarted = [this, sessionId](std::optional<ReceiveSessionState> session) -> std::optional<Device> {
    // Three cases leave everything as it is: no session, a different one, or one whose startTime
    // is set.
    if (!session || session->sessionId != sessionId || session->startTime) return std::nullopt;
    setSession(std::nullopt);
    return session->sender;
  };
  const std::optional<Device> sender = co_await runSerialized(std::move(endUnstarted));
  if (!self || !sender) co_return;
  stopWatchdog(sessionId);
  progress().removeSessionProgress(sessionId);
  log(QStringLiteral("[TCP] Ended the session of %1, %2: no upload began").arg(sender->alias, sender->ip));
}

// Serves both directions: it cancels the receive session if there is one, and otherwise looks for
// one of our own transfers that the caller is receiving.
QCoro::Task<HttpResponse> ReceiveRoutes::handleCancel(HttpRequest& request) {
  QPointer self(this);
  const QString ip = callerIpOf(request);
  const auto sessionId = request.queryValue(QStringLiteral("sessionId"));
  log(QStringLiteral("[TCP] Received /CANCEL from ") + ip);

  // Nothing decided without a session; else a refusal or the removed session.
  struct NoSession {};
  struct Refused {};
  using Outcome = std::variant<NoSession, Refused, ReceiveSessionState>;
  auto cancelReceiveSession = [&](std::optional<ReceiveSessionState> session) -> Outcome {
    if (!session) return NoSession{};
    if (ip != session->sender.ip) return Refused{};
    // While the session is waiting its sender has not been told the id, so the address alone
    // decides; afterwards the id must match too.
    if (session->status != SessionStatus::waiting && sessionId != session->sessionId) return Refused{};
    if (session->status != SessionStatus::waiting && session->status != SessionStatus::sending)
      return Refused{};
    // Check and removal share one queue step, so no other step can change the session in between.
    // The returned copy gives the clean-up below its id.
    setSession(std::nullopt);
    return *session;
  };
  const Outcome outcome = co_await runSerialized(std::move(cancelReceiveSession));
  ensureAlive(self);
  if (const auto* removed = std::get_if<ReceiveSessionState>(&outcome)) {
    stopWatchdog(removed->sessionId);
    progress().removeSessionProgress(removed->sessionId);
    co_return emptyOk();
  }
  // A refusal is final: our own transfers are not searched while a receive session exists.
  if (std::holds_alternative<Refused>(outcome)) co_return noPermission();

  // No receive session: the receiver of one of our own transfers may cancel it.
  if (sessionId && m_context.container().exists(sendServiceProvider)) {
    auto& sends = m_context.container().read(sendServiceProvider);
    for (const auto& send : sends.state()) {
      // Compares the remote session id, not our own sessionId, which cancelByReceiver takes.
      if (send.remoteSessionId != *sessionId) continue;
      // The first transfer with this id decides. A wrong address or a status other than sending
      // leads to the refusal below.
      if (send.target.ip != ip || send.status != SessionStatus::sending) break;
      sends.cancelByReceiver(send.sessionId);
      // Returns at once, so the loop does not go on over a list that the cancel may have changed.
      co_return emptyOk();
    }
  }
  co_return noPermission();
}

// The session's end and the after-session job.

QCoro::Task<> ReceiveRoutes::endSession(std::optional<QString> sessionId) {
  QPointer self(this);
  auto removeSession = [this, sessionId](std::optional<ReceiveSessionState> session) {
    // With an id given, a late call from the watchdog or from finishReceivedSession cannot remove
    // a newer session. Without one, whichever session is current goes.
    if (!session || (sessionId && session->sessionId != *sessionId))
      return std::optional<ReceiveSessionState>();
    setSession(std::nullopt);
    return session;
  };
  const auto removed = co_await runSerialized(std::move(removeSession));
  if (!self) co_return;
  if (removed) {
    stopWatchdog(removed->sessionId);
    progress().removeSessionProgress(removed->sessionId);
  } else if (sessionId) {
    // The session was already gone or replaced, but a watchdog started for this id must still
    // stop.
    stopWatchdog(*sessionId);
  }
}

void ReceiveRoutes::afterSessionStep(const std::optional<ReceiveSessionState>& finishedSession) {
  if (!finishedSession) return;
  // Delay 0 runs the job from the event loop, after the current step has returned. The session is
  // captured by value because the reference would not last until then.
  QTimer::singleShot(0, this, [this, session = *finishedSession] { finishReceivedSession(session); });
}

QCoro::Task<> ReceiveRoutes::finishReceivedSession(ReceiveSessionState session) {
  QPointer self(this);
  // Ending comes first, so that receivers of the signal find the session removed and its progress
  // cleared.
  co_await endSession(session.sessionId);
  if (!self) co_return;
  Q_EMIT receiveSessionFinished(session);
}

}  // namespace calvane
