/*
 * Exercises the settings value type: its text form, its copy methods, equality and hash, and its
 * JSON form. The tests start from one sample and derive variants through the with methods, which
 * return a changed copy and leave the original as it was. That lets a single base serve as both
 * the source and the yardstick of a comparison.
 */
#include <gtest/gtest.h>

#include "common/DecodeError.h"
#include "settings/SettingsState.h"

using namespace calvane;

namespace {

// Designated initializers must follow the declaration order of the fields, so moving a field in
// the struct means moving it here too. The multicast port, scan range and locale are left empty to
// cover the null forms.
SettingsState sample() {
  return SettingsState{.deviceName = "PC",
                       .port = 41283,
                       .multicastScan = true,
                       .mdnsScan = true,
                       .multicastGroup = "224.0.0.192",
                       .multicastPort = std::nullopt,
                       .fullNetScan = true,
                       .scanIpRange = std::nullopt,
                       .themeMode = ThemeMode::system,
                       .primaryColor = QColor::fromRgba(0xFFB8AA2E),
                       .locale = std::nullopt,
                       .captureMode = 0,
                       .galleryZoom = 0,
                       .autostart = true,
                       .closeToTray = true,
                       .saveRemoteCaptures = false,
                       .previewCaptures = true,
                       .includeCursor = true,
                       .blockUnpaired = false,
                       .hideUnpaired = false,
                       .hideDeviceTypes = 0};
}

}  // namespace

TEST(SettingsState, TextFormListsEveryFieldInOrder) {
  // Pins the exact wording: fields in declaration order, enums with their type name, empty
  // optionals as null, and the colour as lower-case hex with alpha first.
  EXPECT_EQ(
      sample().toString(),
      "SettingsState(deviceName: PC, port: 41283, multicastScan: true, mdnsScan: true, multicastGroup: "
      "224.0.0.192, multicastPort: null, fullNetScan: true, scanIpRange: null, themeMode: ThemeMode.system, "
      "primaryColor: Color(0xffb8aa2e), locale: null, captureMode: 0, galleryZoom: 0, autostart: true, "
      "closeToTray: true, saveRemoteCaptures: false, previewCaptures: true, includeCursor: true, "
      "blockUnpaired: false, hideUnpaired: false, hideDeviceTypes: 0)");
  const QString withValues = sample()
                                 .withLocale(AppLocale::zhHans)
                                 .withThemeMode(ThemeMode::dark)
                                 .withMulticastPort(5000)
                                 .withScanIpRange("10.0.0.1-10.0.0.20")
                                 .toString();
  EXPECT_TRUE(withValues.contains("locale: AppLocale.zhHans"));
  EXPECT_TRUE(withValues.contains("themeMode: ThemeMode.dark"));
  // The trailing comma and space fix where the value ends, so 50000 would not match.
  EXPECT_TRUE(withValues.contains("multicastPort: 5000, "));
  EXPECT_TRUE(withValues.contains("scanIpRange: 10.0.0.1-10.0.0.20, "));
}

TEST(SettingsState, CopiesReplaceOneFieldAndCompareByValue) {
  const SettingsState base = sample();
  EXPECT_EQ(base.withPort(41283), base);
  // Equal values must hash alike, or lookups in a QHash or QSet would miss them.
  EXPECT_EQ(qHash(base.withPort(41283)), qHash(base));
  // Passing nullopt clears the field; it does not mean "leave unchanged".
  EXPECT_FALSE(base.withPrimaryColor(std::nullopt).primaryColor.has_value());
  EXPECT_EQ(base.withPort(1).primaryColor, base.primaryColor);
  EXPECT_NE(base.withLocale(AppLocale::en), base);
  // The two colours differ only in the last blue step, 2E against 2F.
  EXPECT_NE(base.withPrimaryColor(QColor::fromRgba(0xFFB8AA2F)), base);
  const SettingsState changed = base.withHideDeviceTypes(9);
  EXPECT_EQ(changed.hideDeviceTypes, 9);
  EXPECT_EQ(changed.withHideDeviceTypes(0), base);
}

TEST(SettingsState, JsonMapRoundTripsAndChecksTypes) {
  const SettingsState full =
      sample().withLocale(AppLocale::zhHant).withMulticastPort(5000).withScanIpRange("10.0.0.0/24");
  // Covers optionals empty, optionals set, and a missing colour, so null and real values both
  // survive the round trip.
  for (const auto& state : {sample(), full, sample().withPrimaryColor(std::nullopt)}) {
    EXPECT_EQ(SettingsState::fromJson(state.toJson()), state);
  }
  // JSON uses the language tag, whereas the text form prints the enumerator name.
  EXPECT_EQ(full.toJson().value("locale").toString(), "zh-Hant");
  // This is 0xFFB8AA2E in decimal. It exceeds a 32-bit int, so it is read with toInteger.
  EXPECT_EQ(full.toJson().value("primaryColor").toInteger(), 4290292270LL);
  // An absent key would be Undefined and fail isNull, so an empty optional has to be written out
  // as null.
  EXPECT_TRUE(sample().toJson().value("multicastPort").isNull());

  // Each object below is valid but for one defect: a number given as text, a theme name in the
  // wrong case, an unknown locale tag, and a missing key. None may be converted or replaced by a
  // default.
  QJsonObject badPort = full.toJson();
  badPort.insert("port", "41283");
  QJsonObject badTheme = full.toJson();
  badTheme.insert("themeMode", "Dark");
  QJsonObject badLocale = full.toJson();
  badLocale.insert("locale", "zh");
  QJsonObject missing = full.toJson();
  missing.remove("hideDeviceTypes");
  for (const auto& bad : {badPort, badTheme, badLocale, missing}) {
    EXPECT_THROW(SettingsState::fromJson(bad), DecodeError);
  }
}
