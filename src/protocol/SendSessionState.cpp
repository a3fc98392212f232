/*
 * Turns the records of an outgoing transfer into changed copies and into text. The with-methods
 * copy the whole record, replace a field and return the copy, so the original stays as it was and
 * a change counts only if the caller keeps the result. withFileStatus goes one level down and
 * builds on SendingFile's own with-methods. The toString methods nest in the same way, and show
 * contents held in memory by their length.
 */
#include "protocol/SendSessionState.h"

#include <QStringList>

#include "common/RecordFields.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
// An absent array gives "null" and an empty one "0", so the two stay apart in the text.
QString lengthOf(const std::optional<QByteArray>& bytes) {
  return bytes ? QString::number(bytes->size()) : u"null"_s;
}
}  // namespace

// timestamp, fingerprint and alias count in operator== but are not printed, so two unequal records
// can have the same text.
QString CrossFile::toString() const {
  return TextForm("CrossFile"_L1)
      .field("name"_L1, name)
      .field("fileType"_L1, calvane::toString(fileType))
      .field("size"_L1, size)
      .field("thumbnail"_L1, lengthOf(thumbnail))
      .field("path"_L1, path)
      .field("bytes"_L1, lengthOf(bytes))
      .text();
}

SendingFile SendingFile::withStatus(FileStatus value) const {
  auto copy = *this;
  copy.status = value;
  return copy;
}

SendingFile SendingFile::withToken(std::optional<QString> value) const {
  auto copy = *this;
  copy.token = std::move(value);
  return copy;
}

SendingFile SendingFile::withErrorMessage(std::optional<QString> value) const {
  auto copy = *this;
  copy.errorMessage = std::move(value);
  return copy;
}

QString SendingFile::toString() const {
  return TextForm("SendingFile"_L1)
      .field("file"_L1, file.toString())
      .field("status"_L1, calvane::toString(status))
      .field("token"_L1, token)
      .field("thumbnail"_L1, lengthOf(thumbnail))
      .field("path"_L1, path)
      .field("bytes"_L1, lengthOf(bytes))
      .field("errorMessage"_L1, errorMessage)
      .text();
}

// Searches from the front and returns null for an unknown id. The pointer leads into this state's
// own list, so it must not be used after this state is gone or its files have changed.
const SendingFile* SendSessionState::file(const QString& fileId) const {
  for (const auto& f : files) {
    if (f.file.id == fileId) return &f;
  }
  return nullptr;
}

// Passing nullopt clears the id; the other setters that take an optional work alike.
SendSessionState SendSessionState::withRemoteSessionId(std::optional<QString> value) const {
  auto copy = *this;
  copy.remoteSessionId = std::move(value);
  return copy;
}

SendSessionState SendSessionState::withStatus(SessionStatus value) const {
  auto copy = *this;
  copy.status = value;
  return copy;
}

SendSessionState SendSessionState::withFiles(QList<SendingFile> value) const {
  auto copy = *this;
  copy.files = std::move(value);
  return copy;
}

SendSessionState SendSessionState::withStartTime(std::optional<qint64> value) const {
  auto copy = *this;
  copy.startTime = value;
  return copy;
}

SendSessionState SendSessionState::withEndTime(std::optional<qint64> value) const {
  auto copy = *this;
  copy.endTime = value;
  return copy;
}

SendSessionState SendSessionState::withErrorMessage(std::optional<QString> value) const {
  auto copy = *this;
  copy.errorMessage = std::move(value);
  return copy;
}

// An unknown id gives an equal copy, with no sign that nothing matched. The message replaces the
// old one even when it is nullopt, so a new status without a message also clears an earlier error.
SendSessionState SendSessionState::withFileStatus(const QString& fileId, FileStatus value,
                                                  std::optional<QString> message) const {
  auto copy = *this;
  // The copied list shares its storage with this state's until this non-const loop detaches it, so
  // the writes reach the copy alone.
  for (auto& f : copy.files) {
    if (f.file.id == fileId) f = f.withStatus(value).withErrorMessage(message);
  }
  return copy;
}

QString SendSessionState::toString() const {
  QStringList fileTexts;
  for (const auto& f : files) fileTexts << f.file.id + u": "_s + f.toString();
  // The cancel handle is tested for null before it is asked whether it is cancelled, because a
  // session may have none.
  return TextForm("SendSessionState"_L1)
      .field("sessionId"_L1, sessionId)
      .field("remoteSessionId"_L1, remoteSessionId)
      .field("status"_L1, calvane::toString(status))
      .field("target"_L1, target.toString())
      .field("files"_L1, u"{"_s + fileTexts.join(u", "_s) + u"}"_s)
      .field("startTime"_L1, startTime)
      .field("endTime"_L1, endTime)
      .field("cancelToken"_L1, cancelToken ? (cancelToken->isCancelled() ? u"cancelled"_s : u"active"_s) : u"null"_s)
      .field("errorMessage"_L1, errorMessage)
      .text();
}

}  // namespace calvane
