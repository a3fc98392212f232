#include "platform/windows/WindowFrameWin32.h"

#include <windows.h>
#include <dwmapi.h>

namespace calvane {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE, and the number early Windows 10 builds used for it.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kEarlyDarkModeAttribute = 19;
}  // namespace

bool setWindowFrameDarkWin32(void* windowHandle, bool dark) {
  const HWND window = static_cast<HWND>(windowHandle);
  if (!window || !IsWindow(window)) return false;
  const BOOL value = dark ? TRUE : FALSE;
  if (SUCCEEDED(DwmSetWindowAttribute(window, kDarkModeAttribute, &value, sizeof(value)))) return true;
  return SUCCEEDED(DwmSetWindowAttribute(window, kEarlyDarkModeAttribute, &value, sizeof(value)));
}

}  // namespace calvane
