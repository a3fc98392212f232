#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include "common/DecodeError.h"
#include "common/Platform.h"
#include "common/Utils.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/SendRequests.h"
#include "protocol/SendService.h"
#include "protocol/SendTransfer.h"
#include "security/HttpClients.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

struct SendService::UploadRun {
  QString sessionId;
  std::optional<QString> remoteSessionId;
  Device target;
  PeerHttpClient* client = nullptr;
  TransferProfile profile;
  QList<SendingFile> files;
  int next = 0;         // shared by the workers: read and advanced with no wait in between
  bool failed = false;  // once set, stays set
};

namespace {
// The status a transfer ended with, read from the map; one that vanished meanwhile did not go through.
SessionStatus statusIn(const SendSessionMap& sessions, const QString& sessionId) {
  const auto it = sessions.constFind(sessionId);
  return it == sessions.constEnd() ? SessionStatus::finishedWithErrors : it->status;
}
}  // namespace

std::pair<QString, SendingFile> SendService::toSendingFileEntry(const CrossFile& file, const QList<CrossFile>& all) {
  const QString id = compactUuid();
  FileDto dto;
  dto.id = id;
  dto.fileName = file.name;
  dto.size = file.size;
  dto.fileType = file.fileType;
  if (all.size() == 1 && file.fileType == FileType::text && file.bytes) {
    // A text that is not valid UTF-8 cannot be previewed; it still travels as a file.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString preview = decoder.decode(*file.bytes);
    if (!decoder.hasError()) dto.preview = preview;
  }
  if (file.timestamp) dto.timestamp = file.timestamp->toMSecsSinceEpoch();
  dto.fingerprint = file.fingerprint;
  dto.alias = file.alias;
  SendingFile sending;
  sending.file = dto;
  sending.thumbnail = file.thumbnail;
  sending.path = file.path;
  sending.bytes = file.bytes;
  return {id, sending};
}

QCoro::Task<SessionStatus> SendService::sendFiles(QList<CrossFile> files, QString pairId, QString sessionId, Device target) {
  QPointer<SendService> self(this);
  const CancelHandle cancel = makeCancelHandle();
  expectPeerFingerprint(target);

  SendSessionState session;
  session.sessionId = sessionId;
  session.status = SessionStatus::waiting;
  session.target = target;
  session.cancelToken = cancel;
  PrepareUploadRequestDto offer;
  offer.pairId = pairId;
  for (const CrossFile& file : files) {
    auto [id, sending] = toSendingFileEntry(file, files);
    offer.files.insert(id, sending.file);
    session.files.append(std::move(sending));
  }
  SendSessionMap next = state();
  next.insert(sessionId, session);
  setState(std::move(next));

  log(u"[TCP] Sending /PRE-UPLOAD to "_s + target.alias + u", "_s + target.ip);
  PeerCall call = co_await postToDevice(ApiRoute::preUpload, target, offer.toJson(), cancel);
  if (!self) co_return SessionStatus::finishedWithErrors;
  const std::exception_ptr failure = call.failure;
  const std::optional<PeerResponse>& response = call.response;

  if (failure) {
    const QString errorText = describeRequestError(failure);
    log(errorText);
    int status = 0;
    try {
      std::rethrow_exception(failure);
    } catch (const PeerHttpError& e) {
      if (e.response()) status = e.response()->status;
    } catch (...) {
    }
    updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
      if (!s) return std::nullopt;
      if (status == 403) return s->withStatus(SessionStatus::declined);
      if (status == 409) return s->withStatus(SessionStatus::recipientBusy);
      return s->withStatus(SessionStatus::finishedWithErrors).withErrorMessage(errorText);
    });
    co_return statusIn(state(), sessionId);
  }

  QMap<QString, QString> tokens;
  std::optional<QString> remoteSessionId;
  if (response->status != 204) {
    try {
      const auto answer = PrepareUploadResponseDto::fromJson(response->jsonObject());
      remoteSessionId = answer.sessionId;
      tokens = answer.files;
    } catch (const DecodeError& e) {
      const QString errorText = describeRequestError(e);
      updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
        if (!s) return std::nullopt;
        return s->withStatus(SessionStatus::finishedWithErrors).withErrorMessage(errorText);
      });
      co_return statusIn(state(), sessionId);
    }
  }

  if (tokens.isEmpty()) {
    updateSession(sessionId, [](const SendSessionState* s) -> std::optional<SendSessionState> {
      if (!s) return std::nullopt;
      return s->withStatus(SessionStatus::finished);
    });
    removeSession(sessionId);
    co_return SessionStatus::finished;
  }

  QList<SendingFile> accepted;
  updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    QList<SendingFile> updated;
    for (const SendingFile& f : s->files) {
      const auto token = tokens.constFind(f.file.id);
      updated.append(token != tokens.constEnd() ? f.withToken(*token) : f.withStatus(FileStatus::skipped));
    }
    accepted = updated;
    return s->withFiles(std::move(updated)).withRemoteSessionId(remoteSessionId).withStatus(SessionStatus::sending);
  });
  if (accepted.isEmpty()) co_return SessionStatus::finishedWithErrors;  // the session was removed meanwhile
  co_return co_await uploadFiles(sessionId, clients().transferClient(), target, accepted);
}

