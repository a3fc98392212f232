#pragma once

#include <windows.h>

namespace calvane::test {

// A top-level window on wine's desktop whose client area is painted in two known colours: the left
// half `left`, the right half `right` (COLORREF).
class PaintedWindow {
 public:
  PaintedWindow(int x, int y, int width, int height, COLORREF left, COLORREF right);
  ~PaintedWindow();
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;
  HWND handle() const { return m_window; }

 private:
  HWND m_window = nullptr;
  COLORREF m_left, m_right;
};

}  // namespace calvane::test
