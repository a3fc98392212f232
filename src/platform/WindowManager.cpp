/*
 * Picks the primary display and offers show and hide for the main window, given either the window
 * manager itself or a container that provides it.
 */
#include "platform/WindowManager.h"

namespace calvane {

DisplayInfo primaryDisplay(const QList<DisplayInfo>& displays) {
  // Must precede first(), which is undefined on an empty list.
  if (displays.isEmpty()) throw WindowManagerError("The window manager lists no display");
  for (const DisplayInfo& display : displays)
    if (display.primary) return display;
  return displays.first();
}

void showMainWindow(WindowManager& window) { window.show(); }
void showMainWindow(state::Container& container) { showMainWindow(container.read(windowManagerProvider)); }

void hideMainWindow(WindowManager& window) { window.hide(); }
void hideMainWindow(state::Container& container) { hideMainWindow(container.read(windowManagerProvider)); }

}  // namespace calvane
