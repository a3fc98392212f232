#include "platform/linux/LinuxCaptureBackend.h"

#include <QCoroFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "common/Log.h"
#include "platform/linux/X11Capture.h"
#include "platform/linux/XcbShmGrab.h"

namespace calvane {

namespace {

const QString kNoDisplay = QStringLiteral("No X display available");

const Logger& logger() {
  static const Logger instance(QStringLiteral("ScreenCapture"));
  return instance;
}

// Screens on the X screen of our display connection: the cursor and the active window are read there.
bool onDefaultXScreen(QScreen* screen) {
  QScreen* primary = QGuiApplication::primaryScreen();
  return screen == primary || (primary && primary->virtualSiblings().contains(screen));
}

QImage toRgb(const QPixmap& pixmap) {
  QImage image = pixmap.toImage();
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
    image = image.convertToFormat(QImage::Format_RGB32);
  }
  // The picture is in device pixels, and so are the coordinates painted into it below.
  image.setDevicePixelRatio(1);
  return image;
}

// Draws the pointer's cursor into `image`, whose top-left corner lies at `origin` in root pixels.
void drawCursor(QImage& image, QPoint origin) {
  const auto cursor = x11::cursorImage();
  if (!cursor) return;
  QPainter painter(&image);
  painter.drawImage(cursor->topLeft - origin, cursor->image);
}

}  // namespace

// The connection is opened by the first grab, on the pool's thread like every grab after it.
class LinuxCaptureBackend::SharedMemoryGrab {
 public:
  struct Result {
    CaptureGrab grab;
    bool unavailable = false;  // the display shares no memory with us: `grab.error` says why
  };
  explicit SharedMemoryGrab(QByteArray displayName) : m_displayName(std::move(displayName)) {}

  Result grab(const QRect& area, bool includeCursor) {
    if (!opened()) return {CaptureGrab::failure(m_why), true};
    QString error;
    QImage image = m_grabber->grab(area, includeCursor, &error);
    return {image.isNull() ? CaptureGrab::failure(error) : CaptureGrab::success(std::move(image)), false};
  }

  void prepare(const QSize& size) {
    if (opened()) m_grabber->prepare(size);
  }

 private:
  bool opened() {
    QMutexLocker lock(&m_mutex);
    if (!m_tried) {
      m_tried = true;
      m_grabber = x11::XcbShmGrabber::open(m_displayName, &m_why);
    }
    return m_grabber != nullptr;
  }

  QByteArray m_displayName;
  QMutex m_mutex;
  bool m_tried = false;
  QString m_why;
  std::unique_ptr<x11::XcbShmGrabber> m_grabber;
};

LinuxCaptureBackend::LinuxCaptureBackend(Route route) : m_route(route) {}

LinuxCaptureBackend::~LinuxCaptureBackend() = default;

LinuxCaptureBackend::SharedMemoryGrab* LinuxCaptureBackend::sharedMemory() {
  if (m_route == Route::qtOnly || m_sharedMemoryUnavailable) return nullptr;
  if (!m_sharedMemory) m_sharedMemory = std::make_shared<SharedMemoryGrab>(x11::displayName());
  return m_sharedMemory.get();
}

std::optional<QRect> LinuxCaptureBackend::rootArea(int modeOrMonitor) {
  if (modeOrMonitor == kActiveWindowCapture) {
    // Without a compositor the frame's pixels on the root window are the window's own.
    const auto window = x11::activeWindow();
    if (!window) return std::nullopt;
    return window->frame;
  }
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (modeOrMonitor < 0 || modeOrMonitor >= screens.size()) return std::nullopt;
  QScreen* screen = screens[modeOrMonitor];
  if (!onDefaultXScreen(screen)) return std::nullopt;
  // A screen's origin keeps device pixels even where Qt scales its size.
  const QRect logical = screen->geometry();
  const qreal ratio = screen->devicePixelRatio();
  return QRect(logical.topLeft(), QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                                        static_cast<int>(std::lround(logical.height() * ratio))));
}

