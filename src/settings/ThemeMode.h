#pragma once

#include <QString>
#include <optional>

namespace calvane {

enum class ThemeMode { system, light, dark };

// "system", "light", "dark": the stored form under "theme_mode".
QString themeModeName(ThemeMode mode);
// Exact, case-sensitive match of a name; anything else is nullopt.
std::optional<ThemeMode> themeModeFromName(const QString& name);
// "ThemeMode.dark".
QString toString(ThemeMode mode);

}  // namespace calvane
