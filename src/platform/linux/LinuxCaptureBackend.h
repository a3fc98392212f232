#pragma once

#include "capture/CaptureBackend.h"

namespace calvane {

// Screen capture on X11 through Qt: each of QGuiApplication::screens() by index (QScreen::grabWindow),
// the active window of the window manager (_NET_ACTIVE_WINDOW) with its frame, and the cursor drawn in
// from XFixes. Outside X11 (another platform plugin, no display) every grab fails with "No X display
// available" and there are no monitors. Grabs run on the event loop: Qt's screens live there.
class LinuxCaptureBackend : public CaptureBackend {
 public:
  int monitorCount() override;
  QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) override;

 private:
  CaptureGrab grabMonitor(int index, bool includeCursor);
  CaptureGrab grabActiveWindow(bool includeCursor);
};

}  // namespace calvane
