/*
 * Checks screen grabs by painting a window of known colours at a known place and reading single
 * pixels back. The fixture owns the window and parks the pointer away from it; most tests first
 * wait until the paint has reached the screen, then grab the monitor or the active window and
 * compare. A grab reports failure through `ok` and `error`, so `ok` has to be checked before any
 * pixel is read.
 */
#include <gtest/gtest.h>

#include "DesktopWindow.h"
#include "Win32TestSupport.h"
#include "platform/windows/WindowsCapture.h"

namespace calvane {
namespace {

using test::narrow;

// Red and blue differ strongly within both colours, so a grab with swapped channels fails: (220,
// 30, 40) would read as (40, 30, 220).
constexpr COLORREF kRed = RGB(220, 30, 40);
constexpr COLORREF kBlue = RGB(20, 60, 200);
// The window covers x 200 to 439 and y 150 to 269 on the screen.
constexpr int kX = 200, kY = 150, kWidth = 240, kHeight = 120;

// Rows follow each other without padding, four bytes a pixel: (200, 150) in a picture 1024 wide
// starts at (150 * 1024 + 200) * 4 = 615200. The point must lie inside the picture. Each read also
// checks that the alpha byte is full.
COLORREF pixelAt(const WindowsCapturePixels& pixels, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(pixels.width) + static_cast<size_t>(x)) * 4;
  EXPECT_EQ(pixels.bgra[at + 3], 0xFF) << "opaque";
  return RGB(pixels.bgra[at + 2], pixels.bgra[at + 1], pixels.bgra[at]);
}

// Grabs until the window's paint has reached the screen (wine draws through the X server).
WindowsCapturePixels grabMonitorOnceShown(bool includeCursor) {
  WindowsCapturePixels pixels;
  // At most 50 tries with 100 ms between them, about 5 seconds. After that the last grab is
  // returned whatever it shows, so callers still check it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    pixels = captureMonitorWin32(0, includeCursor);
    // `ok` comes first because a refused grab has no pixels to index.
    if (pixels.ok && pixelAt(pixels, kX + 10, kY + 10) == kRed) break;
    test::pumpMessages(100);
  }
  return pixels;
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCursorPos(900, 700);  // far from the window
    // The window is a member and so exists before SetUp; a fatal failure here keeps the test body
    // from running.
    ASSERT_NE(window.handle(), nullptr);
  }
  test::PaintedWindow window{kX, kY, kWidth, kHeight, kRed, kBlue};
};

// Wine's desktop is the display's one screen (1024 x 768): grabbed whole, the colours drawn with GDI
// are where the window is, top-down, in blue-green-red order.
TEST_F(Capture, MonitorShowsTheColoursDrawn) {
  EXPECT_EQ(windowsMonitorCount(), 1);
  const WindowsCapturePixels pixels = grabMonitorOnceShown(false);
  ASSERT_TRUE(pixels.ok) << narrow(pixels.error);
  ASSERT_EQ(pixels.width, 1024);
  ASSERT_EQ(pixels.height, 768);
  ASSERT_EQ(pixels.bgra.size(), 1024u * 768u * 4u);
  EXPECT_EQ(pixelAt(pixels, kX, kY), kRed) << "top left corner";
  // The halves meet at the middle: with a width of 240, red ends at x 319 and blue starts at 320,
  // both above the strip along the bottom.
  EXPECT_EQ(pixelAt(pixels, kX + kWidth / 2 - 1, kY + kHeight - test::kStripRows - 1), kRed);
  EXPECT_EQ(pixelAt(pixels, kX + kWidth / 2, kY), kBlue);
  EXPECT_EQ(pixelAt(pixels, kX + kWidth - 1, kY + kHeight - test::kStripRows - 1), kBlue);
  EXPECT_EQ(pixelAt(pixels, kX, kY + kHeight - 1), test::kStripColour) << "bottom left corner";
  EXPECT_EQ(pixelAt(pixels, kX + kWidth - 1, kY + kHeight - test::kStripRows), test::kStripColour);
  // One pixel outside each edge must differ, so a picture shifted by a single pixel is noticed.
  EXPECT_NE(pixelAt(pixels, kX - 1, kY), kRed);
  EXPECT_NE(pixelAt(pixels, kX, kY - 1), kRed);
  EXPECT_NE(pixelAt(pixels, kX + kWidth, kY), kBlue);
  EXPECT_NE(pixelAt(pixels, kX + kWidth - 1, kY + kHeight), test::kStripColour);
}

