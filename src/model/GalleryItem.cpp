/*
 * Builds gallery records, copies them with one field changed, and carries them to JSON and back.
 * Writing goes from toMap through formatJsonTime; reading goes from fromMap through parseJsonTime,
 * which hands text to parseTimeText and throws DecodeError when no valid time comes back. Years
 * are converted between two counts on the way, since the JSON form has a year 0 and QDate has
 * none. The text form also feeds the hash, which ties its fields to the equality of items.
 */
#include "model/GalleryItem.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

#include "common/DecodeError.h"
#include "common/RecordFields.h"
#include "common/Utils.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// QDate has no year 0 (1 BC is -1); the JSON form counts years astronomically (1 BC is 0).
int astronomicalYear(int qtYear) { return qtYear < 0 ? qtYear + 1 : qtYear; }
// The inverse of astronomicalYear: 0 gives -1, -1 gives -2, and 2024 stays 2024.
int qtYear(int astronomical) { return astronomical <= 0 ? astronomical - 1 : astronomical; }

// The widest range of epoch milliseconds a stored time may have (±100,000,000 days).
constexpr double kMaxEpochMillis = 8.64e15;

QDateTime parseTimeText(const QString& text) {
  // Qt reads the years 1 to 9999 only; the extended form carries a sign and six or more digits, and the
  // year 0 (1 BC) has four digits but no QDate of that number.
  static const QRegularExpression yearFirst(u"^([+-]\\d{6,9}|\\d{4})(-\\d\\d-\\d\\d)(.*)$"_s);
  const auto match = yearFirst.match(text);
  if (!match.hasMatch()) return QDateTime::fromString(text, Qt::ISODateWithMs);
  const int year = match.captured(1).toInt();  // toInt reads a leading sign
  // Of the four-digit years only 0000 goes on from here; signed years take the long way even when
  // small, as in "+002024-05-01".
  if (year >= 1 && match.captured(1).size() == 4) return QDateTime::fromString(text, Qt::ISODateWithMs);
  // Parse the rest against a leap year so that 29 February survives, then put the real year in.
  const QDateTime placeholder =
      QDateTime::fromString(u"2000"_s + match.captured(2) + match.captured(3), Qt::ISODateWithMs);
  if (!placeholder.isValid()) return {};
  // The real year decides about 29 February: "+002023-02-29" passes the placeholder, since 2000 is
  // a leap year, but makes no valid date here.
  const QDate date(qtYear(year), placeholder.date().month(), placeholder.date().day());
  if (!date.isValid()) return {};
  // Starting from the placeholder keeps its time of day and its zone or offset; only the date is
  // replaced.
  QDateTime result = placeholder;
  result.setDate(date);
  return result;
}

}  // namespace

QString formatJsonTime(const QDateTime& time) {
  if (!time.isValid()) return {};
  // The year must be taken after the change to UTC, as a time near New Year can fall in another
  // year there.
  const QDateTime utc = time.toUTC();
  const QDate date = utc.date();
  const QTime clock = utc.time();
  const int year = astronomicalYear(date.year());
  // The sign is written apart from the padded digits, hence the abs: -1 gives "-000001", 12024
  // gives "+012024", and 0 gives "0000".
  const QString yearText = (year >= 0 && year <= 9999)
                               ? u"%1"_s.arg(year, 4, 10, QLatin1Char('0'))
                               : (year < 0 ? u"-"_s : u"+"_s) + u"%1"_s.arg(std::abs(year), 6, 10, QLatin1Char('0'));
  return u"%1-%2-%3T%4:%5:%6.%7Z"_s.arg(yearText)
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(clock.hour(), 2, 10, QLatin1Char('0'))
      .arg(clock.minute(), 2, 10, QLatin1Char('0'))
      .arg(clock.second(), 2, 10, QLatin1Char('0'))
      .arg(clock.msec(), 3, 10, QLatin1Char('0'));
}

