/*
 * Tests where the system's colours come from and what is logged on the way. getDynamicColors asks
 * a source for a core palette first and for an accent colour next, and passes its messages to a
 * callback that the tests collect in a list. A source that offers nothing is passed over silently,
 * while one that throws is logged and the next one is tried. The provider of the result has no
 * default and must be overridden when the container is made.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "ui/theme/DynamicColors.h"
#include "state/Container.h"

using namespace calvane;

namespace {

SchemePalettes corePalettes() { return tonalSpotPalettes(0xff6750a4); }

}  // namespace

TEST(ThemeDynamicColorsTest, corePaletteFirstThenAccentThenNothing) {
  using Core = std::function<std::optional<SchemePalettes>()>;
  using Accent = std::function<std::optional<color::Argb>()>;
  // An empty optional means the system offers no such colour, which is not a failure. The throwing
  // variants below stand for a source that exists but can't be read.
  const Core noCore = [] { return std::optional<SchemePalettes>(); };
  const Core core = [] { return std::optional(corePalettes()); };
  const Core coreFails = []() -> std::optional<SchemePalettes> {
    throw std::runtime_error("no palette service");
  };
  const Accent noAccent = [] { return std::optional<color::Argb>(); };
  const Accent accent = [] { return std::optional<color::Argb>(0xff0078d4); };
  const Accent accentFails = []() -> std::optional<color::Argb> {
    throw std::runtime_error("registry closed");
  };

  // Whichever source is used, the result is a light scheme; the two differ in how its palettes are
  // obtained.
  const auto fromCore = DynamicColors{colorSchemeFromPalettes(corePalettes(), Brightness::light)};
  const auto fromAccent = DynamicColors{tonalSpotScheme(0xff0078d4, Brightness::light)};
  struct Case {
    const char* name;
    Core core;
    Accent accent;
    std::optional<DynamicColors> result;
    QStringList lines;
  };
  // The expected lines also show the order: when the core palette wins, no accent line follows,
  // and when it fails, its error comes before the accent's line.
  const Case cases[] = {
      {"core palette wins", core, accent, fromCore, {"[DynamicColor] Core palette detected."}},
      {"accent only", noCore, accent, fromAccent, {"[DynamicColor] Accent color detected."}},
      {"core fails, accent used",
       coreFails,
       accent,
       fromAccent,
       {"[DynamicColor] Failed to obtain core palette: no palette service",
        "[DynamicColor] Accent color detected."}},
      {"both fail",
       coreFails,
       accentFails,
       std::nullopt,
       {"[DynamicColor] Failed to obtain core palette: no palette service",
        "[DynamicColor] Failed to obtain accent color: registry closed"}},
      {"nothing offered", noCore, noAccent, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // A fresh list per case, so the lines of one case can't leak into the next.
    QStringList lines;
    const auto result =
        getDynamicColors(DynamicColorsSource{c.core, c.accent}, [&](const QString& l) { lines << l; });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(ThemeDynamicColorsTest, linuxHasNoSystemColours) {
  QStringList lines;
  EXPECT_EQ(getDynamicColors(systemDynamicColorsSource(), [&](const QString& l) { lines << l; }),
            std::nullopt);
  // Having no system colours is normal on Linux, so nothing is logged about it.
  EXPECT_TRUE(lines.isEmpty());
}

TEST(ThemeDynamicColorsTest, providerMustBeGivenItsValueAtStart) {
  state::Container bare;
  // Written as try and catch because the message is checked too, which EXPECT_THROW can't do.
  try {
    bare.read(dynamicColorsProvider);
    FAIL() << "read without a start-up value";
  } catch (const state::ProviderError& e) {
    EXPECT_STREQ(e.what(), "not initialized");
  }
  // An override with no colours is still a value: reading it succeeds, unlike reading a provider
  // that was never set.
  state::Container started({dynamicColorsProvider.overrideWithValue(std::nullopt)});
  EXPECT_EQ(started.read(dynamicColorsProvider), std::nullopt);
}