QCoro::Task<SessionStatus> SendService::uploadFiles(QString sessionId, PeerHttpClient& client, Device target,
                                                    QList<SendingFile> files) {
  QPointer<SendService> self(this);
  const auto session = state().constFind(sessionId);
  if (session == state().constEnd()) co_return SessionStatus::finishedWithErrors;

  auto run = std::make_shared<UploadRun>();
  run->sessionId = sessionId;
  run->remoteSessionId = session->remoteSessionId;
  run->target = target;
  run->client = &client;
  run->profile = transferProfileFor(target, isDesktop());
  QList<qint64> sizes;
  for (const SendingFile& f : files) {
    if (!f.token) continue;
    run->files.append(f);
    sizes.append(f.file.size);
  }
  const int workers = uploadConcurrency(run->profile, sizes);

  const qint64 start = m_seams.nowMs();
  updateSession(sessionId, [start](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    return s->withStartTime(start);
  });
  std::vector<QCoro::Task<>> running;
  for (int i = 0; i < workers; ++i) running.push_back(uploadWorker(run));
  for (auto& worker : running) co_await std::move(worker);
  if (!self || !state().contains(sessionId)) co_return SessionStatus::finishedWithErrors;

  const qint64 end = m_seams.nowMs();
  updateSession(sessionId, [end](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    return s->withEndTime(end);
  });
  if (state().value(sessionId).status != SessionStatus::sending) {
    log(u"[TCP] Uploading was canceled"_s);
    co_return statusIn(state(), sessionId);
  }
  if (run->failed) {
    updateSession(sessionId, [end](const SendSessionState* s) -> std::optional<SendSessionState> {
      if (!s) return std::nullopt;
      return s->withStatus(SessionStatus::finishedWithErrors).withEndTime(end);
    });
    log(u"[TCP] Uploading finished with errors"_s);
    // A file that never reached the receiver keeps its session open there, refusing every other
    // sender until its watchdog runs out: tell it the transfer is over.
    if (run->remoteSessionId) co_await cancelRemoteSession(target, *run->remoteSessionId);
    co_return SessionStatus::finishedWithErrors;
  }
  removeSession(sessionId);
  log(u"[TCP] Uploading finished successfully"_s);
  co_return SessionStatus::finished;
}

QCoro::Task<> SendService::cancelRemoteSession(Device target, QString remoteSessionId) {
  QPointer<SendService> self(this);
  std::exception_ptr failure;
  try {
    expectPeerFingerprint(target);
    PeerRequest request;
    request.method = "POST";
    request.url = QUrl(u"https://%1:%2%3?sessionId=%4"_s.arg(target.ip)
                           .arg(target.port)
                           .arg(QLatin1StringView(kCancelRoutePath), remoteSessionId));
    co_await clients().transferClient().send(std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  // The receiver may have ended the session by itself already; nothing more to do either way.
  if (self && failure) log(u"[TCP] Error /CANCEL "_s + target.alias + u": "_s + describeRequestError(failure));
}

QCoro::Task<> SendService::uploadWorker(std::shared_ptr<UploadRun> run) {
  QPointer<SendService> self(this);
  for (;;) {
    co_await delayMillis(0);
    if (!self || !isSessionActive(run->sessionId) || run->next >= run->files.size()) co_return;
    const SendingFile file = run->files.at(run->next++);
    const qint64 chunkSize = chunkSizeFor(file.file.size, run->profile.desktopPair);
    const bool failed =
        co_await uploadFile(chunkSize, *run->client, file, run->remoteSessionId, run->sessionId, run->target);
    if (!self) co_return;
    if (failed) run->failed = true;
  }
}

QCoro::Task<bool> SendService::uploadFile(qint64 chunkSize, PeerHttpClient& client, SendingFile file,
                                          std::optional<QString> remoteSessionId, QString sessionId, Device target) {
  QPointer<SendService> self(this);
  if (!file.token || !isSessionActive(sessionId)) co_return false;
  const QString fileId = file.file.id;
  expectPeerFingerprint(target);
  log(u"[TCP] Uploading "_s + file.file.fileName + u" to "_s + target.alias + u", "_s + target.ip);
  updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    return withFileStatus(*s, fileId, FileStatus::sending, std::nullopt);
  });

  const CancelHandle cancel = state().value(sessionId).cancelToken;
  if (!cancel || cancel->isCancelled()) co_return false;

  UploadProgressThrottle throttle(m_seams.monotonicMs);
  throttle.start();
  std::exception_ptr failure;
  try {
    PeerRequest request;
    request.method = "POST";
    QueryList query;
    if (remoteSessionId) query.append({u"sessionId"_s, *remoteSessionId});
    query.append({u"fileId"_s, fileId});
    query.append({u"token"_s, *file.token});
    request.url = QUrl(deviceRouteUrl(ApiRoute::upload, target, query));
    request.headers.append({QByteArray("Content-Type"), mimeTypeOf(file.file).toLatin1()});
    if (file.path) {
      request.body = std::make_shared<FileBody>(*file.path, file.file.size, chunkSize);
    } else if (file.bytes) {
      if (file.bytes->size() != file.file.size) throw std::runtime_error("The content does not have its declared size");
      request.body = bytesBody(*file.bytes);
    } else {
      throw std::runtime_error("The file has neither a path nor content");
    }
    request.cancel = cancel;
    request.onSendProgress = [this, self, &throttle, sessionId, fileId](qint64 sent, qint64 total) {
      if (self) onUploadProgress(throttle, sessionId, fileId, sent, total);
    };
    co_await client.send(std::move(request));
    if (self) progress().setProgress(fileId, sessionId, 1.0);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;

  std::optional<QString> errorText;
  if (failure) {
    if (!isSessionActive(sessionId)) co_return false;
    errorText = describeRequestError(failure);
    log(u"[TCP] Error while uploading "_s + file.file.fileName + u": "_s + *errorText);
  }
  if (!isSessionActive(sessionId)) co_return false;
  updateSession(sessionId, [&](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    return withFileStatus(*s, fileId, errorText ? FileStatus::failed : FileStatus::finished, errorText);
  });
  co_return errorText.has_value();
}

}  // namespace calvane