QDateTime parseJsonTime(const QJsonValue& value) {
  if (value.isString()) {
    const QDateTime time = parseTimeText(value.toString());
    if (!time.isValid()) throw DecodeError("Invalid date text: " + value.toString().left(64).toStdString());
    return time;
  }
  if (value.isDouble()) {
    const double millis = std::round(value.toDouble());
    // The range is checked before the cast, because converting a double that qint64 cannot hold is
    // undefined. Whole milliseconds up to the limit lie below 2^53, so a double holds them
    // exactly.
    if (!std::isfinite(millis) || std::abs(millis) > kMaxEpochMillis) throw DecodeError("Date out of range");
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis));
  }
  throw DecodeError("A date is neither text nor a number");
}

GalleryItem GalleryItem::create(const QString& fileName, const QDateTime& timestamp,
                                std::optional<QString> fingerprint, std::optional<QString> alias) {
  GalleryItem item;
  item.id = compactUuid();
  item.fileName = fileName;
  item.timestamp = timestamp;
  item.fingerprint = std::move(fingerprint);
  item.alias = std::move(alias);
  return item;
}

// Works on a copy, so the item it is called on stays as it was and the id is kept; the other two
// with methods do the same.
GalleryItem GalleryItem::withFileName(QString value) const {
  GalleryItem copy = *this;
  copy.fileName = std::move(value);
  return copy;
}

GalleryItem GalleryItem::withWhenDeleted(std::optional<QDateTime> value) const {
  GalleryItem copy = *this;
  copy.whenDeleted = std::move(value);
  return copy;
}

GalleryItem GalleryItem::withVersion(int value) const {
  GalleryItem copy = *this;
  copy.version = value;
  return copy;
}

QJsonObject GalleryItem::toMap() const {
  return QJsonObject{
      {u"id"_s, id},
      {u"fileName"_s, fileName},
      {u"timestamp"_s, formatJsonTime(timestamp)},
      {u"fingerprint"_s, json::orNull(fingerprint)},
      {u"alias"_s, json::orNull(alias)},
      {u"whenDeleted"_s, whenDeleted ? QJsonValue(formatJsonTime(*whenDeleted)) : QJsonValue()},
      {u"version"_s, version},
  };
}

// qHash hashes this text, so a field printed here must also take part in operator==; otherwise
// equal items could hash differently.
QString GalleryItem::toString() const {
  const std::optional<QString> deleted = whenDeleted ? std::optional(formatJsonTime(*whenDeleted)) : std::nullopt;
  return TextForm("GalleryItem"_L1)
      .field("id"_L1, id)
      .field("fileName"_L1, fileName)
      .field("timestamp"_L1, formatJsonTime(timestamp))
      .field("fingerprint"_L1, fingerprint)
      .field("alias"_L1, alias)
      .field("whenDeleted"_L1, deleted)
      .field("version"_L1, version)
      .text();
}

// Times print in UTC, so items that are equal (same instants) have the same text and the same hash.
size_t qHash(const GalleryItem& item, size_t seed) { return qHash(item.toString(), seed); }

namespace GalleryItemMapper {

QJsonObject toMap(const GalleryItem& item) { return item.toMap(); }

// Fills a local item, so a throw on the way leaves the caller with no half-read record. A record
// without "version" gets 0.
GalleryItem fromMap(const QJsonObject& map) {
  GalleryItem item;
  item.id = json::requireString(map, "id"_L1);
  item.fileName = json::requireString(map, "fileName"_L1);
  // Checked apart so that the error names the key; parseJsonTime sees the value alone.
  if (json::isAbsent(map, "timestamp"_L1)) throw DecodeError("\"timestamp\" is missing");
  item.timestamp = parseJsonTime(map.value("timestamp"_L1));
  item.fingerprint = json::optionalString(map, "fingerprint"_L1);
  item.alias = json::optionalString(map, "alias"_L1);
  if (!json::isAbsent(map, "whenDeleted"_L1)) item.whenDeleted = parseJsonTime(map.value("whenDeleted"_L1));
  item.version = json::optionalInt(map, "version"_L1).value_or(0);
  return item;
}

}  // namespace GalleryItemMapper

}  // namespace calvane
