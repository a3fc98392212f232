/*
 * Converts theme modes to names and back; themeModeName holds the only spellings, and the other
 * two functions build on it.
 */
#include "settings/ThemeMode.h"

namespace calvane {

QString themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return QStringLiteral("light");
    case ThemeMode::dark:
      return QStringLiteral("dark");
    case ThemeMode::system:
      break;
  }
  return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(const QString& name) {
  // A mode missing from this list would never be found by its name.
  for (auto mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
    if (themeModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

QString toString(ThemeMode mode) { return QStringLiteral("ThemeMode.") + themeModeName(mode); }

}  // namespace calvane
