/*
 * Sorts files into kinds and MIME types by their names, and turns the enums into text. A name is
 * first cut to its lower-cased extension, which is then looked up in one of two separate hash
 * tables, one for the kind and one for the MIME type. Kind and MIME lookups answer unknown input
 * with a fallback value instead of an error. The only state is constant tables, so calls may come
 * in any order.
 */
#include "model/FileType.h"

#include <QHash>

#include <array>
#include <utility>

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Both fileTypeName and fileTypeFromTypeName read this table. A kind added to the enum needs a row
// here and a larger count, or its name comes out as "other".
constexpr std::array<std::pair<FileType, const char*>, 7> kFileTypeNames = {{
    {FileType::image, "image"},
    {FileType::video, "video"},
    {FileType::audio, "audio"},
    {FileType::pdf, "pdf"},
    {FileType::text, "text"},
    {FileType::apk, "apk"},
    {FileType::other, "other"},
}};

// The common extension table; a sender writes these types on the wire, so they must not depend on
// the platform's MIME database.
const QHash<QString, QString>& mimeTypesByExtension() {
  // Keys are lower case because fileExtension lower-cases what it returns; an upper-case key would
  // never match.
  static const QHash<QString, QString> table = {
      {u"bmp"_s, u"image/bmp"_s},
      {u"gif"_s, u"image/gif"_s},
      {u"heic"_s, u"image/heic"_s},
      {u"heif"_s, u"image/heif"_s},
      {u"ico"_s, u"image/x-icon"_s},
      {u"jpeg"_s, u"image/jpeg"_s},
      {u"jpg"_s, u"image/jpeg"_s},
      {u"png"_s, u"image/png"_s},
      {u"svg"_s, u"image/svg+xml"_s},
      {u"tif"_s, u"image/tiff"_s},
      {u"tiff"_s, u"image/tiff"_s},
      {u"webp"_s, u"image/webp"_s},
      {u"avi"_s, u"video/x-msvideo"_s},
      {u"mkv"_s, u"video/x-matroska"_s},
      {u"mov"_s, u"video/quicktime"_s},
      {u"mp4"_s, u"video/mp4"_s},
      {u"mpeg"_s, u"video/mpeg"_s},
      {u"webm"_s, u"video/webm"_s},
      {u"aac"_s, u"audio/aac"_s},
      {u"flac"_s, u"audio/x-flac"_s},
      {u"m4a"_s, u"audio/mp4"_s},
      {u"mp3"_s, u"audio/mpeg"_s},
      {u"ogg"_s, u"audio/ogg"_s},
      {u"wav"_s, u"audio/x-wav"_s},
      {u"wma"_s, u"audio/x-ms-wma"_s},
      {u"pdf"_s, u"application/pdf"_s},
      {u"css"_s, u"text/css"_s},
      {u"csv"_s, u"text/csv"_s},
      {u"htm"_s, u"text/html"_s},
      {u"html"_s, u"text/html"_s},
      {u"md"_s, u"text/markdown"_s},
      {u"txt"_s, u"text/plain"_s},
      {u"json"_s, u"application/json"_s},
      {u"xml"_s, u"application/xml"_s},
      {u"zip"_s, u"application/zip"_s},
      {u"gz"_s, u"application/gzip"_s},
      {u"apk"_s, u"application/vnd.android.package-archive"_s},
  };
  return table;
}

}  // namespace

QString fileTypeName(FileType type) {
  for (const auto& [value, name] : kFileTypeNames) {
    if (value == type) return QString::fromLatin1(name);
  }
  return u"other"_s;
}

// The match is exact and case-sensitive: "pdf" gives pdf, "PDF" gives other.
FileType fileTypeFromTypeName(const QString& name) {
  for (const auto& [value, text] : kFileTypeNames) {
    if (name == QLatin1StringView(text)) return value;
  }
  return FileType::other;
}

QString toString(FileType type) { return u"FileType."_s + fileTypeName(type); }

// Prefixes cover whole families, while the two application types need an exact match: "text/plain;
// charset=utf-8" is text, but "application/pdf" with a parameter behind it is other.
FileType fileTypeFromMimeType(const QString& mimeType) {
  if (mimeType.startsWith(u"image/"_s)) return FileType::image;
  if (mimeType.startsWith(u"video/"_s)) return FileType::video;
  if (mimeType.startsWith(u"audio/"_s)) return FileType::audio;
  if (mimeType == u"application/pdf"_s) return FileType::pdf;
  if (mimeType.startsWith(u"text/"_s)) return FileType::text;
  if (mimeType == u"application/vnd.android.package-archive"_s) return FileType::apk;
  return FileType::other;
}

// Only the last dot counts: "a.tar.GZ" gives "gz", ".profile" gives "profile" and "name." gives
// empty text. For the path "a.b/c" the result is "b/c", which neither table holds.
QString fileExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  return fileName.mid(dot + 1).toLower();
}

// This table is smaller than the MIME one, so the two ways to a kind can differ: "clip.mkv" is
// other here, but its MIME type video/x-matroska gives video in fileTypeFromMimeType.
FileType fileTypeFromName(const QString& fileName) {
  static const QHash<QString, FileType> byExtension = {
      {u"bmp"_s, FileType::image}, {u"jpg"_s, FileType::image}, {u"jpeg"_s, FileType::image},
      {u"heic"_s, FileType::image}, {u"png"_s, FileType::image}, {u"gif"_s, FileType::image},
      {u"webp"_s, FileType::image}, {u"tif"_s, FileType::image}, {u"tiff"_s, FileType::image},
      {u"mp4"_s, FileType::video}, {u"mov"_s, FileType::video},
      {u"mp3"_s, FileType::audio}, {u"wav"_s, FileType::audio}, {u"m4a"_s, FileType::audio},
      {u"ogg"_s, FileType::audio}, {u"wma"_s, FileType::audio}, {u"aac"_s, FileType::audio},
      {u"flac"_s, FileType::audio},
      {u"pdf"_s, FileType::pdf},
      {u"txt"_s, FileType::text},
      {u"apk"_s, FileType::apk},
  };
  return byExtension.value(fileExtension(fileName), FileType::other);
}

QString mimeTypeOfName(const QString& fileName) {
  return mimeTypesByExtension().value(fileExtension(fileName), u"application/octet-stream"_s);
}

QString toString(FileStatus status) {
  // The enum value is the index, so the names must stand in the order of the enum, and a new state
  // needs its name at the same place.
  static constexpr const char* kNames[] = {"queue", "skipped", "sending", "failed", "finished"};
  return u"FileStatus."_s + QLatin1StringView(kNames[static_cast<size_t>(status)]);
}

QString toString(SessionStatus status) {
  // Indexed by enum value as well: recipientBusy is 1 and picks the second name.
  static constexpr const char* kNames[] = {"waiting",  "recipientBusy",      "declined",          "sending",
                                           "finished", "finishedWithErrors", "canceledByReceiver"};
  return u"SessionStatus."_s + QLatin1StringView(kNames[static_cast<size_t>(status)]);
}

}  // namespace calvane
