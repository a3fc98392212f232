/*
 * Drives the window manager over a real QWindow and checks closing, geometry, minimising and
 * hiding, the display list, and calls made after the window is gone. Requests go in through the
 * manager; results are read from the window, the manager's getters or its signals.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

#include "platform/WindowManagerQt.h"

using namespace calvane;

namespace {

// Waits for exposure so that the tests start from a window the platform really shows.
std::unique_ptr<QWindow> shownWindow() {
  auto window = std::make_unique<QWindow>();
  window->setGeometry(50, 60, 640, 480);
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  return window;
}

}  // namespace

TEST(WindowManagerQt, TheCloseButtonOnlyAsksWhilePreventCloseIsSet) {
  auto window = shownWindow();
  WindowManagerQt manager(window.get());
  QSignalSpy asked(&manager, &WindowManager::closeRequested);

  manager.setPreventClose(true);
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(asked.count(), 1);

  // With the flag off the close goes through, and the count stays at 1 because a real close is not
  // announced as a request.
  manager.setPreventClose(false);
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(asked.count(), 1);
}

TEST(WindowManagerQt, BoundsComeBackAsTheyWereAppliedAndChangesAreReported) {
  auto window = shownWindow();
  WindowManagerQt manager(window.get());
  QSignalSpy moved(&manager, &WindowManager::moved);
  QSignalSpy resized(&manager, &WindowManager::resized);

  manager.setMinimumSize(QSize(400, 500));
  manager.setSize(QSize(820, 680));
  manager.setPosition(QPoint(120, 90));
  // Read straight after the setters without waiting for events: the manager has to answer with the
  // bounds just applied, even if the platform has not confirmed them.
  EXPECT_EQ(manager.bounds(), QRect(120, 90, 820, 680));
  EXPECT_EQ(window->minimumSize(), QSize(400, 500));
  // The platform reports the new geometry through its event queue.
  EXPECT_TRUE(QTest::qWaitFor([&] { return moved.count() > 0 && resized.count() > 0; }, 1000));
}

TEST(WindowManagerQt, ShowRestoresAMinimisedOrHiddenWindow) {
  auto window = shownWindow();
  WindowManagerQt manager(window.get());
  manager.minimize();
  EXPECT_TRUE(manager.isMinimized());
  manager.show();
  EXPECT_FALSE(manager.isMinimized());
  EXPECT_TRUE(manager.isVisible());

  manager.hide();
  EXPECT_FALSE(manager.isVisible());
  showMainWindow(manager);
  EXPECT_TRUE(manager.isVisible());
}

TEST(WindowManagerQt, DisplaysNameThePrimaryOneAndAGoneWindowFailsEveryCall) {
  auto window = shownWindow();
  WindowManagerQt manager(window.get());
  const QList<DisplayInfo> displays = manager.displays();
  ASSERT_FALSE(displays.isEmpty());
  EXPECT_TRUE(primaryDisplay(displays).primary);

  // Destroys the window under a living manager. The calls below must throw instead of reaching the
  // deleted object.
  window.reset();
  EXPECT_THROW(manager.bounds(), WindowManagerError);
  EXPECT_THROW(manager.show(), WindowManagerError);
  EXPECT_THROW(manager.setPreventClose(true), WindowManagerError);
}
