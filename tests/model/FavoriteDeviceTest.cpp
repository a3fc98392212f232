/*
 * Covers the stored form of a favorite: FavoriteDeviceMapper must turn it into a twelve-member map
 * and back without loss, fill in defaults for optional members and throw DecodeError for the rest.
 * minimalMap is the shared starting point, from which the tests remove, null or replace one or
 * more members. The last tests cover the copying with-methods, the displayed name and the text
 * form.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "common/DecodeError.h"
#include "common/RecordFields.h"
#include "model/FavoriteDevice.h"

namespace calvane {

// Kept in the namespace of FavoriteDevice, where GoogleTest looks it up to print a failed
// comparison.
void PrintTo(const FavoriteDevice& device, std::ostream* out) { *out << device.toString().toStdString(); }

namespace {

using namespace Qt::Literals::StringLiterals;

// Every optional is set, and the two flags are the reverse of their defaults, so a member lost on
// the round trip cannot pass unnoticed.
FavoriteDevice fullFavorite() {
  return FavoriteDevice{u"id-1"_s, u"abc123"_s,   u"192.168.1.20"_s, 41283,  u"Office"_s,   u"Boss PC"_s,
                        DeviceType::windows, u"Windows"_s, u"pair-1"_s, false, true, 2};
}

// Exactly the six required members; taking any of them out must make reading fail.
QJsonObject minimalMap() {
  return json::parseObject(
      R"({"id":"id-2","fingerprint":"f","ip":"10.0.0.2","port":41283,"alias":"Laptop","deviceType":"mac"})");
}

TEST(FavoriteDeviceMapper, RoundTripsAndWritesAllTwelveKeysWithNulls) {
  const FavoriteDevice full = fullFavorite();
  EXPECT_EQ(FavoriteDeviceMapper::fromMap(FavoriteDeviceMapper::toMap(full)), full);

  const FavoriteDevice minimal = FavoriteDeviceMapper::fromMap(minimalMap());
  const QJsonObject map = FavoriteDeviceMapper::toMap(minimal);
  EXPECT_EQ(map.size(), 12);
  for (const char* key : {"deviceModel", "pairId", "monitor", "editedAlias"}) {
    // Both checks matter: the key has to be present and its value null, since a missing key would
    // read as undefined.
    EXPECT_TRUE(map.contains(QLatin1StringView(key)) && map.value(QLatin1StringView(key)).isNull()) << key;
  }
  EXPECT_EQ(FavoriteDeviceMapper::fromMap(map), minimal);
}

TEST(FavoriteDeviceMapper, MissingOrNullOptionalMembersTakeTheirDefaults) {
  const FavoriteDevice fromMissing = FavoriteDeviceMapper::fromMap(minimalMap());
  EXPECT_TRUE(fromMissing.allowCapture);
  EXPECT_FALSE(fromMissing.hideDevice);
  EXPECT_EQ(fromMissing.pairId, std::nullopt);
  EXPECT_EQ(fromMissing.monitor, std::nullopt);
  EXPECT_EQ(fromMissing.editedAlias, std::nullopt);
  EXPECT_EQ(fromMissing.deviceModel, std::nullopt);

  QJsonObject nulls = minimalMap();
  for (const char* key : {"allowCapture", "hideDevice", "pairId", "monitor", "editedAlias", "deviceModel"}) {
    // A default QJsonValue is null, not undefined, so the key stays in the map. Null must read
    // just like a missing member.
    nulls.insert(QLatin1StringView(key), QJsonValue());
  }
  EXPECT_EQ(FavoriteDeviceMapper::fromMap(nulls), fromMissing);
}

TEST(FavoriteDeviceMapper, UnknownDeviceTypeTextReadsAsUnknown) {
  QJsonObject map = minimalMap();
  // Unknown text is accepted, so a type name this program does not know still loads; the number 3
  // in the next test is not.
  map.insert(u"deviceType"_s, u"toaster"_s);
  EXPECT_EQ(FavoriteDeviceMapper::fromMap(map).deviceType, DeviceType::unknown);
}

TEST(FavoriteDeviceMapper, RejectsMissingRequiredMembersAndWrongTypes) {
  struct Case {
    const char* key;
    // Undefined can mark removal because JSON has no such value; null could not, being a case of
    // its own for "fingerprint".
    QJsonValue value;  // undefined = remove the member
  };
  // Values are not converted: "41283" is text, 41283.5 has a fraction, 3000000000 is above the
  // 32-bit maximum of 2147483647, and 0 is not taken for false.
  const Case cases[] = {
      {"id", QJsonValue::Undefined},     {"fingerprint", QJsonValue::Undefined},
      {"ip", QJsonValue::Undefined},     {"port", QJsonValue::Undefined},
      {"alias", QJsonValue::Undefined},  {"deviceType", QJsonValue::Undefined},
      {"fingerprint", QJsonValue()},     {"port", u"41283"_s},
      {"port", 41283.5},                 {"port", 3000000000.0},
      {"deviceType", 3},                 {"allowCapture", u"true"_s},
      {"hideDevice", 0},                 {"pairId", 7},
      {"monitor", u"1"_s},               {"editedAlias", QJsonArray{}},
  };
  for (const Case& c : cases) {
    QJsonObject map = minimalMap();
    if (c.value.isUndefined()) {
      map.remove(QLatin1StringView(c.key));
    } else {
      map.insert(QLatin1StringView(c.key), c.value);
    }
    EXPECT_THROW(FavoriteDeviceMapper::fromMap(map), DecodeError)
        << c.key << " = " << QJsonDocument(QJsonObject{{u"v"_s, c.value}}).toJson().toStdString();
  }
}

TEST(FavoriteDevice, CopiesReplaceOneFieldAndCanClearOptionals) {
  const FavoriteDevice full = fullFavorite();
  const FavoriteDevice unpaired = full.withPairId(std::nullopt);
  EXPECT_EQ(unpaired.pairId, std::nullopt);
  // Putting the pair back gives the original, which shows that clearing it changed nothing else
  // that equality sees.
  EXPECT_EQ(unpaired.withPairId(u"pair-1"_s), full);
  // Without an edited alias the displayed name falls back to the peer's own alias.
  EXPECT_EQ(full.withEditedAlias(std::nullopt).displayName(), u"Office"_s);
  EXPECT_EQ(full.displayName(), u"Boss PC"_s);
  EXPECT_EQ(full.withMonitor(std::nullopt).monitor, std::nullopt);
  // Each call returns a changed copy, so they can be chained and `full` stays as it was. A new
  // alias must leave the user's edited one alone.
  const FavoriteDevice moved = full.withIp(u"10.1.1.1"_s).withPort(5000).withAlias(u"New"_s);
  EXPECT_EQ(moved.editedAlias, full.editedAlias);
  EXPECT_EQ(moved.pairId, full.pairId);
  EXPECT_EQ(moved.ip, u"10.1.1.1"_s);
  EXPECT_EQ(moved.port, 5000);
  EXPECT_NE(moved, full);
}

TEST(FavoriteDevice, TextFormListsFieldsInOrder) {
  EXPECT_EQ(fullFavorite().toString(),
            u"FavoriteDevice(id: id-1, fingerprint: abc123, ip: 192.168.1.20, port: 41283, alias: Office, "
            "editedAlias: Boss PC, deviceType: DeviceType.windows, deviceModel: Windows, pairId: pair-1, "
            "allowCapture: false, hideDevice: true, monitor: 2)"_s);
}

}  // namespace
}  // namespace calvane
