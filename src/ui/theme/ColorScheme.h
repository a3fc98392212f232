#pragma once

#include <QJsonObject>
#include <QString>
#include <span>

#include "ui/theme/HctColorMath.h"
#include "ui/theme/TonalPalette.h"

namespace calvane {

enum class Brightness { light, dark };

// "light" / "dark": the frame-brightness values and the fixtures' names.
QString brightnessName(Brightness brightness);

// The colours of one Material 3 theme, one ARGB value per role. Screens take their colours from here
// by role, never by value.
struct ColorScheme {
  Brightness brightness = Brightness::light;

  color::Argb primary = 0;
  color::Argb onPrimary = 0;
  color::Argb primaryContainer = 0;
  color::Argb onPrimaryContainer = 0;
  color::Argb primaryFixed = 0;
  color::Argb primaryFixedDim = 0;
  color::Argb onPrimaryFixed = 0;
  color::Argb onPrimaryFixedVariant = 0;
  color::Argb inversePrimary = 0;
  color::Argb surfaceTint = 0;

  color::Argb secondary = 0;
  color::Argb onSecondary = 0;
  color::Argb secondaryContainer = 0;
  color::Argb onSecondaryContainer = 0;
  color::Argb secondaryFixed = 0;
  color::Argb secondaryFixedDim = 0;
  color::Argb onSecondaryFixed = 0;
  color::Argb onSecondaryFixedVariant = 0;

  color::Argb tertiary = 0;
  color::Argb onTertiary = 0;
  color::Argb tertiaryContainer = 0;
  color::Argb onTertiaryContainer = 0;
  color::Argb tertiaryFixed = 0;
  color::Argb tertiaryFixedDim = 0;
  color::Argb onTertiaryFixed = 0;
  color::Argb onTertiaryFixedVariant = 0;

  color::Argb error = 0;
  color::Argb onError = 0;
  color::Argb errorContainer = 0;
  color::Argb onErrorContainer = 0;

  color::Argb surface = 0;
  color::Argb onSurface = 0;
  color::Argb surfaceDim = 0;
  color::Argb surfaceBright = 0;
  color::Argb surfaceContainerLowest = 0;
  color::Argb surfaceContainerLow = 0;
  color::Argb surfaceContainer = 0;
  color::Argb surfaceContainerHigh = 0;
  color::Argb surfaceContainerHighest = 0;
  color::Argb surfaceVariant = 0;
  color::Argb onSurfaceVariant = 0;
  color::Argb background = 0;
  color::Argb onBackground = 0;
  color::Argb inverseSurface = 0;
  color::Argb onInverseSurface = 0;
  color::Argb outline = 0;
  color::Argb outlineVariant = 0;
  color::Argb shadow = 0;
  color::Argb scrim = 0;

  bool operator==(const ColorScheme&) const = default;

  // {"brightness": "light", "primary": "ff685f12", ...}: every role as eight lower-case hex digits.
  QJsonObject toJson() const;
};

// The six palettes a scheme takes its roles from.
struct SchemePalettes {
  color::TonalPalette primary;
  color::TonalPalette secondary;
  color::TonalPalette tertiary;
  color::TonalPalette neutral;
  color::TonalPalette neutralVariant;
  color::TonalPalette error;

  bool operator==(const SchemePalettes&) const = default;
};

enum class SchemePalette { primary, secondary, tertiary, neutral, neutralVariant, error };

// One role: its name, its field, its palette and its Material 3 standard tone in each brightness.
struct ColorSchemeRole {
  const char* name;
  color::Argb ColorScheme::*field;
  SchemePalette palette;
  double lightTone;
  double darkTone;
};

// Every role in the order of ColorScheme's fields.
std::span<const ColorSchemeRole> colorSchemeRoles();

// Each role takes its palette's standard tone for the brightness.
ColorScheme colorSchemeFromPalettes(const SchemePalettes& palettes, Brightness brightness);

// The application's palettes: primary the seed's hue at chroma 36 (0 for a pure grey seed), secondary
// the same hue at 16, tertiary the hue turned by 60° at 24, neutral and neutral variant without chroma
// (their key colour is white, so surfaces and outlines are pure greys), error hue 25 at chroma 84.
SchemePalettes keyColorPalettes(color::Argb seed);
ColorScheme keyColorScheme(color::Argb seed, Brightness brightness);

// Material 3's standard seed scheme (tonal spot): as above, but the neutrals keep a trace of the seed's
// hue (chroma 6 and 8) and a grey seed's primary keeps chroma 36. This is the scheme the platform's
// own seed-based colours come from.
SchemePalettes tonalSpotPalettes(color::Argb seed);
ColorScheme tonalSpotScheme(color::Argb seed, Brightness brightness);

}  // namespace calvane
