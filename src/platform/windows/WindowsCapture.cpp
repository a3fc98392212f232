#include "platform/windows/WindowsCapture.h"

#include <dwmapi.h>
#include <windows.h>

#include <algorithm>

#include "platform/windows/Win32Error.h"

namespace calvane {

namespace {

WindowsCapturePixels failure(std::wstring error) {
  WindowsCapturePixels pixels;
  pixels.error = std::move(error);
  return pixels;
}

// Primary first, then the rest in the order EnumDisplayMonitors gives them.
std::vector<RECT> monitorRects() {
  struct Listing {
    std::vector<RECT> primary;
    std::vector<RECT> others;
  } listing;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        auto* found = reinterpret_cast<Listing*>(data);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(monitor, &info)) {
          (info.dwFlags & MONITORINFOF_PRIMARY ? found->primary : found->others).push_back(info.rcMonitor);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&listing));
  std::vector<RECT> rects = listing.primary;
  rects.insert(rects.end(), listing.others.begin(), listing.others.end());
  return rects;
}

// The cursor as the user sees it, drawn at its place relative to the grabbed area's origin.
void drawCursor(HDC target, const RECT& area) {
  CURSORINFO cursor{};
  cursor.cbSize = sizeof(cursor);
  if (!GetCursorInfo(&cursor) || !(cursor.flags & CURSOR_SHOWING) || !cursor.hCursor) return;
  ICONINFO icon{};
  if (!GetIconInfo(cursor.hCursor, &icon)) return;
  const int x = cursor.ptScreenPos.x - static_cast<int>(icon.xHotspot) - area.left;
  const int y = cursor.ptScreenPos.y - static_cast<int>(icon.yHotspot) - area.top;
  DrawIconEx(target, x, y, cursor.hCursor, 0, 0, 0, nullptr, DI_NORMAL);
  if (icon.hbmMask) DeleteObject(icon.hbmMask);
  if (icon.hbmColor) DeleteObject(icon.hbmColor);
}

// Copies what the screen shows inside `area` (virtual-screen pixels).
WindowsCapturePixels grabArea(const RECT& area, bool includeCursor) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return failure(L"Nothing to capture: the area is empty");

  HDC screen = GetDC(nullptr);
  if (!screen) return failure(win32ErrorText(L"GetDC", GetLastError()));
  HDC memory = CreateCompatibleDC(screen);
  if (!memory) {
    const DWORD code = GetLastError();
    ReleaseDC(nullptr, screen);
    return failure(win32ErrorText(L"CreateCompatibleDC", code));
  }

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    const DWORD code = GetLastError();
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return failure(win32ErrorText(L"CreateDIBSection", code));
  }

  HGDIOBJ previous = SelectObject(memory, bitmap);
  // CAPTUREBLT takes layered (translucent, tool-tip) windows too.
  const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
  const DWORD copyError = copied ? 0 : GetLastError();
  if (copied && includeCursor) drawCursor(memory, area);
  GdiFlush();

  WindowsCapturePixels pixels;
  if (copied) {
    pixels.ok = true;
    pixels.width = width;
    pixels.height = height;
    const auto* begin = static_cast<const std::uint8_t*>(bits);
    pixels.bgra.assign(begin, begin + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // GDI leaves the fourth byte undefined; the picture is opaque.
    for (size_t i = 3; i < pixels.bgra.size(); i += 4) pixels.bgra[i] = 0xFF;
  } else {
    pixels = failure(win32ErrorText(L"BitBlt", copyError));
  }

  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

int windowsMonitorCount() { return static_cast<int>(monitorRects().size()); }

WindowsCapturePixels captureMonitorWin32(int index, bool includeCursor) {
  const std::vector<RECT> monitors = monitorRects();
  if (index < 0 || index >= static_cast<int>(monitors.size())) {
    return failure(L"No monitor " + std::to_wstring(index) + L" (" + std::to_wstring(monitors.size()) +
                   L" available)");
  }
  return grabArea(monitors[static_cast<size_t>(index)], includeCursor);
}

WindowsCapturePixels captureActiveWindowWin32(bool includeCursor) {
  HWND window = GetForegroundWindow();
  if (!window) return failure(L"No active window");
  if (IsIconic(window)) return failure(L"The active window is minimised");
  // The visible frame: GetWindowRect also counts the invisible resize borders of Windows 10 and later.
  RECT frame{};
  if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame))) &&
      !GetWindowRect(window, &frame)) {
    return failure(win32ErrorText(L"GetWindowRect", GetLastError()));
  }
  RECT desktop{};
  desktop.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  desktop.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  desktop.right = desktop.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  desktop.bottom = desktop.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  RECT visible{};
  if (!IntersectRect(&visible, &frame, &desktop)) return failure(L"The active window is off the screen");
  return grabArea(visible, includeCursor);
}

}  // namespace calvane