TEST_F(Capture, MonitorsOutsideTheListAreRefused) {
  // With one monitor only index 0 is valid; 1 is the first past the end and -1 lies below the
  // start.
  for (int index : {1, -1}) {
    const WindowsCapturePixels pixels = captureMonitorWin32(index, false);
    EXPECT_FALSE(pixels.ok);
    EXPECT_EQ(narrow(pixels.error), "No monitor " + std::to_string(index) + " (1 available)");
    EXPECT_TRUE(pixels.bgra.empty());
  }
}

// The active window is the painted one: exactly its area, nothing of the desktop around it.
TEST_F(Capture, ActiveWindowIsItsOwnArea) {
  // Called only for its waiting; the picture itself is dropped.
  grabMonitorOnceShown(false);
  ASSERT_EQ(GetForegroundWindow(), window.handle());
  const WindowsCapturePixels pixels = captureActiveWindowWin32(false);
  ASSERT_TRUE(pixels.ok) << narrow(pixels.error);
  ASSERT_EQ(pixels.width, kWidth);
  ASSERT_EQ(pixels.height, kHeight);
  // Positions now count from the window's own corner, so (0, 0) here is (200, 150) on the screen.
  EXPECT_EQ(pixelAt(pixels, 0, 0), kRed);
  EXPECT_EQ(pixelAt(pixels, kWidth / 2 - 1, kHeight - test::kStripRows - 1), kRed);
  EXPECT_EQ(pixelAt(pixels, kWidth / 2, 0), kBlue);
  EXPECT_EQ(pixelAt(pixels, kWidth - 1, kHeight - test::kStripRows - 1), kBlue);
  EXPECT_EQ(pixelAt(pixels, 0, kHeight - 1), test::kStripColour);
  EXPECT_EQ(pixelAt(pixels, kWidth - 1, kHeight - 1), test::kStripColour);
}

TEST_F(Capture, MinimisedActiveWindowIsRefused) {
  ShowWindow(window.handle(), SW_MINIMIZE);
  test::pumpMessages(200);
  // If another window took the focus, the minimised one is no longer active and the refusal cannot
  // be tried, so the test is skipped instead of failing.
  if (GetForegroundWindow() != window.handle()) GTEST_SKIP() << "wine gave the focus away on minimising";
  const WindowsCapturePixels pixels = captureActiveWindowWin32(false);
  EXPECT_FALSE(pixels.ok);
  EXPECT_EQ(narrow(pixels.error), "The active window is minimised");
}

// The pointer is drawn into the picture only when asked for, at its place on the screen.
TEST_F(Capture, CursorOnlyWhenAsked) {
  grabMonitorOnceShown(false);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // The point (240, 190) lies in the red half, well away from the blue, so near the pointer each
  // pixel that is not red counts as cursor.
  const int cx = kX + 40, cy = kY + 40;
  SetCursorPos(cx, cy);
  test::pumpMessages(200);
  // Looks at a 22 by 22 square that starts two pixels up and left of the pointer and reaches
  // further down and right, where an arrow extends from its tip.
  auto changedNearCursor = [&](const WindowsCapturePixels& pixels) {
    int changed = 0;
    for (int y = cy - 2; y < cy + 20; ++y)
      for (int x = cx - 2; x < cx + 20; ++x) changed += pixelAt(pixels, x, y) != kRed;
    return changed;
  };
  // The pointer is already in place for this grab, so zero changes shows that it was left out, not
  // that it was elsewhere.
  const WindowsCapturePixels without = captureMonitorWin32(0, false);
  ASSERT_TRUE(without.ok) << narrow(without.error);
  EXPECT_EQ(changedNearCursor(without), 0);
  const WindowsCapturePixels with = captureMonitorWin32(0, true);
  ASSERT_TRUE(with.ok) << narrow(with.error);
  // A lower bound is enough, as the exact shape of the arrow is not fixed here.
  EXPECT_GT(changedNearCursor(with), 10);
  EXPECT_EQ(pixelAt(with, kX + kWidth - 5, kY + 5), kBlue) << "the rest stays as drawn";
}

}  // namespace
}  // namespace calvane
