#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

#include "state/Container.h"

namespace calvane {

class ExitSequence;
class HomeController;
class PowerEvents;

struct FirstFrameContext {
  QPointer<HomeController> home;  // "mounted" while it lives and the navigator shows the home view
  PowerEvents* powerEvents = nullptr;
  ExitSequence* exit = nullptr;
  // The window frame follows the theme's brightness.
  std::function<void()> updateSystemUiStyle;
  int autostartDelayMs = 2000;
};

// Once after the home page's first frame: the capture tab, the network and server start, the port
// notice, discovery, autostart 2 s later; then the power events; then the home page's first-frame
// flag. Each step catches and logs its own failure, so one failure (say, the network refresh) does
// not skip the server start, the power events or autostart.
QCoro::Task<> onHomeFirstFrame(state::Container& container, FirstFrameContext context);
QCoro::Task<> initAfterFirstFrame(state::Container& container, FirstFrameContext context);

// "sleep": the exit announcement. "woke_up": network refresh, discovery restart, quick scan.
// "terminate_app": the exit announcement (unless an exit runs already), then the window's end.
// Other texts: nothing.
QCoro::Task<> onPowerEvent(state::Container& container, ExitSequence* exit, QString event);

}  // namespace calvane
