// Our colour model against the reference tables in tests/fixtures/color-scheme/ (made by
// scripts/generate-color-fixtures). Colours must match to the bit.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "ui/theme/ColorScheme.h"
#include "ui/theme/Hct.h"
#include "ui/theme/TonalPalette.h"

using namespace calvane;
using namespace calvane::color;

namespace {

// A file that won't open records a test failure yet still returns: reading the closed file gives
// no bytes, and parsing those gives an empty object. Callers therefore see empty arrays and
// objects, not an exception, and the size checks after a load are what stop a test from looping
// over nothing.
QJsonObject loadFixture(const char* name) {
  // Straight from the source tree: the fixture folder's environment variable does not reach these tests.
  QFile file(QStringLiteral(CALVANE_SOURCE_DIR "/tests/fixtures/color-scheme/%1").arg(QLatin1String(name)));
  // ADD_FAILURE is used because the fatal FAIL and ASSERT macros return without a value and so
  // can't stand in a function that returns one.
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << name;
  return QJsonDocument::fromJson(file.readAll()).object();
}

// The text is read in base 16, alpha first: "ff808080" becomes 0xff808080. A missing value or text
// that is not a number gives 0, that is transparent black, with no error of its own.
Argb argbOf(const QJsonValue& hex) { return Argb(hex.toString().toUInt(nullptr, 16)); }

// Padded with zeros to eight lower-case digits, so the result can be compared as text with the
// fixture: 0x00112233 gives "00112233", not "112233".
QString hexOf(Argb argb) { return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')); }

// Returns a reference into the argument, so the palettes must outlive it. A name not in the list
// falls through to the error palette, so a new palette in the fixture needs its own line here or
// it is compared with the wrong one.
const TonalPalette& paletteNamed(const SchemePalettes& palettes, const QString& name) {
  if (name == QLatin1String("primary")) return palettes.primary;
  if (name == QLatin1String("secondary")) return palettes.secondary;
  if (name == QLatin1String("tertiary")) return palettes.tertiary;
  if (name == QLatin1String("neutral")) return palettes.neutral;
  if (name == QLatin1String("neutralVariant")) return palettes.neutralVariant;
  return palettes.error;
}

}  // namespace

// Each fixture entry is one seed with a variant and a brightness. The palettes are built once per
// entry and checked first, then the scheme made from the same palettes is checked role by role, so
// a wrong palette can be told from a wrong tone.
TEST(ColorSchemeTest, everyRoleOfEverySeedMatchesTheReference) {
  const auto fixture = loadFixture("schemes.json");
  const auto schemes = fixture.value(QLatin1String("schemes")).toArray();
  // Fatal on purpose: with an empty or shortened fixture the loop below would have little or
  // nothing to compare.
  ASSERT_EQ(schemes.size(), 44);
  int compared = 0;
  for (const auto& value : schemes) {
    const auto entry = value.toObject();
    const Argb seed = argbOf(entry.value(QLatin1String("seed")));
    const auto variant = entry.value(QLatin1String("variant")).toString();
    // Just the text "dark" selects dark, any other text counts as light. The variant below works
    // the same way: "keyColors" is matched and the rest falls to the tonal spot palettes.
    const auto brightness = entry.value(QLatin1String("brightness")).toString() == QLatin1String("dark")
                                ? Brightness::dark
                                : Brightness::light;
    const SchemePalettes palettes =
        variant == QLatin1String("keyColors") ? keyColorPalettes(seed) : tonalSpotPalettes(seed);
    const ColorScheme ours = colorSchemeFromPalettes(palettes, brightness);
    const QString where = QStringLiteral("%1 %2 %3").arg(hexOf(seed), variant, brightnessName(brightness));
    ASSERT_EQ(ours.brightness, brightness);

    const auto expectedPalettes = entry.value(QLatin1String("palettes")).toObject();
    // The fixture's keys drive this loop, so a palette is compared when the fixture lists it.
    for (auto it = expectedPalettes.begin(); it != expectedPalettes.end(); ++it) {
      const auto& palette = paletteNamed(palettes, it.key());
      const auto expected = it.value().toObject();
      // The hue may differ by rounding in the last digits, but the chroma has to be the identical
      // double.
      EXPECT_NEAR(palette.hue(), expected.value(QLatin1String("hue")).toDouble(), 1e-9)
          << qPrintable(where + " " + it.key());
      EXPECT_EQ(palette.chroma(), expected.value(QLatin1String("chroma")).toDouble())
          << qPrintable(where + " " + it.key());
    }

    const auto roles = entry.value(QLatin1String("roles")).toObject();
    // Equal counts, together with the lookup by name below, catch a role that exists on one side
    // only.
    ASSERT_EQ(roles.size(), qsizetype(colorSchemeRoles().size())) << qPrintable(where);
    for (const auto& role : colorSchemeRoles()) {
      // A role missing from the fixture gives an empty string, which can't equal eight hex digits,
      // so it fails under its name.
      const QString expected = roles.value(QLatin1String(role.name)).toString();
      // role.field is a pointer to a member of ColorScheme, which lets one table reach every role.
      // Comparing text makes a failure print both colours in hex.
      EXPECT_EQ(hexOf(ours.*role.field), expected) << qPrintable(where + " " + QLatin1String(role.name));
      ++compared;
    }
  }
  // 44 entries times 49 roles is 2156 comparisons. Adding or removing a role or a fixture entry
  // means changing these numbers too.
  EXPECT_EQ(compared, 44 * 49);
}

// Checks the role table itself, without any colour: the tones it names for light and dark must
// equal the reference's.
TEST(ColorSchemeTest, rolesTakeTheReferenceStandardTones) {
  const auto tones = loadFixture("schemes.json").value(QLatin1String("tones")).toObject();
  const auto light = tones.value(QLatin1String("light")).toObject();
  const auto dark = tones.value(QLatin1String("dark")).toObject();
  for (const auto& role : colorSchemeRoles()) {
    // The default of -1 makes a role missing from the fixture fail. The usual default of 0 is a
    // real tone, black, and could match by accident.
    EXPECT_EQ(role.lightTone, light.value(QLatin1String(role.name)).toDouble(-1)) << role.name;
    EXPECT_EQ(role.darkTone, dark.value(QLatin1String(role.name)).toDouble(-1)) << role.name;
  }
}

// The four seeds have equal red, green and blue, black and white included, so they have no hue to
// pass on.
TEST(ColorSchemeTest, aGreySeedGivesPureGreysAndTheDefaultSeedItsKnownPrimary) {
  for (const Argb seed : {0xff808080u, 0xff000000u, 0xffffffffu, 0xff3c3c3cu}) {
    const auto scheme = keyColorScheme(seed, Brightness::light);
    for (const auto& role : colorSchemeRoles()) {
      // Secondary and tertiary keep their own chroma; everything from primary and the neutrals is grey.
      const auto palette = role.palette;
      // The error palette is left out as well, since its colours are not expected to turn grey
      // with the seed.
      if (palette == SchemePalette::secondary || palette == SchemePalette::tertiary ||
          palette == SchemePalette::error)
        continue;
      EXPECT_TRUE(isGrey(scheme.*role.field)) << role.name << " " << qPrintable(hexOf(scheme.*role.field));
    }
  }
  // Surfaces never carry the seed's tint.
  const auto tinted = keyColorScheme(0xff0000ff, Brightness::dark);
  // Pure blue is a strongly coloured seed, so a tint leaking into the neutrals would show here.
  EXPECT_TRUE(isGrey(tinted.surface) && isGrey(tinted.outline) && isGrey(tinted.surfaceContainerHighest));
  // One seed gives two primaries: a dark olive for the light theme and a pale yellow for the dark
  // one.
  EXPECT_EQ(keyColorScheme(0xffb8aa2e, Brightness::light).primary, 0xff685f12u);
  EXPECT_EQ(keyColorScheme(0xffb8aa2e, Brightness::dark).primary, 0xffd4c871u);
}

// Builds palettes straight from hue and chroma, with no seed in between, so a mismatch here points
// at the tone solver rather than at the choice of palettes.
TEST(ColorSchemeTest, palettesMatchTheReferenceAcrossTheColourWheel) {
  const auto palettes = loadFixture("palettes.json").value(QLatin1String("palettes")).toArray();
  ASSERT_EQ(palettes.size(), 120);
  int compared = 0;
  for (const auto& value : palettes) {
    const auto entry = value.toObject();
    const TonalPalette palette(entry.value(QLatin1String("hue")).toDouble(),
                               entry.value(QLatin1String("chroma")).toDouble());
    const auto tones = entry.value(QLatin1String("tones")).toObject();
    for (auto it = tones.begin(); it != tones.end(); ++it) {
      // JSON object keys are text, so the tone has to be parsed from the key before it can be
      // asked for.
      EXPECT_EQ(hexOf(palette.tone(it.key().toDouble())), it.value().toString())
          << "hue " << palette.hue() << " chroma " << palette.chroma() << " tone " << qPrintable(it.key());
      ++compared;
    }
  }
  // With 120 palettes this asks for more than 25 tones each on average, which guards against a
  // fixture whose tone objects came out empty.
  EXPECT_GT(compared, 3000);
}

// Goes the other way from the palette test, from a colour to hue, chroma and tone, then checks the
// constants of the standard viewing conditions.
TEST(ColorSchemeTest, forwardModelAndViewingConditionsMatchTheReference) {
  const auto fixture = loadFixture("palettes.json");
  for (const auto& value : fixture.value(QLatin1String("hct")).toArray()) {
    const auto entry = value.toObject();
    const auto hct = Hct::fromArgb(argbOf(entry.value(QLatin1String("argb"))));
    const auto name = entry.value(QLatin1String("argb")).toString().toStdString();
    EXPECT_NEAR(hct.hue(), entry.value(QLatin1String("hue")).toDouble(), 1e-9) << name;
    EXPECT_NEAR(hct.chroma(), entry.value(QLatin1String("chroma")).toDouble(), 1e-9) << name;
    EXPECT_NEAR(hct.tone(), entry.value(QLatin1String("tone")).toDouble(), 1e-9) << name;
  }
  const auto expected = fixture.value(QLatin1String("viewingConditions")).toObject();
  const auto& vc = ViewingConditions::standard();
  const std::pair<const char*, double> values[] = {{"n", vc.n},     {"aw", vc.aw},         {"nbb", vc.nbb},
                                                   {"ncb", vc.ncb}, {"c", vc.c},           {"nc", vc.nc},
                                                   {"fl", vc.fl},   {"flRoot", vc.flRoot}, {"z", vc.z}};
  // The constants get a tighter tolerance than the hue, chroma and tone above, 1e-12 against 1e-9.
  for (const auto& [name, ours] : values)
    EXPECT_NEAR(ours, expected.value(QLatin1String(name)).toDouble(), 1e-12) << name;
  const auto rgbD = expected.value(QLatin1String("rgbD")).toArray();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(vc.rgbD[i], rgbD[i].toDouble(), 1e-12);
}

// Away from the reference's seeds: whatever the hue, text roles stand out from the fill they sit on.
TEST(ColorSchemeTest, textRolesKeepTheirContrastForEveryHue) {
  // Pointers to members let the same pairs be read from every scheme the loops build.
  struct Pair {
    const char* name;
    Argb ColorScheme::*text;
    Argb ColorScheme::*fill;
  };
  const Pair pairs[] = {
      {"onPrimary", &ColorScheme::onPrimary, &ColorScheme::primary},
      {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, &ColorScheme::primaryContainer},
      {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, &ColorScheme::secondaryContainer},
      {"onTertiary", &ColorScheme::onTertiary, &ColorScheme::tertiary},
      {"onError", &ColorScheme::onError, &ColorScheme::error},
      {"onSurface", &ColorScheme::onSurface, &ColorScheme::surface},
      {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceContainerHighest},
      {"onInverseSurface", &ColorScheme::onInverseSurface, &ColorScheme::inverseSurface}};
  // 72 hues, two brightnesses and eight pairs make 1152 ratios.
  for (int hue = 0; hue < 360; hue += 5) {
    const Argb seed = Hct::from(hue, 60, 50).toArgb();
    for (const auto brightness : {Brightness::light, Brightness::dark}) {
      const auto scheme = keyColorScheme(seed, brightness);
      for (const auto& pair : pairs) {
        // The tones are measured from the finished colours, not taken from the role table, so
        // rounding to whole channel values is part of what is tested.
        const double ratio =
            contrastRatioOfTones(lstarFromArgb(scheme.*pair.text), lstarFromArgb(scheme.*pair.fill));
        EXPECT_GE(ratio, 4.5) << pair.name << " hue " << hue << " " << qPrintable(brightnessName(brightness));
      }
    }
  }
}

// Tones above ~98.8 lie in the sliver of the gamut just below white, where a requested hue may not
// exist at all and the reference's answers are off-hue; there we only promise the tone.
TEST(ColorSchemeTest, solvedColoursKeepTheirToneEverywhere) {
  // 36 hues, four chromas and ten tones make 1440 solved colours, close to black and close to
  // white included.
  for (int hue = 0; hue < 360; hue += 10) {
    for (const double chroma : {0.5, 8.0, 48.0, 150.0}) {
      for (const double tone : {0.5, 3.0, 25.0, 50.0, 75.0, 97.0, 98.5, 99.0, 99.5, 99.9}) {
        const auto hct = Hct::from(hue, chroma, tone);
        EXPECT_NEAR(hct.tone(), tone, 0.5) << hue << " " << chroma << " " << tone;
        // Just an upper bound: a chroma of 150 can't be reached at many of these tones, so falling
        // short is expected, while exceeding the request by more than 3 is not.
        EXPECT_LE(hct.chroma(), chroma + 3.0) << hue << " " << chroma << " " << tone;
      }
    }
  }
}
