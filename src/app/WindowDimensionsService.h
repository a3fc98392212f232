#pragma once

#include <QCoroTask>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

#include "platform/WindowManager.h"
#include "settings/PersistenceService.h"
#include "state/Container.h"

namespace calvane {

inline constexpr QSize kMinimumWindowSize{400, 500};
inline constexpr QSize kPreferredWindowSize{820, 680};

// The preferred size, shrunk to the work area but never below the minimum size.
QSize defaultWindowSize(QSize workArea);

// The top-left corner that centres a window of `size` on `area`.
QPoint centeredPosition(const QRect& area, QSize size);

// Places the main window at start and decides which bounds are worth keeping. A saved position counts
// only when it lies inside the work area of one of the displays, so the window never opens where no
// display is (a display that was unplugged, a corner left of a display that is now gone).
class WindowDimensionsService {
 public:
  WindowDimensionsService(std::shared_ptr<PersistenceService> persistence, std::shared_ptr<WindowManager> window);
  virtual ~WindowDimensionsService() = default;

  // Minimum size, then the saved size at the saved position when that position is on a display, else
  // the default size centred on the primary display's work area. Window-manager failures reach the
  // caller, except one while centring.
  void initWindow();

  bool isPositionOnScreen(std::optional<QPointF> position) const;

  // Writes "window_dimensions" when the position is on a display; otherwise keeps what is stored.
  virtual QCoro::Task<> saveDimensions(QPoint position, QSize size);

 private:
  std::shared_ptr<PersistenceService> m_persistence;
  std::shared_ptr<WindowManager> m_window;
};

inline const state::Provider<WindowDimensionsService> windowDimensionsProvider{
    "windowDimensionsProvider", [](state::Container& c) {
      return std::make_shared<WindowDimensionsService>(c.readShared(persistenceProvider),
                                                       c.readShared(windowManagerProvider));
    }};

}  // namespace calvane
