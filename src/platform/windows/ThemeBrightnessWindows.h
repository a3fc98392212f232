#pragma once

#include <optional>

namespace calvane::win {

// The apps' light or dark mode of the personalisation settings: true for dark. Absent on systems
// without the setting.
std::optional<bool> appsUseDarkTheme();

// Draws the title bar of the window `hwnd` (an HWND) dark or light. Throws std::runtime_error when the
// window manager refuses, for example on Windows versions without a dark frame.
void setWindowFrameDark(void* hwnd, bool dark);

}  // namespace calvane::win
