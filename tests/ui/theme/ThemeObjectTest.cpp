/*
 * Tests the Theme object that the views read and its change signals. Mode, platform brightness,
 * primary colour, locale and system colours all feed it, through setters, a followed settings
 * notifier or the application's palette. The changed signal must fire when the visible theme
 * differs and stay quiet otherwise, so the tests count signals after each step. The counts add up,
 * so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>

#include "ui/theme/Theme.h"
#include "ui/theme/ThemeChoice.h"
#include "settings/SettingsState.h"
#include "state/Notifier.h"

using namespace calvane;

TEST(ThemeObjectTest, showsTheThemeOfTheModeAndTellsOnlyRealChanges) {
  Theme theme;
  QSignalSpy changed(&theme, &Theme::changed);
  const auto light = buildColorScheme(Brightness::light, std::nullopt, std::nullopt);
  const auto dark = buildColorScheme(Brightness::dark, std::nullopt, std::nullopt);
  // A new Theme shows the light default theme before any setter is called.
  EXPECT_FALSE(theme.dark());
  EXPECT_EQ(theme.primary(), QColor::fromRgba(light.primary));
  EXPECT_EQ(theme.surfaceContainerHighest(), QColor::fromRgba(light.surfaceContainerHighest));

  // System mode on a light platform already shows the light theme.
  theme.setThemeMode(ThemeMode::light);
  EXPECT_EQ(changed.count(), 0);

  // The value is kept although it has no effect yet: switching to system mode below turns the
  // theme dark without setting it again.
  theme.setPlatformBrightness(Brightness::dark);  // light mode: nothing visible changes
  EXPECT_EQ(changed.count(), 0);
  theme.setThemeMode(ThemeMode::system);  // now the platform's dark shows
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(theme.dark());
  EXPECT_EQ(theme.primary(), QColor::fromRgba(dark.primary));
  EXPECT_EQ(theme.elevatedButtonForeground(), QColor(Qt::white));
  EXPECT_EQ(theme.transitionDuration(), 200);

  theme.setPrimaryColor(QColor(Qt::blue));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(theme.primary(), QColor::fromRgba(keyColorScheme(0xff0000ff, Brightness::dark).primary));

  theme.setLocale(AppLocale::ar);  // right-to-left turns the gradient the other way
  EXPECT_EQ(changed.count(), 3);
  // The gradient's pi / 12 in degrees, positive because Arabic runs right to left.
  EXPECT_NEAR(theme.backgroundGradientRotation(), 15.0, 1e-9);
  ASSERT_EQ(theme.backgroundGradientColors().size(), 3);
}

TEST(ThemeObjectTest, followsThemeModeAndPrimaryColourOfTheSettings) {
  // Declared before the theme, so it is destroyed after it and the theme never follows a notifier
  // that is gone.
  state::Notifier<SettingsState> settings(
      SettingsState{}.withThemeMode(ThemeMode::dark).withPrimaryColor(QColor(Qt::red)));
  Theme theme;
  // The current settings apply at once, without waiting for the first change.
  theme.followSettings(settings);
  EXPECT_TRUE(theme.dark());
  EXPECT_EQ(theme.primary(), QColor::fromRgba(keyColorScheme(0xffff0000, Brightness::dark).primary));

  QSignalSpy changed(&theme, &Theme::changed);
  settings.setState(settings.state().withDeviceName(QStringLiteral("PC")));  // unrelated: no change
  EXPECT_EQ(changed.count(), 0);
  // The user picks the system colour; without system colours the default seed shows.
  settings.setState(settings.state().withPrimaryColor(std::nullopt).withThemeMode(ThemeMode::light));
  // Colour and mode changed in one new state, so there is one signal and not two.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(theme.dark());
  EXPECT_EQ(theme.primary(), QColor::fromRgba(0xff685f12));
  theme.setDynamicColors(DynamicColors{tonalSpotScheme(0xff0078d4, Brightness::light)});
  // The accent passes through two schemes: its light primary is the seed of the scheme whose
  // primary is shown.
  EXPECT_EQ(
      theme.primary(),
      QColor::fromRgba(
          keyColorScheme(tonalSpotScheme(0xff0078d4, Brightness::light).primary, Brightness::light).primary));
}

TEST(ThemeObjectTest, rereadsThePlatformBrightnessWhenThePaletteChanges) {
  // The palette belongs to the whole application, so it is kept here and put back at the end, or
  // later tests in the same process would start out dark.
  const QPalette original = QGuiApplication::palette();
  Theme theme;
  theme.trackPlatformBrightness();
  EXPECT_EQ(theme.platformBrightness(), Brightness::light);
  QSignalSpy switched(&theme, &Theme::platformBrightnessChanged);
  QPalette dark = original;
  // A window colour this dark is what makes the platform count as dark.
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  QGuiApplication::setPalette(dark);
  // No event loop runs in between, so the update has to arrive within setPalette.
  EXPECT_EQ(theme.platformBrightness(), Brightness::dark);
  EXPECT_TRUE(theme.dark());  // system mode follows
  // Counted before the palette goes back, since that switches the brightness a second time.
  EXPECT_EQ(switched.count(), 1);
  QGuiApplication::setPalette(original);
  EXPECT_EQ(theme.platformBrightness(), Brightness::light);
}
