/*
 * Checks how discovered devices are split into visible and hidden capture targets, and how this
 * device's own entry follows the server state. The first part is a table over the pure function
 * computeCaptureTargets. The second reads thisDeviceProvider from the container of
 * DiscoveryFixture and changes the server state beneath it.
 */
#include <gtest/gtest.h>

#include "discovery/CaptureTargets.h"
#include "discovery/DiscoveryFixture.h"
#include "discovery/ThisDevice.h"
#include "security/FavoritesNotifier.h"

namespace calvane {
namespace {

using test::DiscoveryFixture;

Device dev(const char* name, DeviceType type = DeviceType::windows) {
  const QString n = QString::fromLatin1(name);
  return Device{QStringLiteral("10.0.0.") + QString::number(n.front().unicode()), 41283, n, n, std::nullopt, type, 1};
}
// Matches the device that dev() makes from the same name, as both use it as fingerprint.
FavoriteDevice fav(const char* name, bool hide = false) {
  FavoriteDevice f;
  f.id = QString::fromLatin1(name);
  f.fingerprint = QString::fromLatin1(name);
  f.alias = f.fingerprint;
  f.hideDevice = hide;
  return f;
}
QStringList names(const QList<Device>& devices) {
  QStringList out;
  for (const Device& d : devices) out << d.fingerprint;
  return out;
}

TEST(CaptureTargets, ClassificationAndOrder) {
  struct Case {
    const char* name;
    QList<Device> devices;
    QList<FavoriteDevice> favorites;
    bool hideUnpaired;
    int hideTypes;
    QStringList visible, hidden;
  };
  const Case cases[] = {
      {"favourites first in their order", {dev("A"), dev("X"), dev("C")}, {fav("C"), fav("A")}, false, 0,
       {"C", "A", "X"}, {}},
      {"phones and tablets in neither list, unknown kinds listed",
       {dev("P", DeviceType::android), dev("I", DeviceType::ios), dev("U", DeviceType::unknown),
        dev("L", DeviceType::linux), dev("M", DeviceType::mac)},
       {}, false, 0, {"U", "L", "M"}, {}},
      {"unpaired unknown and linux hidden", {dev("U", DeviceType::unknown), dev("L", DeviceType::linux)}, {}, true,
       0, {}, {"U", "L"}},
      {"unpaired hidden", {dev("A"), dev("X")}, {fav("A")}, true, 0, {"A"}, {"X"}},
      {"favourite asks to be hidden", {dev("A"), dev("X")}, {fav("A", true)}, false, 0, {"X"}, {"A"}},
      {"hidden type moves even favourites", {dev("A"), dev("M", DeviceType::mac)}, {fav("A")}, false, 12, {}, {"A", "M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A device that is in neither expected list, such as the android and ios ones above, must be
    // absent from both results.
    const CaptureTargets t = computeCaptureTargets(c.devices, c.favorites, false, c.hideUnpaired, c.hideTypes);
    EXPECT_EQ(names(t.visibleDevices), c.visible);
    EXPECT_EQ(names(t.hiddenDevices), c.hidden);
    EXPECT_EQ(t.favorites, c.favorites);
  }
  // The type mask is read bit by bit: 12 sets bits 2 and 3, which come out as mac and windows. Bit
  // 9 stands for no listed type and is ignored.
  EXPECT_EQ(computeCaptureTargets({}, {}, true, false, 12 | (1 << 9)).hiddenTypes,
            (QList<DeviceType>{DeviceType::mac, DeviceType::windows}));
}

class ThisDeviceTest : public ::testing::Test, public DiscoveryFixture {};

TEST_F(ThisDeviceTest, FollowsServerAndNetwork) {
  // The reference is kept across startServer, so the later checks show that the same notifier
  // updates itself.
  auto& me = container.read(thisDeviceProvider);
  // Without a running server, address and alias are "-" and the port is -1, while type and
  // fingerprint are already known.
  EXPECT_EQ(me.state().ip, QStringLiteral("-"));
  EXPECT_EQ(me.state().port, -1);
  EXPECT_EQ(me.state().alias, QStringLiteral("-"));
  EXPECT_EQ(me.state().deviceType, DeviceType::linux);
  EXPECT_EQ(me.state().fingerprint, test::identityA().certificateHash);
  startServer(41999);
  EXPECT_EQ(me.state().port, 41999);
  EXPECT_EQ(me.state().alias, QStringLiteral("This PC"));
  EXPECT_EQ(container.read(deviceInfoProvider).deviceType, DeviceType::linux);
}

}  // namespace
}  // namespace calvane
