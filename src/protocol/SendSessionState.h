#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "model/Device.h"
#include "model/FileDto.h"
#include "model/FileType.h"
#include "security/PeerHttpClient.h"

namespace calvane {

// A local file offered for sending: a file on disk (`path`) or content in memory (`bytes`).
struct CrossFile {
  QString name;  // without folders
  FileType fileType = FileType::other;
  qint64 size = 0;
  std::optional<QByteArray> thumbnail;
  std::optional<QString> path;
  std::optional<QByteArray> bytes;
  std::optional<QDateTime> timestamp;
  std::optional<QString> fingerprint;  // of the device the file came from
  std::optional<QString> alias;

  bool operator==(const CrossFile&) const = default;
  // "CrossFile(name: ..., fileType: ..., size: ..., thumbnail: <length>, path: ..., bytes: <length>)".
  QString toString() const;
};

// One file of an outgoing transfer.
struct SendingFile {
  FileDto file;
  FileStatus status = FileStatus::queue;
  std::optional<QString> token;  // the receiver's upload token
  std::optional<QByteArray> thumbnail;
  std::optional<QString> path;
  std::optional<QByteArray> bytes;
  std::optional<QString> errorMessage;

  bool operator==(const SendingFile&) const = default;
  SendingFile withStatus(FileStatus value) const;
  SendingFile withToken(std::optional<QString> value) const;
  SendingFile withErrorMessage(std::optional<QString> value) const;
  // Fields in order, thumbnail and bytes shown by their length ("null" when absent).
  QString toString() const;
};

// One outgoing transfer. `files` keeps the order in which the files were given; a file's id is
// `file.id` of its FileDto.
struct SendSessionState {
  QString sessionId;
  std::optional<QString> remoteSessionId;
  SessionStatus status = SessionStatus::waiting;
  Device target;
  QList<SendingFile> files;
  std::optional<qint64> startTime;  // ms since the epoch
  std::optional<qint64> endTime;
  CancelHandle cancelToken;  // cancels every request of the session
  std::optional<QString> errorMessage;

  bool operator==(const SendSessionState&) const = default;

  const SendingFile* file(const QString& fileId) const;

  SendSessionState withRemoteSessionId(std::optional<QString> value) const;
  SendSessionState withStatus(SessionStatus value) const;
  SendSessionState withFiles(QList<SendingFile> value) const;
  SendSessionState withStartTime(std::optional<qint64> value) const;
  SendSessionState withEndTime(std::optional<qint64> value) const;
  SendSessionState withErrorMessage(std::optional<QString> value) const;
  // A copy whose file `fileId` has the status and error message.
  SendSessionState withFileStatus(const QString& fileId, FileStatus status, std::optional<QString> errorMessage) const;

  QString toString() const;  // "SendSessionState(sessionId: ..., remoteSessionId: ..., ...)"
};

}  // namespace calvane
