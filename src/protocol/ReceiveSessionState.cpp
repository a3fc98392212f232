/*
 * Holds the state of an incoming transfer as plain values that are replaced rather than edited.
 * Each with-method copies the object, changes one member of the copy and returns it, so a session
 * that someone already holds does not change under them. Calls can be chained to build the next
 * state, which takes effect only when the caller stores the result. updateReceivingFile combines
 * these steps for one file, and allFilesDone and anyFileFailed derive the session's outcome from
 * its files.
 */
#include "protocol/ReceiveSessionState.h"

#include <QJsonArray>
#include <QStringList>

#include "common/RecordFields.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

ReceivingFile ReceivingFile::withStatus(FileStatus value) const {
  auto copy = *this;
  copy.status = value;
  return copy;
}

ReceivingFile ReceivingFile::withToken(std::optional<QString> value) const {
  auto copy = *this;
  copy.token = std::move(value);
  return copy;
}

ReceivingFile ReceivingFile::withPath(std::optional<QString> value) const {
  auto copy = *this;
  copy.path = std::move(value);
  return copy;
}

ReceivingFile ReceivingFile::withErrorMessage(std::optional<QString> value) const {
  auto copy = *this;
  copy.errorMessage = std::move(value);
  return copy;
}

// Queued and sending files are not done, so a single one of them keeps allFilesDone false and the
// session open.
bool ReceivingFile::isDone() const {
  return status == FileStatus::finished || status == FileStatus::skipped || status == FileStatus::failed;
}

// The status goes through `calvane::toString` because an unqualified name would find this struct's
// own toString member first.
QJsonObject ReceivingFile::toJson() const {
  return QJsonObject{
      {u"file"_s, FileDtoCodec::toJson(file)}, {u"status"_s, calvane::toString(status)},
      {u"hasToken"_s, token.has_value()},      {u"desiredName"_s, json::orNull(desiredName)},
      {u"path"_s, json::orNull(path)},         {u"errorMessage"_s, json::orNull(errorMessage)},
  };
}

QString ReceivingFile::toString() const {
  return TextForm("ReceivingFile"_L1)
      .field("file"_L1, file.toString())
      .field("status"_L1, calvane::toString(status))
      .field("token"_L1, token ? std::optional<QString>(u"<hidden>"_s) : std::nullopt)
      .field("desiredName"_L1, desiredName)
      .field("path"_L1, path)
      .field("errorMessage"_L1, errorMessage)
      .text();
}

ReceiveSessionState ReceiveSessionState::withStatus(SessionStatus value) const {
  auto copy = *this;
  copy.status = value;
  return copy;
}

ReceiveSessionState ReceiveSessionState::withFiles(QMap<QString, ReceivingFile> value) const {
  auto copy = *this;
  copy.files = std::move(value);
  return copy;
}

ReceiveSessionState ReceiveSessionState::withStartTime(std::optional<qint64> value) const {
  auto copy = *this;
  copy.startTime = value;
  return copy;
}

ReceiveSessionState ReceiveSessionState::withEndTime(std::optional<qint64> value) const {
  auto copy = *this;
  copy.endTime = value;
  return copy;
}

// Copies of a session share one channel, as only the pointer is copied. The defaulted equality
// likewise compares the pointers, not what the channels hold.
ReceiveSessionState ReceiveSessionState::withResponseHandler(std::shared_ptr<DecisionChannel> value) const {
  auto copy = *this;
  copy.responseHandler = std::move(value);
  return copy;
}

// True for a session without files, since no entry contradicts it.
bool ReceiveSessionState::allFilesDone() const {
  for (const auto& file : files)
    if (!file.isDone()) return false;
  return true;
}

// A skipped file is no failure: one finished and one skipped file give false here, and the session
// ends as finished.
bool ReceiveSessionState::anyFileFailed() const {
  for (const auto& file : files)
    if (file.status == FileStatus::failed) return true;
  return false;
}

QJsonObject ReceiveSessionState::toJson() const {
  QJsonObject fileMap;
  for (auto it = files.cbegin(); it != files.cend(); ++it) fileMap.insert(it.key(), it->toJson());
  return QJsonObject{
      {u"sessionId"_s, sessionId},
      {u"status"_s, calvane::toString(status)},
      {u"sender"_s, sender.toJson()},
      {u"files"_s, fileMap},
      {u"startTime"_s, json::orNull(startTime)},
      {u"endTime"_s, json::orNull(endTime)},
      {u"destinationDirectory"_s, destinationDirectory},
      {u"responseHandler"_s, responseHandler != nullptr},
  };
}

QString ReceiveSessionState::toString() const {
  QStringList fileTexts;
  // QMap iterates in key order, so the files appear sorted by id, not in the order they were
  // offered.
  for (auto it = files.cbegin(); it != files.cend(); ++it) fileTexts << it.key() + u": "_s + it->toString();
  return TextForm("ReceiveSessionState"_L1)
      .field("sessionId"_L1, sessionId)
      .field("status"_L1, calvane::toString(status))
      .field("sender"_L1, sender.toString())
      .field("files"_L1, u"{"_s + fileTexts.join(u", "_s) + u"}"_s)
      .field("startTime"_L1, startTime)
      .field("endTime"_L1, endTime)
      .field("destinationDirectory"_L1, destinationDirectory)
      .field("responseHandler"_L1, responseHandler ? u"present"_s : u"null"_s)
      .text();
}

ReceiveSessionState updateReceivingFile(const ReceiveSessionState& session, const QString& fileId,
                                        FileStatus status, std::optional<QString> path,
                                        std::optional<QString> errorMessage) {
  auto it = session.files.constFind(fileId);
  if (it == session.files.cend()) return session;
  // The copy shares its data with the session's map until the insert detaches it, so the caller's
  // session keeps the old entry. The insert replaces the entry under the same id, and the token
  // and desired name carry over from it.
  auto files = session.files;
  files.insert(fileId,
               it->withStatus(status).withPath(std::move(path)).withErrorMessage(std::move(errorMessage)));
  return session.withFiles(std::move(files));
}

}  // namespace calvane
