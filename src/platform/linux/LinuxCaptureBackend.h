#pragma once

#include <QRect>
#include <memory>
#include <optional>

#include "capture/CaptureBackend.h"

namespace calvane {

// Screen capture on X11 through Qt: each of QGuiApplication::screens() by index (QScreen::grabWindow),
// the active window of the window manager (_NET_ACTIVE_WINDOW) with its frame, and the cursor drawn in
// from XFixes. Outside X11 (another platform plugin, no display) every grab fails with "No X display
// available" and there are no monitors.
//
// Where the server shares memory with this process (MIT-SHM), the pixels are copied off the event loop
// through a connection of the capture's own (x11::XcbShmGrabber): only the area to grab is looked up
// here. Elsewhere (a remote display) grabs go through QScreen::grabWindow on the event loop, where Qt's
// screens live.
class LinuxCaptureBackend : public CaptureBackend {
 public:
  enum class Route { automatic, qtOnly };
  explicit LinuxCaptureBackend(Route route = Route::automatic);
  ~LinuxCaptureBackend() override;

  int monitorCount() override;
  QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) override;
  QFuture<void> prepare() override;

 private:
  class SharedMemoryGrab;
  SharedMemoryGrab* sharedMemory();
  // The root-window area that grab(modeOrMonitor) takes, when the shared-memory grab can take it.
  std::optional<QRect> rootArea(int modeOrMonitor);
  CaptureGrab grabMonitor(int index, bool includeCursor);
  CaptureGrab grabActiveWindow(bool includeCursor);

  Route m_route;
  bool m_sharedMemoryUnavailable = false;
  std::shared_ptr<SharedMemoryGrab> m_sharedMemory;
};

}  // namespace calvane
