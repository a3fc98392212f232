/*
 * Reads the light or dark preference for apps from the registry and applies a matching frame to a
 * window through the desktop window manager. The two functions share no state: the caller passes
 * the result of one to the other.
 */
#include "platform/windows/ThemeBrightnessWindows.h"

#include <dwmapi.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace calvane::win {

namespace {

// The attribute's id from Windows 10 20H1 on; the builds between 1809 and 20H1 knew it as 19.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;

}  // namespace

std::optional<bool> appsUseDarkTheme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LONG status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // The setting is stored as "light", so 0 means dark and any other number means light.
  return light == 0;
}

void setWindowFrameDark(void* hwnd, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  HWND window = static_cast<HWND>(hwnd);
  HRESULT result = DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof(value));
  // The older id is tried only after the newer one was refused, so the error thrown below is that
  // of the second attempt.
  if (FAILED(result))
    result = DwmSetWindowAttribute(window, kUseImmersiveDarkModeBefore20H1, &value, sizeof(value));
  if (FAILED(result)) {
    char text[80];
    std::snprintf(text, sizeof(text), "DwmSetWindowAttribute(dark mode) failed: 0x%08lx",
                  static_cast<unsigned long>(result));
    throw std::runtime_error(text);
  }
}

}  // namespace calvane::win
