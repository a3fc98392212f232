#include "platform/CaptureBackendFactory.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <QCoroFuture>
#include <QImage>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>

#include "platform/windows/WindowsCapture.h"
#elif defined(Q_OS_LINUX)
#include "platform/linux/LinuxCaptureBackend.h"
#include "platform/linux/PortalCapture.h"
#endif

namespace calvane {

#if defined(Q_OS_WIN)
namespace {

// GDI copies from any thread, so the grab leaves the event loop.
class WindowsCaptureBackend : public CaptureBackend {
 public:
  int monitorCount() override { return windowsMonitorCount(); }

  QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) override {
    // The future is named first (docs/DEVELOPING.md, "Compiler pitfalls").
    auto grabbing = QtConcurrent::run([modeOrMonitor, includeCursor] {
      const WindowsCapturePixels pixels = modeOrMonitor == kActiveWindowCapture
                                              ? captureActiveWindowWin32(includeCursor)
                                              : captureMonitorWin32(modeOrMonitor, includeCursor);
      if (!pixels.ok) return CaptureGrab::failure(QString::fromStdWString(pixels.error));
      // Blue, green, red, alpha in memory is Qt's 0xAARRGGBB on little-endian Windows.
      QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
      for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(image.scanLine(y), pixels.bgra.data() + static_cast<size_t>(y) * pixels.width * 4,
                    static_cast<size_t>(pixels.width) * 4);
      }
      return CaptureGrab::success(std::move(image));
    });
    co_return co_await grabbing;
  }
};

}  // namespace
#endif

std::shared_ptr<CaptureBackend> createPlatformCaptureBackend() {
#if defined(Q_OS_WIN)
  return std::make_shared<WindowsCaptureBackend>();
#elif defined(Q_OS_LINUX)
  // Under Xwayland the X11 grab reports success with a black picture: a Wayland session asks its portal.
  if (isWaylandSession()) return std::make_shared<PortalCaptureBackend>();
  return std::make_shared<LinuxCaptureBackend>();
#else
  return std::make_shared<UnavailableCaptureBackend>();
#endif
}

}  // namespace calvane
