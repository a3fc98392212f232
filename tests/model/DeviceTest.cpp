/*
 * Pins how a Device is built from a register message, a favorite or JSON, and how it is compared
 * and printed. The device type tests fix the index, name and text form of each type, which the
 * JSON and text forms of Device then rely on. Unknown type names are tolerated, while JSON values
 * of the wrong kind must throw DecodeError.
 */
#include <gtest/gtest.h>

#include "common/DecodeError.h"
#include "common/RecordFields.h"
#include "model/Device.h"
#include "model/WireRecords.h"
#include "model/FavoriteDevice.h"

namespace calvane {

// GoogleTest finds this through the namespace of Device, so it must stay outside the unnamed
// namespace below; failures then show the fields.
void PrintTo(const Device& device, std::ostream* out) { *out << device.toString().toStdString(); }

namespace {

using namespace Qt::Literals::StringLiterals;

RegisterDto dtoWithPort(std::optional<int> port) {
  return RegisterDto{u"Peer"_s, u"Windows"_s, DeviceType::windows, u"fp"_s, port, u"S10"_s, 2};
}

TEST(DeviceType, NamesIndexesAndTextForms) {
  // The order is the index order: a type moved in the enumeration would fail here.
  const char* names[] = {"android", "ios", "mac", "windows", "linux", "unknown", "thisDevice"};
  for (int i = 0; i < 7; ++i) {
    const DeviceType type = *deviceTypeFromIndex(i);
    EXPECT_EQ(deviceTypeIndex(type), i);
    EXPECT_EQ(deviceTypeName(type), QLatin1StringView(names[i]));
    EXPECT_EQ(deviceTypeFromName(QLatin1StringView(names[i])), type);
    EXPECT_EQ(toString(type), u"DeviceType."_s + QLatin1StringView(names[i]));
  }
  EXPECT_EQ(deviceTypeFromIndex(7), std::nullopt);
  EXPECT_EQ(deviceTypeFromIndex(-1), std::nullopt);
  // Names match by exact case, so "Windows" is not "windows". Unknown text falls back to unknown,
  // whereas a JSON number throws even when it would be a valid index.
  EXPECT_EQ(deviceTypeFromName(u"Windows"_s), DeviceType::unknown);
  EXPECT_EQ(deviceTypeFromName(u""_s), DeviceType::unknown);
  EXPECT_THROW(deviceTypeFromJson(QJsonValue(3)), DecodeError);
}

TEST(Device, FromRegisterDtoTakesTheProbedAddressAndOnlyValidPorts) {
  struct Case {
    std::optional<int> dtoPort;
    int expected;
  };
  // Ports from 1 to 65535 are taken from the message; a missing one, 0, -1 or 65536 gives way to
  // the probed port, 53317.
  const Case cases[] = {{std::nullopt, 53317}, {0, 53317}, {-1, 53317}, {65536, 53317},
                        {65535, 65535},        {1, 1},     {41283, 41283}};
  for (const Case& c : cases) {
    const Device device = Device::fromRegisterDto(dtoWithPort(c.dtoPort), u"10.0.0.9"_s, 53317);
    EXPECT_EQ(device.port, c.expected) << (c.dtoPort ? *c.dtoPort : -999);
    EXPECT_EQ(device.ip, u"10.0.0.9"_s);
  }
  RegisterDto untyped = dtoWithPort(41283);
  untyped.deviceType = std::nullopt;
  EXPECT_EQ(Device::fromRegisterDto(untyped, u"10.0.0.9"_s, 1).deviceType, DeviceType::unknown);
  // The fallback port 1 is passed but must not show up, because 41283 is valid.
  EXPECT_EQ(Device::fromRegisterDto(dtoWithPort(41283), u"10.0.0.9"_s, 1),
            (Device{u"10.0.0.9"_s, 41283, u"fp"_s, u"Peer"_s, u"Windows"_s, DeviceType::windows, 2}));
}

TEST(Device, FromFavoriteUsesThePeersOwnAliasAndNoMonitorCount) {
  const FavoriteDevice favorite{u"id"_s, u"fp"_s, u"1.1.1.1"_s, 41283, u"Peer"_s, u"Mine"_s, DeviceType::mac,
                                u"MacBook"_s, u"pair"_s, true, false, 1};
  // The edited alias "Mine" is passed over for "Peer", and the favorite's monitor, 1, must not end
  // up as a monitor count.
  EXPECT_EQ(Device::fromFavorite(favorite, u"10.0.0.3"_s),
            (Device{u"10.0.0.3"_s, 41283, u"fp"_s, u"Peer"_s, u"MacBook"_s, DeviceType::mac, std::nullopt}));
}

TEST(Device, JsonRoundTripWritesNullsAndRequiresCoreMembers) {
  const Device device{u"10.0.0.3"_s, 41283, u"fp"_s, u"Peer"_s, std::nullopt, DeviceType::linux, std::nullopt};
  const QJsonObject json = device.toJson();
  // Seven members although two have no value: absent optionals are written as null, not left out.
  EXPECT_EQ(json.size(), 7);
  EXPECT_TRUE(json.value(u"deviceModel"_s).isNull());
  EXPECT_TRUE(json.value(u"monitorCount"_s).isNull());
  EXPECT_EQ(Device::fromJson(json), device);
  Device withMonitors = device;
  withMonitors.monitorCount = 1;
  EXPECT_NE(withMonitors, device);

  for (const char* key : {"ip", "port", "fingerprint", "alias", "deviceType"}) {
    QJsonObject missing = json;
    missing.remove(QLatin1StringView(key));
    EXPECT_THROW(Device::fromJson(missing), DecodeError) << key;
  }
  QJsonObject badCount = json;
  // Being optional does not make the member lenient: text in place of a number is refused.
  badCount.insert(u"monitorCount"_s, u"2"_s);
  EXPECT_THROW(Device::fromJson(badCount), DecodeError);
}

TEST(Device, TextForm) {
  EXPECT_EQ((Device{u"10.0.0.3"_s, 41283, u"fp"_s, u"Peer"_s, std::nullopt, DeviceType::linux, 2}).toString(),
            u"Device(ip: 10.0.0.3, port: 41283, fingerprint: fp, alias: Peer, deviceModel: null, "
            "deviceType: DeviceType.linux, monitorCount: 2)"_s);
}

}  // namespace
}  // namespace calvane
