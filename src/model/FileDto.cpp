/*
 * Compares, hashes and prints file records and converts them to and from JSON. The record's own
 * toJson() and fromJson() only forward to FileDtoCodec, so the format is changed in one place.
 * operator== and qHash() have to use the same fields, or equal files could hash differently and be
 * missed in a hash container.
 */
#include "model/FileDto.h"

#include <QHash>

#include "common/RecordFields.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

bool FileDto::operator==(const FileDto& other) const {
  return id == other.id && fileName == other.fileName && size == other.size && fileType == other.fileType &&
         hash == other.hash && preview == other.preview;
}

QJsonObject FileDto::toJson() const { return FileDtoCodec::toJson(*this); }

FileDto FileDto::fromJson(const QJsonObject& json) { return FileDtoCodec::fromJson(json); }

QString FileDto::toString() const {
  return TextForm("FileDto"_L1)
      .field("id"_L1, id)
      .field("fileName"_L1, fileName)
      .field("size"_L1, size)
      .field("fileType"_L1, calvane::toString(fileType))
      .field("hash"_L1, hash)
      .field("preview"_L1, preview)
      .field("timestamp"_L1, timestamp)
      .field("fingerprint"_L1, fingerprint)
      .field("alias"_L1, alias)
      .text();
}

// The flag beside each optional tells an absent value from one that holds the placeholder text
// itself: both hash "\x01", but has_value() differs.
size_t qHash(const FileDto& file, size_t seed) {
  return qHashMulti(seed, file.id, file.fileName, file.size, static_cast<int>(file.fileType),
                    file.hash.value_or(u"\x01"_s), file.hash.has_value(), file.preview.value_or(u"\x01"_s),
                    file.preview.has_value());
}

QString mimeTypeOf(const FileDto& file) { return mimeTypeOfName(file.fileName); }

namespace FileDtoCodec {

QJsonObject toJson(const FileDto& file) {
  // The type written is worked out from the file name, not from file.fileType, so a fileType that
  // disagrees with the name does not reach the reader.
  QJsonObject json{
      {u"id"_s, file.id},
      {u"fileName"_s, file.fileName},
      {u"size"_s, file.size},
      {u"fileType"_s, mimeTypeOf(file)},
  };
  if (file.hash) json.insert(u"hash"_s, *file.hash);
  if (file.preview) json.insert(u"preview"_s, *file.preview);
  if (file.timestamp) json.insert(u"timestamp"_s, *file.timestamp);
  if (file.fingerprint) json.insert(u"fingerprint"_s, *file.fingerprint);
  if (file.alias) json.insert(u"alias"_s, *file.alias);
  return json;
}

FileDto fromJson(const QJsonObject& json) {
  FileDto file;
  const QString type = json::requireString(json, "fileType"_L1);
  // The slash decides the lookup: "image/png" is taken as a MIME type, a text without one as a
  // type name.
  file.fileType = type.contains(QLatin1Char('/')) ? fileTypeFromMimeType(type) : fileTypeFromTypeName(type);
  file.id = json::requireString(json, "id"_L1);
  file.fileName = json::requireString(json, "fileName"_L1);
  file.size = json::requireInt64(json, "size"_L1);
  file.hash = json::optionalString(json, "hash"_L1);
  file.preview = json::optionalString(json, "preview"_L1);
  file.timestamp = json::optionalInt64(json, "timestamp"_L1);
  file.fingerprint = json::optionalString(json, "fingerprint"_L1);
  file.alias = json::optionalString(json, "alias"_L1);
  return file;
}

}  // namespace FileDtoCodec

}  // namespace calvane
