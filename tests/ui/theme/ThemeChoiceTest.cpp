/*
 * Tests the choices that lead from settings, system colours, locale and platform to a finished
 * theme. A seed is picked first, a colour scheme is built from it for the brightness shown, and
 * buildTheme adds the font and the control styles for the target. The gradient and the system
 * overlay style are tested on their own, from a scheme or a brightness. Most tests run a table of
 * cases that holds inputs beside the expected result.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "ui/theme/ThemeChoice.h"
#include "ui/theme/ThemeData.h"

using namespace calvane;

namespace {

// Holds a light scheme whatever brightness is wanted later, because a dark theme also takes its
// seed from the light primary.
DynamicColors accentColors(color::Argb accent) {
  return DynamicColors{tonalSpotScheme(accent, Brightness::light)};
}

}  // namespace

TEST(ThemeChoiceTest, seedComesFromTheSettingThenTheSystemThenTheDefault) {
  const auto system = accentColors(0xff0078d4);
  struct Case {
    const char* name;
    std::optional<QColor> primaryColor;
    std::optional<DynamicColors> dynamicColors;
    color::Argb seed;
  };
  // The first case offers both a stored colour and a system one, which proves that the setting
  // wins. The last has alpha 0x80 and still gives an opaque seed, 0xff123456.
  const Case cases[] = {
      // A fresh installation stores the default seed, so the system accent is not used.
      {"stored default seed", QColor::fromRgba(0xffb8aa2e), system, 0xffb8aa2e},
      {"chosen colour", QColor(Qt::red), std::nullopt, 0xffff0000},
      // "System colour": the primary of the light scheme made from the accent, not the accent itself.
      {"system colour", std::nullopt, system, system.lightScheme.primary},
      {"no accent, no colour", std::nullopt, std::nullopt, 0xffb8aa2e},
      {"alpha ignored", QColor(0x12, 0x34, 0x56, 0x80), std::nullopt, 0xff123456},
  };
  for (const auto& c : cases) EXPECT_EQ(themeSeed(c.primaryColor, c.dynamicColors), c.seed) << c.name;
  // Keeps the "system colour" case meaningful: were the two colours equal, it could not tell the
  // scheme's primary from the raw accent.
  EXPECT_NE(system.lightScheme.primary, 0xff0078d4u);
  // The dark scheme is made in two steps: accent to light primary, then that primary as the seed
  // of a dark key colour scheme.
  EXPECT_EQ(buildColorScheme(Brightness::dark, std::nullopt, system),
            keyColorScheme(system.lightScheme.primary, Brightness::dark));
}

TEST(ThemeChoiceTest, themeModeChoosesTheShownBrightness) {
  struct Case {
    ThemeMode mode;
    Brightness platform;
    Brightness shown;
  };
  // The fixed modes are paired with the opposite platform brightness, so a result that followed
  // the platform would fail.
  const Case cases[] = {{ThemeMode::system, Brightness::light, Brightness::light},
                        {ThemeMode::system, Brightness::dark, Brightness::dark},
                        {ThemeMode::light, Brightness::dark, Brightness::light},
                        {ThemeMode::dark, Brightness::light, Brightness::dark}};
  for (const auto& c : cases)
    EXPECT_EQ(themeBrightness(c.mode, c.platform), c.shown) << toString(c.mode).toStdString();
}

TEST(ThemeChoiceTest, windowsInterfaceFontFollowsTheLanguage) {
  struct Case {
    AppLocale locale;
    const char* family;
  };
  // The four East Asian locales each need their own family, and simplified and traditional Chinese
  // differ. German and Arabic stand for the languages that share the default.
  const Case cases[] = {{AppLocale::ja, "Yu Gothic UI"},
                        {AppLocale::ko, "Malgun Gothic"},
                        {AppLocale::zhHans, "Microsoft YaHei UI"},
                        {AppLocale::zhHant, "Microsoft JhengHei UI"},
                        {AppLocale::de, "Segoe UI Variable Display"},
                        {AppLocale::ar, "Segoe UI Variable Display"}};
  for (const auto& c : cases) {
    EXPECT_EQ(interfaceFontFamily(c.locale, TargetPlatform::windows), QString::fromLatin1(c.family));
    // Checked through buildTheme as well, so the choice is known to reach the theme and not just
    // the helper.
    EXPECT_EQ(buildTheme(Brightness::light, std::nullopt, std::nullopt, c.locale, TargetPlatform::windows)
                  .fontFamily,
              QString::fromLatin1(c.family));
    // On Linux no family is named, whatever the locale.
    EXPECT_EQ(interfaceFontFamily(c.locale, TargetPlatform::linux), std::nullopt);
  }
}

TEST(ThemeChoiceTest, themesCarryTheirControlStyles) {
  // The three themes differ in target as well as brightness. Compare light with phone to see the
  // effect of the target, since both are light.
  const auto light =
      buildTheme(Brightness::light, std::nullopt, std::nullopt, AppLocale::en, TargetPlatform::linux);
  const auto dark =
      buildTheme(Brightness::dark, std::nullopt, std::nullopt, AppLocale::en, TargetPlatform::windows);
  const auto phone =
      buildTheme(Brightness::light, std::nullopt, std::nullopt, AppLocale::en, TargetPlatform::android);

  EXPECT_EQ(light.colorScheme, buildColorScheme(Brightness::light, std::nullopt, std::nullopt));
  EXPECT_EQ(light.visualDensityHorizontal, -1);
  EXPECT_EQ(light.visualDensityVertical, -1);
  // The margins run left, top, right, bottom: desktop buttons have 16 above and below, phone
  // buttons 8.
  EXPECT_EQ(light.elevatedButtonPadding, QMarginsF(16, 16, 16, 16));
  EXPECT_EQ(light.textButtonPadding, QMarginsF(16, 16, 16, 16));
  EXPECT_EQ(phone.elevatedButtonPadding, QMarginsF(16, 8, 16, 8));
  EXPECT_EQ(phone.textButtonPadding, QMarginsF(16, 8, 16, 8));

  // Empty means the theme sets no colour of its own for these buttons. The dark theme alone
  // overrides them, with white.
  EXPECT_EQ(light.elevatedButtonForeground, std::nullopt);
  EXPECT_EQ(light.elevatedButtonOverlay, std::nullopt);
  EXPECT_EQ(dark.elevatedButtonForeground, 0xffffffffu);
  EXPECT_EQ(dark.elevatedButtonOverlay, (ButtonOverlay{0xffffffff, 0.10, 0.08, 0.10}));

  EXPECT_TRUE(light.floatingActionButtonCircular);
  // The floating button changes roles with the brightness: primary in the light theme, primary
  // container in the dark one, each with its matching text role.
  EXPECT_EQ(light.floatingActionButtonBackground, light.colorScheme.primary);
  EXPECT_EQ(light.floatingActionButtonForeground, light.colorScheme.onPrimary);
  EXPECT_EQ(dark.floatingActionButtonBackground, dark.colorScheme.primaryContainer);
  EXPECT_EQ(dark.floatingActionButtonForeground, dark.colorScheme.onPrimaryContainer);
  EXPECT_EQ(light.dialogBackground, light.colorScheme.surfaceContainer);
  EXPECT_EQ(dark.dialogBackground, dark.colorScheme.surfaceContainer);
  EXPECT_TRUE(dark.isDark());
  EXPECT_FALSE(light.isDark());
}

TEST(ThemeChoiceTest, backgroundGradientTiltsWithTheTextDirection) {
  const auto light = keyColorScheme(0xffb8aa2e, Brightness::light);
  const auto dark = keyColorScheme(0xffb8aa2e, Brightness::dark);
  const auto ltr = buildBackgroundGradient(light, false);
  const auto rtl = buildBackgroundGradient(light, true);
  // 0.2617993877991494 is pi / 12, or 15 degrees. Right-to-left text flips the sign and keeps the
  // size.
  EXPECT_DOUBLE_EQ(ltr.rotationRadians, -0.2617993877991494);
  EXPECT_DOUBLE_EQ(rtl.rotationRadians, 0.2617993877991494);
  EXPECT_EQ(ltr.colors, (std::array{light.primary, light.surface, light.secondary}));
  EXPECT_EQ(ltr.stops, (std::array{0.0, 0.32, 1.0}));
  EXPECT_EQ(ltr.opacities, (std::array{0.1, 0.04, 0.02}));
  // The dark theme keeps the first opacity and raises the other two, from 0.04 to 0.06 and from
  // 0.02 to 0.03.
  EXPECT_EQ(buildBackgroundGradient(dark, false).opacities, (std::array{0.1, 0.06, 0.03}));
  // QColor stores its channels as 16-bit integers, so 0.1 does not come back exactly.
  EXPECT_NEAR(ltr.colorAt(0).alphaF(), 0.1, 1e-3);
  // rgb() leaves out the alpha, so this compares the colour alone at the first stop.
  EXPECT_EQ(ltr.colorAt(0).rgb(), QColor::fromRgba(light.primary).rgb());
}

TEST(ThemeChoiceTest, overlayStyleIconsStandOutAgainstTheTheme) {
  const auto plain = systemOverlayStyleOf(Brightness::dark);
  EXPECT_EQ(plain.navigationBarColor, 0x00000000u);
  EXPECT_EQ(plain.navigationBarDividerColor, 0x00000000u);
  // Icons take the opposite of the theme's brightness: light icons on a dark theme.
  EXPECT_EQ(plain.navigationBarIconBrightness, Brightness::light);
  EXPECT_EQ(plain.navigationBarContrastEnforced, false);
  EXPECT_EQ(plain.statusBarContrastEnforced, false);
  // Without the second argument the status bar's colour and brightness stay unset, which is
  // different from setting them to transparent.
  EXPECT_EQ(plain.statusBarColor, std::nullopt);
  EXPECT_EQ(plain.statusBarBrightness, std::nullopt);

  const auto withStatusBar = systemOverlayStyleOf(Brightness::light, true);
  EXPECT_EQ(withStatusBar.navigationBarIconBrightness, Brightness::dark);
  EXPECT_EQ(withStatusBar.statusBarColor, 0x00000000u);
  // The bar's brightness is the theme's own, while its icons take the opposite.
  EXPECT_EQ(withStatusBar.statusBarBrightness, Brightness::light);
  EXPECT_EQ(withStatusBar.statusBarIconBrightness, Brightness::dark);
}
