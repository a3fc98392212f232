#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace calvane {

// A screenshot as the Win32 layer hands it over: top-down rows of 32-bit pixels in memory order blue,
// green, red, alpha (alpha always opaque), or the reason it could not be taken.
struct WindowsCapturePixels {
  bool ok = false;
  std::wstring error;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;  // width * height * 4 bytes
};

// The number of attached monitors (0 when the system lists none, as in a session without a desktop).
int windowsMonitorCount();

// Monitor `index` whole: the primary monitor is 0, the others follow in the system's listing order.
WindowsCapturePixels captureMonitorWin32(int index, bool includeCursor);

// The foreground window as it is on screen (its visible frame, clipped to the desktop), or a failure
// when there is none or it is minimised.
WindowsCapturePixels captureActiveWindowWin32(bool includeCursor);

}  // namespace calvane
