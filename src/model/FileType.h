#pragma once

#include <QString>

namespace calvane {

enum class FileType { image, video, audio, pdf, text, apk, other };

QString fileTypeName(FileType type);                // "image"
FileType fileTypeFromTypeName(const QString& name);  // a text that is no name gives other
QString toString(FileType type);                    // "FileType.image"

// The kind a MIME type stands for ("image/png" gives image); comparisons are case-sensitive and
// anything unrecognised is other.
FileType fileTypeFromMimeType(const QString& mimeType);

// The lower-cased text after the last "." of the name; empty when there is none.
QString fileExtension(const QString& fileName);
// The kind of file by its extension (a name or a path).
FileType fileTypeFromName(const QString& fileName);
// The MIME type of a name by its extension; "application/octet-stream" when the extension is unknown.
QString mimeTypeOfName(const QString& fileName);

// The state of one file of a transfer, and of one transfer session. Neither travels on the wire.
enum class FileStatus { queue, skipped, sending, failed, finished };
enum class SessionStatus { waiting, recipientBusy, declined, sending, finished, finishedWithErrors, canceledByReceiver };

QString toString(FileStatus status);     // "FileStatus.queue"
QString toString(SessionStatus status);  // "SessionStatus.waiting"

}  // namespace calvane
