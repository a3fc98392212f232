#include "platform/windows/DynamicColorsWindows.h"

#include <dwmapi.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace calvane::win {

namespace {

std::optional<DWORD> readUserDword(const wchar_t* subKey, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LONG status = RegGetValueW(HKEY_CURRENT_USER, subKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> readSystemAccentColor() {
  // Stored by the personalisation settings once the user has an accent (chosen or automatic).
  if (auto accent = readUserDword(L"Software\\Microsoft\\Windows\\DWM", L"AccentColor")) {
    return argbFromAbgr(*accent);
  }
  DWORD colorization = 0;
  BOOL opaque = FALSE;
  const HRESULT result = DwmGetColorizationColor(&colorization, &opaque);
  if (FAILED(result)) {
    char text[64];
    std::snprintf(text, sizeof(text), "DwmGetColorizationColor failed: 0x%08lx",
                  static_cast<unsigned long>(result));
    throw std::runtime_error(text);
  }
  // The alpha byte is the frame's transparency, not part of the colour.
  return 0xff000000u | (colorization & 0x00ffffffu);
}

}  // namespace calvane::win
