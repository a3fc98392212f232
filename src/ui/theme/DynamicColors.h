#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "ui/theme/ColorScheme.h"
#include "state/Container.h"

namespace calvane {

// The system's own colours, read once at start: the light scheme made from them.
struct DynamicColors {
  ColorScheme lightScheme;

  bool operator==(const DynamicColors&) const = default;
};

// Where the system's colours come from. Either read may be absent (nothing to offer) and either may
// throw (the system failed to answer).
struct DynamicColorsSource {
  std::function<std::optional<SchemePalettes>()> corePalette;  // a full palette set (phones)
  std::function<std::optional<color::Argb>()> accentColor;     // one accent colour (Windows)
};

// This platform's source: on Windows the accent colour; on Linux the accent colour that the desktop
// portal offers (DesktopAppearance::system()), where it offers one.
DynamicColorsSource systemDynamicColorsSource();

class DesktopAppearance;
// The desktop portal's accent colour as an opaque colour, when it offers one.
std::optional<color::Argb> accentFrom(const DesktopAppearance& appearance);

// The core palette's light scheme when there is one, else the seed scheme of the accent colour, else
// nothing. Never throws: each step prints one diagnostic line (through `print`, standard output by
// default) and a failing step only lets the next one run.
std::optional<DynamicColors> getDynamicColors(const DynamicColorsSource& source = systemDynamicColorsSource(),
                                              const std::function<void(const QString&)>& print = {});

// Given its value at start-up from getDynamicColors(); reading it earlier fails.
inline const state::Provider<std::optional<DynamicColors>> dynamicColorsProvider =
    state::Provider<std::optional<DynamicColors>>::unset("dynamicColorsProvider",
                                                         QStringLiteral("not initialized"));

}  // namespace calvane
