/*
 * Picks the main window's size and position at start and puts later saves through the same
 * on-screen test. Both paths compare the position with the displays the window manager lists at
 * that moment. Only the top-left corner is tested, so a window hanging over the right or bottom
 * edge still counts as on screen.
 */
#include "app/WindowDimensionsService.h"

#include <algorithm>
#include <exception>

namespace calvane {

namespace {

QRect workArea(const DisplayInfo& display) {
  // Falls back to the whole display when the reported work area is empty.
  return display.availableGeometry.isEmpty() ? display.geometry : display.availableGeometry;
}

bool contains(const QRect& area, QPointF point) {
  // Right and bottom edges are exclusive: with x 0 and width 1920, 1919.5 is inside and 1920 is
  // not.
  return point.x() >= area.x() && point.x() < area.x() + area.width() && point.y() >= area.y() &&
         point.y() < area.y() + area.height();
}

}  // namespace

QSize defaultWindowSize(QSize area) {
  // The minimum is applied last and wins: an area of 1366x480 gives 820x500, taller than the area
  // itself.
  return {std::max(kMinimumWindowSize.width(), std::min(area.width(), kPreferredWindowSize.width())),
          std::max(kMinimumWindowSize.height(), std::min(area.height(), kPreferredWindowSize.height()))};
}

QPoint centeredPosition(const QRect& area, QSize size) {
  // A window of 820x680 on a 1920x1040 area at (0, 0) lands at (550, 180).
  return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

WindowDimensionsService::WindowDimensionsService(std::shared_ptr<PersistenceService> persistence,
                                                 std::shared_ptr<WindowManager> window)
    : m_persistence(std::move(persistence)), m_window(std::move(window)) {}

void WindowDimensionsService::initWindow() {
  m_window->setMinimumSize(kMinimumWindowSize);
  const QRect primaryArea = workArea(primaryDisplay(m_window->displays()));
  const WindowDimensions saved = m_persistence->getWindowDimensions();
  const bool onScreen = isPositionOnScreen(saved.position);

  // A saved size is used only together with an on-screen position; an on-screen position without a
  // saved size is kept and gets the default size.
  const QSize size = onScreen && saved.size ? saved.size->toSize() : defaultWindowSize(primaryArea.size());
  m_window->setSize(size);
  if (onScreen) {
    m_window->setPosition(saved.position->toPoint());
    return;
  }
  try {
    m_window->setPosition(centeredPosition(primaryArea, size));
  } catch (const std::exception&) {
    // Left where the platform put it: a window that is not centred still opens on a display.
  }
}

bool WindowDimensionsService::isPositionOnScreen(std::optional<QPointF> position) const {
  if (!position) return false;
  const QList<DisplayInfo> displays = m_window->displays();
  return std::any_of(displays.begin(), displays.end(),
                     [&](const DisplayInfo& display) { return contains(workArea(display), *position); });
}

QCoro::Task<> WindowDimensionsService::saveDimensions(QPoint position, QSize size) {
  if (!isPositionOnScreen(QPointF(position))) co_return;
  // The frame keeps the store alive should this service go first.
  const auto persistence = m_persistence;
  co_await persistence->setWindowDimensions(QPointF(position), QSizeF(size));
}

}  // namespace calvane
