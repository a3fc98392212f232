// Every text drawn on a filled control of the theme must read: 4.5:1 against its fill, in both
// brightnesses and whatever seed the user picks (the fill's tone is fixed, its hue and chroma are not).
#include <gtest/gtest.h>

#include <QColor>

#include "common/Platform.h"
#include "i18n/AppLocale.h"
#include "ui/theme/HctColorMath.h"
#include "ui/theme/ThemeData.h"

using namespace calvane;

namespace {

struct Pair {
  const char* name;
  color::Argb ThemeData::*background = nullptr;
  color::Argb ThemeData::*foreground = nullptr;
  color::Argb ColorScheme::*schemeBackground = nullptr;
  color::Argb ColorScheme::*schemeForeground = nullptr;
};

// The text-on-fill pairs the views draw: filled and tonal buttons, the floating button, cards,
// dialogs and sheets, the notices (message and action) and the pairing page's two answers.
const Pair kPairs[] = {
    {"primary / on-primary", nullptr, nullptr, &ColorScheme::primary, &ColorScheme::onPrimary},
    {"primary container / on", nullptr, nullptr, &ColorScheme::primaryContainer,
     &ColorScheme::onPrimaryContainer},
    {"secondary container / on", nullptr, nullptr, &ColorScheme::secondaryContainer,
     &ColorScheme::onSecondaryContainer},
    {"error / on-error", nullptr, nullptr, &ColorScheme::error, &ColorScheme::onError},
    {"error container / on", nullptr, nullptr, &ColorScheme::errorContainer, &ColorScheme::onErrorContainer},
    {"surface / on-surface", nullptr, nullptr, &ColorScheme::surface, &ColorScheme::onSurface},
    {"dialog / on-surface", nullptr, nullptr, &ColorScheme::surfaceContainer, &ColorScheme::onSurface},
    {"sheet / on-surface-variant", nullptr, nullptr, &ColorScheme::surfaceContainerLow,
     &ColorScheme::onSurfaceVariant},
    {"highest container / on-surface-variant", nullptr, nullptr, &ColorScheme::surfaceContainerHighest,
     &ColorScheme::onSurfaceVariant},
    {"notice / on-inverse-surface", nullptr, nullptr, &ColorScheme::inverseSurface,
     &ColorScheme::onInverseSurface},
    {"notice / its action", nullptr, nullptr, &ColorScheme::inverseSurface, &ColorScheme::inversePrimary},
    {"floating button", &ThemeData::floatingActionButtonBackground,
     &ThemeData::floatingActionButtonForeground},
    {"approve", &ThemeData::approveBackground, &ThemeData::approveForeground},
    {"decline", &ThemeData::declineBackground, &ThemeData::declineForeground},
};

// Seeds across the hue circle, at low and full chroma, very light and very dark, and a pure grey.
const color::Argb kSeeds[] = {0xffb8aa2e, 0xffff0000, 0xffffff00, 0xff00ff00, 0xff00ffff, 0xff0000ff,
                              0xffff00ff, 0xff4caf50, 0xfff44336, 0xff6750a4, 0xff808080, 0xff000000,
                              0xffffffff, 0xfffff8e1, 0xff1a0033, 0xffff9800};

color::Argb pick(const ThemeData& theme, color::Argb ThemeData::*field, color::Argb ColorScheme::*role) {
  return field ? theme.*field : theme.colorScheme.*role;
}

}  // namespace

TEST(ThemeContrastTest, everyTextOnAFillReadsInBothThemesForEverySeed) {
  for (const auto seed : kSeeds) {
    for (const auto brightness : {Brightness::light, Brightness::dark}) {
      const auto theme =
          buildTheme(brightness, QColor::fromRgba(seed), std::nullopt, AppLocale::en, TargetPlatform::linux);
      for (const auto& pair : kPairs) {
        const double ratio = color::contrastRatio(pick(theme, pair.background, pair.schemeBackground),
                                                  pick(theme, pair.foreground, pair.schemeForeground));
        EXPECT_GE(ratio, 4.5) << pair.name << " of seed " << std::hex << seed << " in the "
                              << (brightness == Brightness::dark ? "dark" : "light") << " theme";
      }
      // The image editor is black in both themes: its chosen aspect is drawn in the light primary tone.
      const auto editorChosen =
          brightness == Brightness::dark ? theme.colorScheme.primary : theme.colorScheme.inversePrimary;
      EXPECT_GE(color::contrastRatio(0xff000000, editorChosen), 4.5) << "editor of seed " << std::hex << seed;
      // The dark theme's raised buttons draw white on the low container they stand on.
      if (theme.elevatedButtonForeground) {
        EXPECT_GE(
            color::contrastRatio(theme.colorScheme.surfaceContainerLow, *theme.elevatedButtonForeground),
            4.5);
      }
    }
  }
}

TEST(ThemeContrastTest, theRatioFollowsRelativeLuminance) {
  struct Case {
    color::Argb a, b;
    double ratio;
  };
  const Case cases[] = {{0xff000000, 0xffffffff, 21.0},
                        {0xff777777, 0xff777777, 1.0},
                        // white on a plain mid green: too faint to read
                        {0xff4caf50, 0xffffffff, 2.78}};
  for (const auto& c : cases) {
    EXPECT_NEAR(color::contrastRatio(c.a, c.b), c.ratio, 0.01);
    EXPECT_NEAR(color::contrastRatio(c.b, c.a), c.ratio, 0.01);
  }
}
