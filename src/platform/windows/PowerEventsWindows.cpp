/*
 * Translates window messages into event names, without any state of its own.
 */
#include "platform/windows/PowerEventsWindows.h"

namespace calvane::windows {

std::optional<std::string> powerEventForMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_POWERBROADCAST:
      switch (wParam) {
        case PBT_APMSUSPEND:
          return std::string("sleep");
        // Windows can send both notifications for one wake-up, so "woke_up" may come twice in a
        // row.
        case PBT_APMRESUMEAUTOMATIC:
        case PBT_APMRESUMESUSPEND:
          return std::string("woke_up");
        default:
          return std::nullopt;
      }
    case WM_ENDSESSION:
      // wParam FALSE: the session end was cancelled, nothing ends.
      if (wParam != FALSE) return std::string("terminate_app");
      return std::nullopt;
    // Listed by name, yet treated like the default: closing the window or quitting the message
    // loop gives no event.
    case WM_CLOSE:
    case WM_QUIT:
    default:
      return std::nullopt;
  }
}

bool isSessionEnding(UINT message, WPARAM wParam) { return message == WM_ENDSESSION && wParam != FALSE; }

}  // namespace calvane::windows
