#pragma once

#include <QPointer>
#include <QWindow>
#include <functional>

#include "common/Platform.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/ThemeData.h"
#include "settings/ThemeMode.h"

namespace calvane {

class DesktopAppearance;

// The platform's own light or dark mode. Windows: the apps' mode of the personalisation settings.
// Linux: the desktop portal's colour scheme when it states one (DesktopAppearance::system()).
// Otherwise (Qt 6.4 has no colour-scheme query) the brightness of the platform palette's window colour.
Brightness platformBrightness();
// The same with the desktop's preference read from `appearance` (none: the palette decides).
Brightness platformBrightness(const DesktopAppearance* appearance);

// Draws the window's title bar light or dark. Windows only (through the window manager); a no-op on
// other platforms, whose frames follow the desktop's theme. Throws std::runtime_error on failure.
void setWindowFrameBrightness(QWindow* window, Brightness brightness);

// What the brightness operations act on; tests replace each part.
struct BrightnessSeams {
  std::function<void(const SystemUiOverlayStyle&)> applySystemUiStyle;  // the phones' system bars
  std::function<void(Brightness)> setFrameBrightness;                   // the main window's frame; may throw
  std::function<Brightness()> platformBrightness;
};

// The system's seams for one main window: no system bars on the desktop, the frame of `window`
// (nothing once the window is gone), platformBrightness().
BrightnessSeams systemBrightnessSeams(QPointer<QWindow> window);

// The system-bar style that follows a brightness on a platform.
SystemUiOverlayStyle systemUiStyleForBrightness(Brightness brightness,
                                                TargetPlatform platform = currentPlatform());

// Applies the system-bar style for `brightness` and, on the desktop, the window frame's brightness.
// A failure reaches the caller.
void applyBrightness(Brightness brightness, const BrightnessSeams& seams,
                     TargetPlatform platform = currentPlatform());

// Sets the window frame to the platform's current brightness. A failure reaches the caller.
void updateWindowBrightness(const BrightnessSeams& seams);

// The window watcher's reaction to the platform switching between light and dark: on the desktop and
// with the theme mode "system" only, the frame follows at once. A failure is logged as a warning
// "Failed to update window brightness" on the "WindowWatcher" logger.
void didChangePlatformBrightness(ThemeMode mode, const BrightnessSeams& seams,
                                 TargetPlatform platform = currentPlatform());

}  // namespace calvane
