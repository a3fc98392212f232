#pragma once

#include <windows.h>

namespace calvane::test {

// A top-level window on wine's desktop whose client area is painted in known colours: the left half
// `left`, the right half `right` (COLORREF), and across both the last kStripRows rows kStripColour, so
// a picture turned upside down or mirrored shows.
constexpr int kStripRows = 10;
constexpr COLORREF kStripColour = RGB(30, 180, 60);

class PaintedWindow {
 public:
  PaintedWindow(int x, int y, int width, int height, COLORREF left, COLORREF right);
  // The window stays until the test's process ends: destroying it makes wine's X11 driver wait 2 s
  // for a window manager that is not there. destroy() does it at once where a test needs it gone.
  ~PaintedWindow() = default;
  void destroy();
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;
  HWND handle() const { return m_window; }

 private:
  HWND m_window = nullptr;
  COLORREF m_left, m_right;
};

}  // namespace calvane::test
