#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvane {

// One picture of the gallery: the file `fileName` inside the gallery folder and its record.
struct GalleryItem {
  QString id;        // random UUID v4, 32 lower-case hex digits
  QString fileName;  // relative to the gallery folder
  QDateTime timestamp;
  std::optional<QString> fingerprint;  // the sender's; absent for pictures made or imported here
  std::optional<QString> alias;        // the sender's name when the picture arrived
  std::optional<QDateTime> whenDeleted;  // set while the item is in the trash
  int version = 0;  // raised by each saved edit, so views reload the file

  bool operator==(const GalleryItem&) const = default;

  // A new item with a fresh id, version 0, not in the trash.
  static GalleryItem create(const QString& fileName, const QDateTime& timestamp,
                            std::optional<QString> fingerprint = std::nullopt,
                            std::optional<QString> alias = std::nullopt);

  GalleryItem withFileName(QString value) const;
  GalleryItem withWhenDeleted(std::optional<QDateTime> value) const;  // nullopt restores from the trash
  GalleryItem withVersion(int value) const;

  // Keys "id", "fileName", "timestamp", "fingerprint", "alias", "whenDeleted", "version"; every key is
  // written, null for an absent value; times as UTC ISO-8601 text ("2024-05-01T10:20:30.000Z").
  QJsonObject toMap() const;

  // "GalleryItem(id: ..., fileName: ..., ...)" in field order.
  QString toString() const;
};

size_t qHash(const GalleryItem& item, size_t seed = 0);

namespace GalleryItemMapper {
QJsonObject toMap(const GalleryItem& item);
// Requires "id", "fileName" and "timestamp". Times may be ISO-8601 text or milliseconds since the epoch.
// Throws DecodeError.
GalleryItem fromMap(const QJsonObject& map);
}  // namespace GalleryItemMapper

// The time form of the gallery's JSON: UTC, milliseconds always, a signed six-digit year outside 0..9999.
QString formatJsonTime(const QDateTime& time);
// Reads ISO-8601 text (with "Z" or an offset: that instant; without: local time) or a number of
// milliseconds since the epoch (local time). Throws DecodeError for any other value.
QDateTime parseJsonTime(const QJsonValue& value);

}  // namespace calvane
