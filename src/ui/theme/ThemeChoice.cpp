/*
 * Settles the seed colour and the brightness of the themes from the user's settings, with the
 * platform's values as fallback. Light and dark share one seed; the brightness only enters when
 * the scheme is built from it.
 */
#include "ui/theme/ThemeChoice.h"

namespace calvane {

color::Argb themeSeed(const std::optional<QColor>& primaryColor,
                      const std::optional<DynamicColors>& dynamicColors) {
  // Only the colour counts: the stored value is a 32-bit ARGB number, so alpha is dropped.
  if (primaryColor) return 0xff000000u | (primaryColor->rgba() & 0x00ffffffu);
  // The light scheme's primary serves the dark theme too, so both themes grow from the same
  // colour.
  if (dynamicColors) return dynamicColors->lightScheme.primary;
  return defaultSeedColor;
}

ColorScheme buildColorScheme(Brightness brightness, const std::optional<QColor>& primaryColor,
                             const std::optional<DynamicColors>& dynamicColors) {
  return keyColorScheme(themeSeed(primaryColor, dynamicColors), brightness);
}

Brightness themeBrightness(ThemeMode mode, Brightness platformBrightness) {
  switch (mode) {
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::system:
      break;
  }
  return platformBrightness;
}

}  // namespace calvane
