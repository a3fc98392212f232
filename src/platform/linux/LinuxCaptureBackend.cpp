#include "platform/linux/LinuxCaptureBackend.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cmath>

#include "platform/linux/X11Capture.h"

namespace calvane {

namespace {

const QString kNoDisplay = QStringLiteral("No X display available");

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

int LinuxCaptureBackend::monitorCount() {
  return x11::hasDisplay() ? static_cast<int>(QGuiApplication::screens().size()) : 0;
}

QCoro::Task<CaptureGrab> LinuxCaptureBackend::grab(int modeOrMonitor, bool includeCursor) {
  if (!x11::hasDisplay()) co_return CaptureGrab::failure(kNoDisplay);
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
  if (!window) return CaptureGrab::failure(QStringLiteral("No active window"));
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
