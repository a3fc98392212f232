/*
 * Shows a topmost popup filled with known solid colours, so that tests have a real window to work
 * on. The constructor passes the colours as the creation parameter, and the window procedure keeps
 * that pointer in the window's user data and reads it on each WM_PAINT. Painting needs messages
 * handled on the creating thread, which the constructor does before it returns.
 */
#include "DesktopWindow.h"

#include "Win32TestSupport.h"

namespace calvane::test {

namespace {

struct Colours {
  COLORREF left, right;
};

LRESULT CALLBACK paintedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE comes before any WM_PAINT, so the pointer is set in time. It still goes on to
  // DefWindowProcW, as answering 0 here would make the creation fail.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const auto* colours = reinterpret_cast<const Colours*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    RECT client;
    GetClientRect(window, &client);
    RECT half = client;
    half.right = client.right / 2;
    HBRUSH brush = CreateSolidBrush(colours->left);
    FillRect(dc, &half, brush);
    DeleteObject(brush);
    // FillRect leaves out the right edge, so the halves meet without a gap: width 121 gives
    // columns 0-59 and 60-120.
    half.left = half.right;
    half.right = client.right;
    brush = CreateSolidBrush(colours->right);
    FillRect(dc, &half, brush);
    DeleteObject(brush);
    RECT strip = client;
    strip.top = client.bottom - kStripRows;
    brush = CreateSolidBrush(kStripColour);
    FillRect(dc, &strip, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

PaintedWindow::PaintedWindow(int x, int y, int width, int height, COLORREF left, COLORREF right)
    : m_left(left), m_right(right) {
  static const ATOM registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = paintedProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"CalvanePaintedWindow";
    return RegisterClassW(&windowClass);
  }();
  (void)registered;
  // Static because the window outlives the constructor and later paints still read through the
  // pointer.
  static Colours colours;  // one painted window at a time
  colours = {left, right};
  m_window = CreateWindowExW(WS_EX_TOPMOST, L"CalvanePaintedWindow", L"painted", WS_POPUP | WS_VISIBLE, x, y,
                             width, height, nullptr, nullptr, GetModuleHandleW(nullptr), &colours);
  if (m_window) {
    SetForegroundWindow(m_window);
    UpdateWindow(m_window);
    pumpMessages(100);
  }
}

void PaintedWindow::destroy() {
  if (m_window) DestroyWindow(m_window);
  m_window = nullptr;
}

}  // namespace calvane::test
