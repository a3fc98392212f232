#pragma once

// Xlib's own headers stay inside X11Capture.cpp: their macros (None, Bool, Status, ...) clash with Qt.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

namespace calvane::x11 {

// Whether this process's Qt application talks to an X server (the xcb platform with a display).
bool hasDisplay();
// The name of that display as Xlib opened it (":0", "host:1.0"), for a connection of one's own to it.
QByteArray displayName();

// Whether the window is the topmost of the window manager's client windows
// (_NET_CLIENT_LIST_STACKING); nothing without a display or a window manager that keeps the list.
std::optional<bool> isTopWindow(unsigned long window);

// The window that the window manager marks active (_NET_ACTIVE_WINDOW on the root window).
struct ActiveWindow {
  unsigned long id = 0;
  // Its frame (the window grown by _NET_FRAME_EXTENTS), clipped to the root window, in root pixels.
  QRect frame;
  // Where `frame` starts, relative to the window's own top-left corner.
  QPoint frameOffset;
};
// The window marked active, when it can be captured (mapped, on the screen). Otherwise (no window is
// marked, or the marked one is our own window hidden for a local capture) the topmost capturable
// client window: the one that was active before. Nothing when no such window exists.
std::optional<ActiveWindow> activeWindow();

// The choice activeWindow() makes, apart from X: the marked window when `capturable`, else the topmost
// capturable window of the stacking order (bottom to top, as _NET_CLIENT_LIST_STACKING lists it).
std::optional<unsigned long> chooseCaptureWindow(std::optional<unsigned long> active,
                                                 const std::vector<unsigned long>& stackingBottomToTop,
                                                 const std::function<bool(unsigned long)>& capturable);

// The mouse cursor as the X server draws it (XFixes), with its top-left corner in root pixels.
struct CursorImage {
  QImage image;  // premultiplied ARGB
  QPoint topLeft;
};
// Nothing when the server lacks XFixes or the pointer is on another X screen.
std::optional<CursorImage> cursorImage();

}  // namespace calvane::x11
