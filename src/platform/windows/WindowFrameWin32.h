#pragma once

namespace calvane {

// Gives the window's title bar and frame the dark or the light look. False when the system cannot
// (Windows before the first release with dark frames, or the window is gone).
bool setWindowFrameDarkWin32(void* windowHandle, bool dark);

}  // namespace calvane
