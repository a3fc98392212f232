#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "model/FileType.h"

namespace calvane {

// One offered file. Unlike the other wire records its JSON form leaves absent members out, and its
// "fileType" member carries the MIME type of the name (see FileDtoCodec).
struct FileDto {
  QString id;        // random UUID v4, 32 lower-case hex digits, chosen by the sender
  QString fileName;  // without folders
  qint64 size = 0;
  FileType fileType = FileType::other;
  std::optional<QString> hash;
  std::optional<QString> preview;   // the text of a transfer that is exactly one text given as bytes
  std::optional<qint64> timestamp;  // milliseconds since the epoch
  std::optional<QString> fingerprint;
  std::optional<QString> alias;

  // timestamp, fingerprint and alias are not part of a file's identity.
  bool operator==(const FileDto& other) const;

  QJsonObject toJson() const;
  static FileDto fromJson(const QJsonObject& json);  // throws DecodeError

  QString toString() const;
};

size_t qHash(const FileDto& file, size_t seed = 0);

// The MIME type of the file's name ("application/octet-stream" when unknown).
QString mimeTypeOf(const FileDto& file);

// The hand-written JSON form of FileDto. Every record that nests files calls it directly, so there is
// nothing to register at start-up.
namespace FileDtoCodec {
// "id", "fileName", "size" and "fileType" (= mimeTypeOf) always; the others only when they have a value.
QJsonObject toJson(const FileDto& file);
// "fileType" may be a MIME type (contains "/") or a FileType name; unknown texts give other. Required
// members missing, or any member of the wrong JSON type, throw DecodeError; null reads as absent.
FileDto fromJson(const QJsonObject& json);
}  // namespace FileDtoCodec

}  // namespace calvane
