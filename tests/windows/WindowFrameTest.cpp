#include <dwmapi.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "DesktopWindow.h"
#include "platform/windows/ThemeBrightnessWindows.h"
#include "platform/windows/WindowFrameWin32.h"

namespace calvane {
namespace {

// Wine has no dark frames: it answers DwmSetWindowAttribute itself without drawing anything. What is
// checked is how both calls treat its answer on a real window (the newer attribute first, then the
// early one), and that a window that is gone is refused before the window manager is asked.
TEST(WindowFrame, WineAnswersTheDarkAttributeItselfOnARealWindow) {
  test::PaintedWindow window(40, 40, 120, 80, RGB(10, 20, 30), RGB(10, 20, 30));
  ASSERT_NE(window.handle(), nullptr);
  const BOOL value = TRUE;
  const bool wineTakesIt = SUCCEEDED(DwmSetWindowAttribute(window.handle(), 20, &value, sizeof value)) ||
                           SUCCEEDED(DwmSetWindowAttribute(window.handle(), 19, &value, sizeof value));
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark);
    EXPECT_EQ(setWindowFrameDarkWin32(window.handle(), dark), wineTakesIt);
    bool threw = false;
    try {
      win::setWindowFrameDark(window.handle(), dark);
    } catch (const std::runtime_error& error) {
      threw = true;
      EXPECT_NE(std::string(error.what()).find("DwmSetWindowAttribute"), std::string::npos);
    }
    EXPECT_EQ(threw, !wineTakesIt);
  }
}

TEST(WindowFrame, GoneWindowIsRefused) {
  test::PaintedWindow window(40, 40, 50, 50, RGB(0, 0, 0), RGB(0, 0, 0));
  const HWND gone = window.handle();
  window.destroy();
  ASSERT_FALSE(IsWindow(gone));
  EXPECT_FALSE(setWindowFrameDarkWin32(gone, true));
  EXPECT_FALSE(setWindowFrameDarkWin32(nullptr, true));
}

}  // namespace
}  // namespace calvane