int LinuxCaptureBackend::monitorCount() {
  return x11::hasDisplay() ? static_cast<int>(QGuiApplication::screens().size()) : 0;
}

QFuture<void> LinuxCaptureBackend::prepare() {
  if (!x11::hasDisplay() || !sharedMemory()) return QtFuture::makeReadyFuture();
  const auto area = rootArea(0);
  if (!area) return QtFuture::makeReadyFuture();
  return QtConcurrent::run([grabber = m_sharedMemory, size = area->size()] { grabber->prepare(size); });
}

QCoro::Task<CaptureGrab> LinuxCaptureBackend::grab(int modeOrMonitor, bool includeCursor) {
  if (!x11::hasDisplay()) co_return CaptureGrab::failure(kNoDisplay);
  if (sharedMemory()) {
    if (const auto area = rootArea(modeOrMonitor)) {
      // Named before it is awaited (docs/DEVELOPING.md, "Compiler pitfalls").
      auto grabbing = QtConcurrent::run(
          [grabber = m_sharedMemory, rect = *area, includeCursor] { return grabber->grab(rect, includeCursor); });
      SharedMemoryGrab::Result grabbed = co_await grabbing;
      if (grabbed.grab.ok()) co_return grabbed.grab;
      if (grabbed.unavailable) {
        // Said once: later grabs go straight to Qt.
        m_sharedMemoryUnavailable = true;
        logger().info(QStringLiteral("Screen grabs go through Qt on the event loop: no shared memory with the X "
                                     "server (") +
                      grabbed.grab.error + QStringLiteral(")"));
      } else {
        logger().warning(QStringLiteral("Shared-memory grab failed; grabbing through Qt"), grabbed.grab.error);
      }
    }
  }
  if (modeOrMonitor == kActiveWindowCapture) co_return grabActiveWindow(includeCursor);
  co_return grabMonitor(modeOrMonitor, includeCursor);
}

CaptureGrab LinuxCaptureBackend::grabMonitor(int index, bool includeCursor) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (index < 0 || index >= screens.size()) {
    return CaptureGrab::failure(
        QStringLiteral("No monitor %1 (%2 available)").arg(index).arg(screens.size()));
  }
  QScreen* screen = screens[index];
  const QPixmap pixmap = screen->grabWindow(0);
  if (pixmap.isNull()) return CaptureGrab::failure(QStringLiteral("Grabbing monitor %1 failed").arg(index));
  QImage image = toRgb(pixmap);
  // A screen's origin keeps device pixels even where Qt scales its size.
  if (includeCursor && onDefaultXScreen(screen)) drawCursor(image, screen->geometry().topLeft());
  return CaptureGrab::success(std::move(image));
}

CaptureGrab LinuxCaptureBackend::grabActiveWindow(bool includeCursor) {
  const auto window = x11::activeWindow();
  if (!window) {
    return CaptureGrab::failure(QStringLiteral("No window to capture: window mode needs another open window"),
                                GrabFailure::noWindow);
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return CaptureGrab::failure(kNoDisplay);
  // grabWindow takes the window's own coordinates in device-independent pixels.
  const qreal ratio = screen->devicePixelRatio();
  const auto logical = [ratio](int v) { return static_cast<int>(std::lround(v / ratio)); };
  const QPixmap pixmap = screen->grabWindow(static_cast<WId>(window->id), logical(window->frameOffset.x()),
                                            logical(window->frameOffset.y()), logical(window->frame.width()),
                                            logical(window->frame.height()));
  if (pixmap.isNull()) return CaptureGrab::failure(QStringLiteral("Grabbing the active window failed"));
  QImage image = toRgb(pixmap);
  if (includeCursor) drawCursor(image, window->frame.topLeft());
  return CaptureGrab::success(std::move(image));
}

}  // namespace calvane
