/*
 * Checks how a gallery item is created, copied, printed, written to a JSON map and read back.
 * Times get the closest look, since their text must survive a round trip through formatJsonTime
 * and parseJsonTime, and since GalleryItemMapper also takes them as epoch numbers. Equality of
 * whole items carries the round-trip checks, so a field lost on the way shows up as a difference.
 * Malformed input has to end in a DecodeError, not in an item with default values.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include "common/DecodeError.h"
#include "common/RecordFields.h"
#include "model/GalleryItem.h"

namespace calvane {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the item's own
// namespace; inside the unnamed namespace below it would not be found and failures would print raw
// bytes.
void PrintTo(const GalleryItem& item, std::ostream* out) { *out << item.toString().toStdString(); }

namespace {

using namespace Qt::Literals::StringLiterals;

// The explicit UTC zone keeps expected values the same whatever zone the test machine is in.
QDateTime utc(int year, int month, int day, int h, int m, int s, int ms = 0) {
  return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), QTimeZone::utc());
}

QJsonObject parse(const char* text) { return json::parseObject(QByteArray(text)); }

TEST(GalleryItem, CreateGivesAFreshV4IdVersionZeroAndNoTrash) {
  const GalleryItem item = GalleryItem::create(u"a.png"_s, utc(2024, 5, 1, 10, 20, 30), u"fp"_s, u"Peer"_s);
  // The id is 32 lowercase hex digits without dashes: 12 + 1 + 3 + 1 + 15. The fixed 4 is the UUID
  // version digit, and [89ab] is the digit whose top two bits are the variant 10.
  EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"_s).match(item.id).hasMatch())
      << item.id.toStdString();
  EXPECT_EQ(item.version, 0);
  EXPECT_EQ(item.whenDeleted, std::nullopt);
  EXPECT_EQ(item.fingerprint, u"fp"_s);
  // The same name and time give another id, so the id cannot be derived from them.
  EXPECT_NE(GalleryItem::create(u"a.png"_s, item.timestamp).id, item.id);
}

TEST(GalleryItem, MapWritesEveryKeyWithNullsAndUtcTimes) {
  GalleryItem item{u"id1"_s, u"a.png"_s, utc(2024, 5, 1, 10, 20, 30, 7)};
  // QJsonObject keeps its keys sorted, hence the alphabetical order here. The 7 ms must be padded
  // to .007, since .7 would mean 700 ms.
  EXPECT_EQ(QJsonDocument(item.toMap()).toJson(QJsonDocument::Compact),
            R"({"alias":null,"fileName":"a.png","fingerprint":null,"id":"id1",)"
            R"("timestamp":"2024-05-01T10:20:30.007Z","version":0,"whenDeleted":null})");
  // The same instant seen five hours east reads 15:20:30; toMap has to turn it back into 10:20:30
  // UTC.
  const QDateTime local = utc(2024, 5, 1, 10, 20, 30).toTimeZone(QTimeZone(3600 * 5));
  item.whenDeleted = local;
  EXPECT_EQ(item.toMap().value(u"whenDeleted"_s).toString(), u"2024-05-01T10:20:30.000Z"_s);
}

TEST(GalleryItem, TimesOutsideFourDigitYearsUseASignedSixDigitYearAndRoundTrip) {
  struct Case {
    QDateTime time;
    const char* text;
  };
  // QDate has no year 0, so its negative years are one off from the text: -2 is 2 BC, written as
  // -000001.
  const Case cases[] = {
      {utc(9999, 12, 31, 23, 59, 59, 999), "9999-12-31T23:59:59.999Z"},
      {utc(10000, 1, 1, 0, 0, 0), "+010000-01-01T00:00:00.000Z"},
      {utc(-1, 3, 4, 5, 6, 7), "0000-03-04T05:06:07.000Z"},  // 1 BC is astronomical year 0
      {utc(-2, 3, 4, 5, 6, 7), "-000001-03-04T05:06:07.000Z"},
      {utc(1, 1, 1, 0, 0, 0), "0001-01-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatJsonTime(c.time), QLatin1StringView(c.text));
    EXPECT_EQ(parseJsonTime(QString::fromLatin1(c.text)), c.time) << c.text;
  }
  // The extended year decides whether 29 February exists.
  EXPECT_EQ(parseJsonTime(u"+012344-02-29T01:02:03.000Z"_s), utc(12344, 2, 29, 1, 2, 3));
  // 12344 is divisible by 4 and 12345 is not, so this day does not exist and is refused instead of
  // rolling over to 1 March.
  EXPECT_THROW(parseJsonTime(u"+012345-02-29T01:02:03.000Z"_s), DecodeError);
  // A signed year needs all six digits; five are refused.
  EXPECT_THROW(parseJsonTime(u"+01234-01-01T00:00:00.000Z"_s), DecodeError);
}

TEST(GalleryItemMapper, ReadsTimesFromTextOrEpochMilliseconds) {
  struct Case {
    const char* name;
    QJsonValue value;
    QDateTime expected;
  };
  const Case cases[] = {
      {"utc text", u"2024-05-01T10:20:30.123Z"_s, utc(2024, 5, 1, 10, 20, 30, 123)},
      {"microseconds are cut to milliseconds", u"2024-05-01T10:20:30.123456Z"_s, utc(2024, 5, 1, 10, 20, 30, 123)},
      {"offset", u"2024-05-01T12:20:30+02:00"_s, utc(2024, 5, 1, 10, 20, 30)},
      {"no zone is local time", u"2024-05-01T10:20:30"_s,
       QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::LocalTime)},
      {"milliseconds", 1714558830123.0, utc(2024, 5, 1, 10, 20, 30, 123)},
      {"fractional milliseconds round", 1714558830122.6, utc(2024, 5, 1, 10, 20, 30, 123)},
  };
  for (const Case& c : cases) {
    QJsonObject map = parse(R"({"id":"i","fileName":"a.png"})");
    map.insert(u"timestamp"_s, c.value);
    // QDateTime compares instants, not zones, so a result held in local time still equals the UTC
    // value expected.
    EXPECT_EQ(GalleryItemMapper::fromMap(map).timestamp, c.expected) << c.name;
  }
  // Equality above cannot tell the zone, so it is checked apart: a time read from a number comes
  // back as local time.
  EXPECT_EQ(parseJsonTime(1714558830123.0).timeSpec(), Qt::LocalTime);
}

TEST(GalleryItemMapper, MissingOrNullOptionalsAreAbsentAndVersionZero) {
  // Null (whenDeleted) and missing (fingerprint, alias, version) are both covered by this one
  // body.
  const GalleryItem item = GalleryItemMapper::fromMap(
      parse(R"({"id":"i","fileName":"a.png","timestamp":"2024-05-01T10:20:30.000Z","whenDeleted":null})"));
  EXPECT_EQ(item, (GalleryItem{u"i"_s, u"a.png"_s, utc(2024, 5, 1, 10, 20, 30)}));
}

TEST(GalleryItemMapper, RoundTripsAFullItem) {
  // Optional fields are filled and the version is not 0, so none of them can be dropped unnoticed
  // behind a default.
  const GalleryItem item{u"i"_s,    u"sub/a.png"_s, utc(2024, 5, 1, 10, 20, 30, 5), u"fp"_s, u"Peer"_s,
                         utc(2024, 6, 1, 0, 0, 0), 3};
  const QByteArray text = QJsonDocument(item.toMap()).toJson(QJsonDocument::Compact);
  EXPECT_EQ(GalleryItemMapper::fromMap(json::parseObject(text)), item);
  EXPECT_EQ(qHash(GalleryItemMapper::fromMap(json::parseObject(text))), qHash(item));
}

TEST(GalleryItemMapper, RejectsMissingRequiredMembersAndWrongTypes) {
  // Each body has one fault. The timestamp 0 is a valid epoch time, so where it appears the
  // DecodeError must come from another member; 1e300 is a number, but far beyond 64-bit
  // milliseconds.
  const char* bodies[] = {
      R"({"fileName":"a","timestamp":0})",
      R"({"id":"i","timestamp":0})",
      R"({"id":"i","fileName":"a"})",
      R"({"id":"i","fileName":"a","timestamp":null})",
      R"({"id":"i","fileName":"a","timestamp":true})",
      R"({"id":"i","fileName":"a","timestamp":"yesterday"})",
      R"({"id":"i","fileName":"a","timestamp":"2024-13-01T00:00:00Z"})",
      R"({"id":"i","fileName":"a","timestamp":1e300})",
      R"({"id":"i","fileName":"a","timestamp":0,"whenDeleted":{}})",
      R"({"id":"i","fileName":"a","timestamp":0,"version":"1"})",
      R"({"id":"i","fileName":"a","timestamp":0,"version":1.5})",
      R"({"id":"i","fileName":"a","timestamp":0,"alias":1})",
      R"({"id":7,"fileName":"a","timestamp":0})",
  };
  for (const char* body : bodies) EXPECT_THROW(GalleryItemMapper::fromMap(parse(body)), DecodeError) << body;
}

TEST(GalleryItem, CopiesAndTextForm) {
  const GalleryItem item{u"i"_s, u"a.png"_s, utc(2024, 5, 1, 10, 20, 30)};
  const GalleryItem trashed = item.withWhenDeleted(utc(2024, 6, 1, 0, 0, 0));
  // Passing nullopt clears the deletion time, and the result equals the original only if the
  // copies left every other field alone.
  EXPECT_EQ(trashed.withWhenDeleted(std::nullopt), item);
  EXPECT_EQ(trashed.withFileName(u"b.png"_s).whenDeleted, trashed.whenDeleted);
  EXPECT_EQ(item.withVersion(2).version, 2);
  EXPECT_EQ(trashed.toString(),
            u"GalleryItem(id: i, fileName: a.png, timestamp: 2024-05-01T10:20:30.000Z, fingerprint: null, "
            "alias: null, whenDeleted: 2024-06-01T00:00:00.000Z, version: 0)"_s);
}

}  // namespace
}  // namespace calvane
