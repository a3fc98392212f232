/*
 * Turns a seed colour, or a ready set of palettes, into a complete ColorScheme. The kRoles table
 * drives it: each row ties a role's name to its field, its palette and one tone per brightness,
 * and both the scheme filling and the JSON output loop over those rows. A seed is first reduced to
 * its hue, the hue becomes six palettes, and colorSchemeFromPalettes picks one tone from a palette
 * for each role. The two seed variants differ just in the palettes they build. Nothing here
 * changes after initialisation, so the results depend on the arguments alone.
 */
#include "ui/theme/ColorScheme.h"

#include <array>

#include "ui/theme/Hct.h"

namespace calvane {

using color::Argb;
using color::TonalPalette;

// This text is also what toJson stores under its "brightness" key, so changing it changes the
// JSON.
QString brightnessName(Brightness brightness) {
  return brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

namespace {

using P = SchemePalette;
using S = ColorScheme;

// Material 3's standard tones (light, dark). The pairs a text sits on are at least 4.5:1 apart in
// contrast in both brightnesses; containers and fixed colours keep the same tone steps.
constexpr std::array kRoles{
    ColorSchemeRole{"primary", &S::primary, P::primary, 40, 80},
    ColorSchemeRole{"onPrimary", &S::onPrimary, P::primary, 100, 20},
    ColorSchemeRole{"primaryContainer", &S::primaryContainer, P::primary, 90, 30},
    ColorSchemeRole{"onPrimaryContainer", &S::onPrimaryContainer, P::primary, 30, 90},
    ColorSchemeRole{"primaryFixed", &S::primaryFixed, P::primary, 90, 90},
    ColorSchemeRole{"primaryFixedDim", &S::primaryFixedDim, P::primary, 80, 80},
    ColorSchemeRole{"onPrimaryFixed", &S::onPrimaryFixed, P::primary, 10, 10},
    ColorSchemeRole{"onPrimaryFixedVariant", &S::onPrimaryFixedVariant, P::primary, 30, 30},
    ColorSchemeRole{"inversePrimary", &S::inversePrimary, P::primary, 80, 40},
    ColorSchemeRole{"surfaceTint", &S::surfaceTint, P::primary, 40, 80},

    ColorSchemeRole{"secondary", &S::secondary, P::secondary, 40, 80},
    ColorSchemeRole{"onSecondary", &S::onSecondary, P::secondary, 100, 20},
    ColorSchemeRole{"secondaryContainer", &S::secondaryContainer, P::secondary, 90, 30},
    ColorSchemeRole{"onSecondaryContainer", &S::onSecondaryContainer, P::secondary, 30, 90},
    ColorSchemeRole{"secondaryFixed", &S::secondaryFixed, P::secondary, 90, 90},
    ColorSchemeRole{"secondaryFixedDim", &S::secondaryFixedDim, P::secondary, 80, 80},
    ColorSchemeRole{"onSecondaryFixed", &S::onSecondaryFixed, P::secondary, 10, 10},
    ColorSchemeRole{"onSecondaryFixedVariant", &S::onSecondaryFixedVariant, P::secondary, 30, 30},

    ColorSchemeRole{"tertiary", &S::tertiary, P::tertiary, 40, 80},
    ColorSchemeRole{"onTertiary", &S::onTertiary, P::tertiary, 100, 20},
    ColorSchemeRole{"tertiaryContainer", &S::tertiaryContainer, P::tertiary, 90, 30},
    ColorSchemeRole{"onTertiaryContainer", &S::onTertiaryContainer, P::tertiary, 30, 90},
    ColorSchemeRole{"tertiaryFixed", &S::tertiaryFixed, P::tertiary, 90, 90},
    ColorSchemeRole{"tertiaryFixedDim", &S::tertiaryFixedDim, P::tertiary, 80, 80},
    ColorSchemeRole{"onTertiaryFixed", &S::onTertiaryFixed, P::tertiary, 10, 10},
    ColorSchemeRole{"onTertiaryFixedVariant", &S::onTertiaryFixedVariant, P::tertiary, 30, 30},

    ColorSchemeRole{"error", &S::error, P::error, 40, 80},
    ColorSchemeRole{"onError", &S::onError, P::error, 100, 20},
    ColorSchemeRole{"errorContainer", &S::errorContainer, P::error, 90, 30},
    ColorSchemeRole{"onErrorContainer", &S::onErrorContainer, P::error, 30, 90},

    ColorSchemeRole{"surface", &S::surface, P::neutral, 98, 6},
    ColorSchemeRole{"onSurface", &S::onSurface, P::neutral, 10, 90},
    ColorSchemeRole{"surfaceDim", &S::surfaceDim, P::neutral, 87, 6},
    ColorSchemeRole{"surfaceBright", &S::surfaceBright, P::neutral, 98, 24},
    ColorSchemeRole{"surfaceContainerLowest", &S::surfaceContainerLowest, P::neutral, 100, 4},
    ColorSchemeRole{"surfaceContainerLow", &S::surfaceContainerLow, P::neutral, 96, 10},
    ColorSchemeRole{"surfaceContainer", &S::surfaceContainer, P::neutral, 94, 12},
    ColorSchemeRole{"surfaceContainerHigh", &S::surfaceContainerHigh, P::neutral, 92, 17},
    ColorSchemeRole{"surfaceContainerHighest", &S::surfaceContainerHighest, P::neutral, 90, 22},
    ColorSchemeRole{"surfaceVariant", &S::surfaceVariant, P::neutralVariant, 90, 30},
    ColorSchemeRole{"onSurfaceVariant", &S::onSurfaceVariant, P::neutralVariant, 30, 80},
    ColorSchemeRole{"background", &S::background, P::neutral, 98, 6},
    ColorSchemeRole{"onBackground", &S::onBackground, P::neutral, 10, 90},
    ColorSchemeRole{"inverseSurface", &S::inverseSurface, P::neutral, 20, 90},
    ColorSchemeRole{"onInverseSurface", &S::onInverseSurface, P::neutral, 95, 20},
    ColorSchemeRole{"outline", &S::outline, P::neutralVariant, 50, 60},
    ColorSchemeRole{"outlineVariant", &S::outlineVariant, P::neutralVariant, 80, 30},
    ColorSchemeRole{"shadow", &S::shadow, P::neutral, 0, 0},
    ColorSchemeRole{"scrim", &S::scrim, P::neutral, 0, 0},
};

// Returns a reference into the caller's `palettes`, so the result must not outlive that object.
const TonalPalette& paletteOf(const SchemePalettes& palettes, SchemePalette which) {
  switch (which) {
    case P::primary:
      return palettes.primary;
    case P::secondary:
      return palettes.secondary;
    case P::tertiary:
      return palettes.tertiary;
    case P::neutral:
      return palettes.neutral;
    case P::neutralVariant:
      return palettes.neutralVariant;
    // Leaves the switch for the return below, which gives the function a result on every path.
    // There is no default label, so a compiler that checks enum switches can report a new
    // SchemePalette value; without its own case such a value would get the error palette.
    case P::error:
      break;
  }
  return palettes.error;
}

// Shared by both palette makers, so the error roles do not depend on the seed: two schemes of the
// same brightness have the same error colours.
const TonalPalette kErrorPalette{25.0, 84.0};

}  // namespace

// Walks kRoles instead of naming the fields, so a role appears in the JSON once it has a row in
// the table. Role names must be unique and must differ from "brightness", because a second insert
// under the same key replaces the first value.
QJsonObject ColorScheme::toJson() const {
  QJsonObject json{{QStringLiteral("brightness"), brightnessName(brightness)}};
  for (const auto& role : kRoles) {
    // Width 8, base 16 and the '0' fill keep leading zeros: 0xff685f12 gives "ff685f12", and a
    // field still at 0 gives "00000000" instead of "0".
    json.insert(QLatin1String(role.name),
                QStringLiteral("%1").arg(this->*role.field, 8, 16, QLatin1Char('0')));
  }
  return json;
}

// The span views the static table without copying it, so it stays valid for the whole run of the
// program.
std::span<const ColorSchemeRole> colorSchemeRoles() { return kRoles; }

// Fills the scheme row by row. For example, primary is the primary palette at tone 40 in light and
// 80 in dark, while onPrimary takes tones 100 and 20 of the same palette. A field of ColorScheme
// that has no row in kRoles would keep its initial 0, which is fully transparent black, so a new
// field needs a new row.
ColorScheme colorSchemeFromPalettes(const SchemePalettes& palettes, Brightness brightness) {
  ColorScheme scheme;
  scheme.brightness = brightness;
  for (const auto& role : kRoles) {
    // Member access binds tighter than the pointer-to-member operator, so this reads as
    // scheme.*(role.field): the row selects the field that is written.
    scheme.*role.field = paletteOf(palettes, role.palette)
                             .tone(brightness == Brightness::dark ? role.darkTone : role.lightTone);
  }
  return scheme;
}

// Keeps just the hue of the seed, plus whether it is grey; its own chroma and tone are dropped.
// Two non-grey seeds of equal hue therefore give equal palettes, however pale or dark they are.
SchemePalettes keyColorPalettes(Argb seed) {
  const double hue = color::Hct::fromArgb(seed).hue();
  // White is the key of both neutrals; its chroma is taken as none, so its hue never shows.
  const double neutralHue = color::Hct::fromArgb(0xffffffff).hue();
  // The tertiary hue may pass the full circle and is wrapped: a seed hue of 330 gives 390, which
  // becomes 30. Designated initialisers have to stay in the declaration order of SchemePalettes.
  // The grey test affects the primary palette alone; secondary and tertiary keep chroma 16 and 24.
  return SchemePalettes{
      .primary = {hue, color::isGrey(seed) ? 0.0 : 36.0},
      .secondary = {hue, 16.0},
      .tertiary = {color::sanitizeDegrees(hue + 60.0), 24.0},
      .neutral = {neutralHue, 0.0},
      .neutralVariant = {neutralHue, 0.0},
      .error = kErrorPalette,
  };
}

// The palettes do not depend on the brightness, so the light and dark schemes of one seed share
// them and differ only in the tones taken.
ColorScheme keyColorScheme(Argb seed, Brightness brightness) {
  return colorSchemeFromPalettes(keyColorPalettes(seed), brightness);
}

// Unlike keyColorPalettes, this has no grey test, and the neutrals take the seed's hue, so
// surfaces and outlines shift slightly when the seed changes.
SchemePalettes tonalSpotPalettes(Argb seed) {
  const double hue = color::Hct::fromArgb(seed).hue();
  return SchemePalettes{
      .primary = {hue, 36.0},
      .secondary = {hue, 16.0},
      .tertiary = {color::sanitizeDegrees(hue + 60.0), 24.0},
      .neutral = {hue, 6.0},
      .neutralVariant = {hue, 8.0},
      .error = kErrorPalette,
  };
}

// getDynamicColors uses this variant for a system accent colour.
ColorScheme tonalSpotScheme(Argb seed, Brightness brightness) {
  return colorSchemeFromPalettes(tonalSpotPalettes(seed), brightness);
}

}  // namespace calvane
