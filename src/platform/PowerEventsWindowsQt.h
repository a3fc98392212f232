#pragma once

#if defined(_WIN32)

#include <QAbstractNativeEventFilter>

#include "platform/PowerEvents.h"

namespace calvane {

// Power events from the main window's messages on Windows: WM_POWERBROADCAST and the end of the
// session. At the session's end the window procedure must not return before the exit announcement has
// left, so that one event is handled in a local event loop, bounded like the exit itself.
class PowerEventsWindowsQt : public PowerEvents, public QAbstractNativeEventFilter {
 public:
  using PowerEvents::PowerEvents;
  ~PowerEventsWindowsQt() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 protected:
  void startListening() override;
};

}  // namespace calvane

#endif
