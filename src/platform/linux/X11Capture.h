#pragma once

// Xlib's own headers stay inside X11Capture.cpp: their macros (None, Bool, Status, ...) clash with Qt.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <optional>

namespace calvane::x11 {

// Whether this process's Qt application talks to an X server (the xcb platform with a display).
bool hasDisplay();
// The name of that display as Xlib opened it (":0", "host:1.0"), for a connection of one's own to it.
QByteArray displayName();

// The window that the window manager marks active (_NET_ACTIVE_WINDOW on the root window).
struct ActiveWindow {
  unsigned long id = 0;
  // Its frame (the window grown by _NET_FRAME_EXTENTS), clipped to the root window, in root pixels.
  QRect frame;
  // Where `frame` starts, relative to the window's own top-left corner.
  QPoint frameOffset;
};
// Nothing when no window is marked active, the window is gone or unmapped, or it lies off the screen.
std::optional<ActiveWindow> activeWindow();

// The mouse cursor as the X server draws it (XFixes), with its top-left corner in root pixels.
struct CursorImage {
  QImage image;  // premultiplied ARGB
  QPoint topLeft;
};
// Nothing when the server lacks XFixes or the pointer is on another X screen.
std::optional<CursorImage> cursorImage();

}  // namespace calvane::x11
