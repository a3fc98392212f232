#pragma once

#include <QColor>
#include <optional>

#include "ui/theme/ColorScheme.h"
#include "ui/theme/DynamicColors.h"
#include "settings/ThemeMode.h"

namespace calvane {

// The seed of a fresh installation (the first start stores it as the primary colour).
inline constexpr color::Argb defaultSeedColor = 0xffb8aa2e;

// The colour the themes grow from: the chosen primary colour; without one (the user picked the
// system's colour) the primary of the system's light scheme; without system colours the default seed.
color::Argb themeSeed(const std::optional<QColor>& primaryColor,
                      const std::optional<DynamicColors>& dynamicColors);

// The application's scheme for the brightness, from themeSeed().
ColorScheme buildColorScheme(Brightness brightness, const std::optional<QColor>& primaryColor,
                             const std::optional<DynamicColors>& dynamicColors);

// Which of the two themes is shown: the mode's own brightness, or the platform's for "system". The
// start-up's first window-frame brightness is the same choice.
Brightness themeBrightness(ThemeMode mode, Brightness platformBrightness);

}  // namespace calvane
