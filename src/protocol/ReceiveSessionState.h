#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "model/FileDto.h"
#include "model/FileType.h"
#include "protocol/ServerErrors.h"

namespace calvane {

class DecisionChannel;

// One file of the incoming transfer.
struct ReceivingFile {
  FileDto file;  // as the sender offered it
  FileStatus status = FileStatus::queue;
  std::optional<QString> token;        // single-use upload token; cleared when its upload starts
  std::optional<QString> desiredName;  // the offered name, set when the file is accepted
  std::optional<QString> path;         // the final path, set when its upload starts
  std::optional<QString> errorMessage;

  bool operator==(const ReceivingFile&) const = default;

  ReceivingFile withStatus(FileStatus value) const;
  ReceivingFile withToken(std::optional<QString> value) const;
  ReceivingFile withPath(std::optional<QString> value) const;
  ReceivingFile withErrorMessage(std::optional<QString> value) const;

  // Finished, skipped or failed: nothing more happens to it.
  bool isDone() const;

  QJsonObject toJson() const;  // every member, null for an absent value; the token never
  QString toString() const;    // the token shows as "<hidden>" when set
};

// The one incoming transfer the server accepts at a time.
struct ReceiveSessionState {
  QString sessionId;  // this receiver's id, random, 32 hex digits
  SessionStatus status = SessionStatus::waiting;
  Device sender;                       // the paired favourite at the caller's address
  QMap<QString, ReceivingFile> files;  // by FileDto id
  std::optional<qint64> startTime;     // ms since the epoch of the first accepted upload
  std::optional<qint64> endTime;       // ms since the epoch at which the last file ended
  QString destinationDirectory;        // the gallery folder
  // Present while the session waits, cleared when it starts sending.
  std::shared_ptr<DecisionChannel> responseHandler;

  bool operator==(const ReceiveSessionState&) const = default;

  ReceiveSessionState withStatus(SessionStatus value) const;
  ReceiveSessionState withFiles(QMap<QString, ReceivingFile> value) const;
  ReceiveSessionState withStartTime(std::optional<qint64> value) const;
  ReceiveSessionState withEndTime(std::optional<qint64> value) const;
  ReceiveSessionState withResponseHandler(std::shared_ptr<DecisionChannel> value) const;

  // Every file is finished, skipped or failed.
  bool allFilesDone() const;
  bool anyFileFailed() const;

  // Every member but the response handler (shown as whether it is there); tokens are left out.
  QJsonObject toJson() const;
  QString toString() const;
};

// The session with one file replaced by its copy with the status, path and error message (an absent
// value clears the member). The session is returned unchanged when it has no such file.
ReceiveSessionState updateReceivingFile(const ReceiveSessionState& session, const QString& fileId,
                                        FileStatus status, std::optional<QString> path,
                                        std::optional<QString> errorMessage);

// The outcome of a step that records the end of a file: the error the route answers, or the session as
// the step left it when that step finished the whole session.
struct SessionStepResult {
  std::optional<HandlerError> error;
  std::optional<ReceiveSessionState> session;
  bool operator==(const SessionStepResult&) const = default;
};

}  // namespace calvane
