// The upload route: checks an upload against the open session, streams it into a temporary file, moves
// it into the gallery folder and records the file's end.

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <exception>
#include <functional>
#include <utility>

#include "common/Log.h"
#include "gallery/GalleryService.h"
#include "model/FileNaming.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/ReceiveRoutes.h"
#include "protocol/RouteAnswers.h"
#include "protocol/UploadFileWriter.h"

namespace calvane {

using namespace routes;

namespace {

// Only the error is filled in; the other members keep their defaults, so a caller has to test
// `error` before it reads the file or path. The default code suits every refusal but the token's,
// which passes its own.
UploadCheckResult refusal(int status, const QString& message, const QString& code = kCodeSessionInvalid) {
  UploadCheckResult result;
  result.error = HandlerError{status, message, code};
  return result;
}

HandlerError invalidState() {
  return HandlerError{500, QStringLiteral("Server is in invalid state"), kCodeSessionInvalid};
}

// Asked again in each step that records a file's end, because the session can be cancelled, ended
// or replaced while the body streams. The file id is checked too, since updateReceivingFile would
// leave a session without that file unchanged and say nothing.
bool fits(const std::optional<ReceiveSessionState>& session, const QString& sessionId,
          const QString& fileId) {
  return session && session->sessionId == sessionId && session->status == SessionStatus::sending &&
         session->files.contains(fileId);
}

}  // namespace

// The checks and the reservation run in one callback without a co_await between them, so the token
// that was compared is the one that gets spent. The first failed check decides the answer, and a
// refusal leaves the session as it was.
QCoro::Task<UploadCheckResult> ReceiveRoutes::checkUpload(QString fileId, QString callerIp, QString sessionId,
                                                          QString token) {
  return runSerialized([=, this](std::optional<ReceiveSessionState> session) -> UploadCheckResult {
    if (!session) return refusal(409, QStringLiteral("No session"));
    if (callerIp != session->sender.ip)
      return refusal(403, QStringLiteral("Invalid IP address: ") + callerIp);
    if (session->status != SessionStatus::sending)
      return refusal(409, QStringLiteral("Recipient is in wrong state"));
    if (sessionId != session->sessionId) return refusal(403, QStringLiteral("Invalid session id"));
    const auto it = session->files.constFind(fileId);
    // The end test comes first because the iterator is read right after it. A spent token is an
    // empty optional, which equals no string, so a second request with the same token gets 403
    // even while the first is still streaming.
    if (it == session->files.cend() || it->token != token) {
      return refusal(403, QStringLiteral("Invalid token"), kCodeTokenInvalid);
    }
    // The result carries the entry as it was before this step, with its old status and token; the
    // changed entry goes only into the stored session.
    const ReceivingFile file = *it;

    // Uploads stream to temporary paths, so a path given to another file of this session may not
    // exist on disk yet. If two files are both offered as a.jpg, only this set shows that the
    // first one has already claimed the name.
    QSet<QString> reserved;
    for (const auto& other : std::as_const(session->files))
      if (other.path) reserved.insert(*other.path);
    const QString path = uniqueDestinationPath(file.desiredName.value_or(file.file.fileName),
                                               session->destinationDirectory, reserved);

    // assignUploadPath: the token is spent and the path is this file's from now on.
    auto files = session->files;
    files.insert(fileId, file.withStatus(FileStatus::sending).withToken(std::nullopt).withPath(path));
    auto next = session->withFiles(std::move(files));
    // Only the first accepted upload sets the start time; later files of the session keep it.
    if (!next.startTime) next = next.withStartTime(nowMs());
    setSession(next);
    startWatchdog(sessionId);
    return UploadCheckResult{std::nullopt, sessionId, file, path, next.destinationDirectory, next.sender};
  });
}

// The session's closing status and end time go into the same setSession as the last file's end, so
// this step never stores a sending session whose files are all done. With one file finished and
// one failed, the result is finishedWithErrors; with one still queued, the session stays open and
// the returned session is empty.
SessionStepResult ReceiveRoutes::storeAfterFileStep(ReceiveSessionState session) {
  const bool finished = session.allFilesDone();
  if (finished) {
    session =
        session
            .withStatus(session.anyFileFailed() ? SessionStatus::finishedWithErrors : SessionStatus::finished)
            .withEndTime(nowMs());
  }
  setSession(session);
  return SessionStepResult{std::nullopt, finished ? std::optional(session) : std::nullopt};
}

// The session is checked before the move, so an upload whose session has ended puts nothing at the
// final path. If the move throws, nothing has been stored and the file still counts as sending,
// which lets markFileFailed record it afterwards.
QCoro::Task<SessionStepResult> ReceiveRoutes::finishFile(QString finalPath, QString fileId, QString sessionId,
                                                         QString tempPath) {
  return runSerialized([=, this](std::optional<ReceiveSessionState> session) {
    if (!fits(session, sessionId, fileId)) throw SessionInvalidException();
    moveUploadedFile(tempPath, finalPath);
    return storeAfterFileStep(
        updateReceivingFile(*session, fileId, FileStatus::finished, finalPath, std::nullopt));
  });
}

// Reports a session that no longer fits as a result instead of throwing, because handleUpload
// calls this after a failure and answers with that first failure. Clearing the path also takes the
// name out of the set that checkUpload reserves.
QCoro::Task<SessionStepResult> ReceiveRoutes::markFileFailed(QString message, QString fileId,
                                                             QString sessionId) {
  return runSerialized([=, this](std::optional<ReceiveSessionState> session) {
    if (!fits(session, sessionId, fileId)) return SessionStepResult{invalidState(), std::nullopt};
    return storeAfterFileStep(
        updateReceivingFile(*session, fileId, FileStatus::failed, std::nullopt, message));
  });
}

// Reads the current session on each call rather than a captured copy, so a cancel that arrives
// during streaming is noticed. A missing session, another session and any status but sending all
// count as cancelled.
bool ReceiveRoutes::isUploadCancelled(const QString& sessionId) const {
  const auto session = currentSession();
  return !session || session->sessionId != sessionId || session->status != SessionStatus::sending;
}

// The watchdog is restarted before the size test, so a report for an empty file still counts as
// activity. The test keeps zero out of the division; otherwise 512 of 2048 bytes gives 0.25.
void ReceiveRoutes::reportUploadProgress(const QString& sessionId, const FileDto& file, qint64 written) {
  startWatchdog(sessionId);
  if (file.size == 0) return;
  progress().setProgress(file.id, sessionId, double(written) / double(file.size));
}

QCoro::Task<HttpResponse> ReceiveRoutes::handleUpload(HttpRequest& request) {
  // Becomes null when this object is destroyed during a wait. Each co_await that resumes here is
  // therefore followed by ensureAlive before any member is used.
  QPointer self(this);
  const QString ip = callerIpOf(request);
  log(QStringLiteral("[TCP] Received /UPLOAD from ") + ip);
  const auto fileId = request.queryValue(QStringLiteral("fileId"));
  const auto token = request.queryValue(QStringLiteral("token"));
  const auto sessionId = request.queryValue(QStringLiteral("sessionId"));
  if (!fileId || !token || !sessionId) {
    co_return jsonResponse(400, QStringLiteral("Missing parameters"), kCodeBadRequest);
  }

  const UploadCheckResult check = co_await checkUpload(*fileId, ip, *sessionId, *token);
  ensureAlive(self);
  if (check.error) co_return toResponse(*check.error);

  const FileDto& offered = check.file.file;
  const QString tempPath = tempUploadPath(check.path, *sessionId);
  // C++ allows no co_await inside a catch handler, and recording the failure needs one, so the
  // exception is carried out of the block and dealt with below.
  std::exception_ptr failure;
  // Set once the file has been moved and recorded in the session. After a failure it tells which
  // cleanup applies: an empty value means the file must still be marked failed.
  std::optional<SessionStepResult> finished;
  try {
    log(QStringLiteral("[TCP] Saving %1 to %2").arg(offered.fileName, tempPath));
    // A declared length other than the offered size can only end in a mismatch: refused unread.
    if (const auto declared = request.contentLength(); declared && qint64(*declared) != offered.size) {
      throw UploadException(kCodeSizeMismatch, sizeMismatchMessage(offered.size, qint64(*declared)));
    }
    const QString id = *sessionId;
    auto& body = request.body();
    std::function<bool()> cancelled = [this, id] { return isUploadCancelled(id); };
    std::function<void(qint64)> onProgress = [this, id, offered](qint64 bytes) {
      reportUploadProgress(id, offered, bytes);
    };
    // Holds the body by reference, so the request has to outlive the streaming below.
    ChunkSource next = [&body] { return body.next(); };
    SaveStreamOptions limits{offered.size, {}};
    QElapsedTimer clock;
    clock.start();
    const qint64 written = co_await saveStreamToFile(tempPath, std::move(cancelled), std::move(onProgress),
                                                     std::move(next), std::move(limits));
    ensureAlive(self);
    // restart() returns the streaming time and begins the second measurement, which covers the
    // move, the folder sync and the gallery record.
    const qint64 streamMs = clock.restart();
    if (written != offered.size)
      throw UploadException(kCodeSizeMismatch, sizeMismatchMessage(offered.size, written));

    finished = co_await finishFile(check.path, *fileId, *sessionId, tempPath);
    ensureAlive(self);
    // The new name reaches the disk before the gallery's list names it.
    co_await syncGalleryFolderOf(check.path);
    ensureAlive(self);
    // Timestamp, fingerprint and alias each fall back on their own: to the current time, or to the
    // session's sender when the offer leaves them out.
    const QDateTime time = offered.timestamp ? QDateTime::fromMSecsSinceEpoch(*offered.timestamp, Qt::UTC)
                                             : QDateTime::currentDateTimeUtc();
    const auto item = GalleryItem::create(stripDirectoryPrefix(check.path, check.destinationDirectory), time,
                                          offered.fingerprint.value_or(check.sender.fingerprint),
                                          offered.alias.value_or(check.sender.alias));
    UpsertGalleryItemAction upsert{item};
    co_await m_context.container().read(galleryProvider).dispatch(std::move(upsert));
    ensureAlive(self);
    log(QStringLiteral("[TCP] %1 saved and added to Gallery").arg(offered.fileName));
    // The split of an upload's time, for whoever measures the road of a capture.
    Logger(QStringLiteral("Server"))
        .info(QStringLiteral("Upload of %1: %2 bytes streamed to disk in %3 ms, moved and recorded in %4 ms")
                  .arg(escapeControlCharacters(offered.fileName))
                  .arg(written)
                  .arg(streamMs)
                  .arg(clock.elapsed()));
    // Full progress is reported only after the gallery action has completed. For an empty file
    // this is the only progress set, since reportUploadProgress skips size zero.
    progress().setProgress(*fileId, *sessionId, 1.0);
  } catch (...) {
    failure = std::current_exception();
  }
  // An ensureAlive that throws inside the try is caught there like any other failure. Checking
  // again makes it leave the coroutine before the code below touches a destroyed object.
  ensureAlive(self);

  if (!failure) {
    afterSessionStep(finished->session);
    co_return emptyOk();
  }

  // The rest of a refused body is not read; the connection closes after the answer.
  if (!request.body().atEnd()) request.body().cancel();
  deleteFileIfExists(tempPath);
  const ErrorInfo info = errorInfoOf(failure);
  if (finished) {
    // The file is in place but could not be recorded (a store write failed). The sender hears 500, so
    // the picture goes too: a file that no record names would never be seen in the gallery.
    deleteFileIfExists(check.path);
    log(QStringLiteral("[TCP] Failed to save file %1: %2").arg(offered.fileName, info.message));
    afterSessionStep(finished->session);
    co_return jsonResponse(500, info.message, info.code);
  }
  // The session is empty here when other files are still open or when the session was cancelled
  // meanwhile; the sender gets the original error in both cases.
  const SessionStepResult failed = co_await markFileFailed(info.message, *fileId, *sessionId);
  ensureAlive(self);
  log(QStringLiteral("[TCP] Failed to save file %1: %2").arg(offered.fileName, info.message));
  afterSessionStep(failed.session);
  co_return jsonResponse(500, info.message, info.code);
}

}  // namespace calvane
