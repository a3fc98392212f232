#include "capture/ScreenCapture.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "imaging/PictureDecode.h"
#include "imaging/PngBands.h"
#include "imaging/PngPlainRead.h"
#include "imaging/ScreenshotPng.h"
#include "common/Log.h"
#include "gallery/GalleryService.h"
#include "model/FileNaming.h"
#include "settings/PersistenceService.h"

namespace calvane {

namespace {

const Logger& logger() {
  static const Logger instance(QStringLiteral("ScreenCapture"));
  return instance;
}

QString describeTarget(int modeOrMonitor) {
  return modeOrMonitor == kActiveWindowCapture ? QStringLiteral("the active window")
                                               : QStringLiteral("monitor %1").arg(modeOrMonitor);
}

}  // namespace

QCoro::Task<ScreenshotResult> captureScreen(std::shared_ptr<CaptureBackend> backend, QString imagePath,
                                            bool includeCursor, int modeOrMonitor) {
  QElapsedTimer clock;
  clock.start();
  CaptureGrab grab;
  try {
    grab = co_await backend->grab(modeOrMonitor, includeCursor);
  } catch (const std::exception& e) {
    grab = CaptureGrab::failure(QString::fromUtf8(e.what()));
  }
  if (!grab.ok()) {
    logger().warning(QStringLiteral("Capture of %1 failed").arg(describeTarget(modeOrMonitor)), grab.error);
    co_return ScreenshotResult{false, grab.failed, grab.error};
  }
  const qint64 grabMs = clock.restart();
  const QSize size = grab.image.size();
  // Encoding a whole screen takes tens of milliseconds: keep it off the event loop. The future is made
  // before it is awaited (docs/DEVELOPING.md, "Compiler pitfalls").
  QFuture<std::optional<QString>> writing = QtConcurrent::run([image = std::move(grab.image), imagePath] {
    QString reason;
    return writeScreenshotPng(image, imagePath, &reason) ? std::nullopt : std::optional<QString>(reason);
  });
  const std::optional<QString> error = co_await writing;
  if (error) {
    logger().warning(QStringLiteral("Could not write the screenshot ") + imagePath, *error);
    co_return ScreenshotResult{false, GrabFailure::fault,
                               QStringLiteral("Could not write the picture: ") + *error};
  }
  // The split of a capture's time, for whoever measures the road of a capture.
  logger().info(QStringLiteral("Captured %1 (%2x%3): grab %4 ms, encode %5 ms, %6 bytes")
                    .arg(describeTarget(modeOrMonitor))
                    .arg(size.width())
                    .arg(size.height())
                    .arg(grabMs)
                    .arg(clock.elapsed())
                    .arg(QFileInfo(imagePath).size()));
  co_return ScreenshotResult{true, GrabFailure::fault, {}};
}

QCoro::Task<ScreenshotResult> captureScreen(state::Container& container, QString imagePath, bool includeCursor,
                                            int modeOrMonitor) {
  auto backend = container.readShared(captureBackendProvider);
  co_return co_await captureScreen(std::move(backend), std::move(imagePath), includeCursor, modeOrMonitor);
}

namespace {
// Whether the memory of a received screenshot has been asked for in this process.
std::atomic<bool> readyingAsked{false};

struct CaptureRoadPreparation {
  bool done = false;
};
const state::Provider<CaptureRoadPreparation> captureRoadPreparationProvider{
    "captureRoadPreparationProvider",
    [](state::Container&) { return std::make_shared<CaptureRoadPreparation>(); }};
}  // namespace

void prepareCaptureRoad(state::Container& container) {
  auto& preparation = container.read(captureRoadPreparationProvider);
  if (preparation.done) return;
  preparation.done = true;
  logger().fine(QStringLiteral("Setting up the capture road"));
  QFuture<void> grabbing = container.read(captureBackendProvider).prepare();
  // A plain frame of a common screen's size: the encode spreads it over the idle pool threads as a
  // capture would, and each keeps what it set up. A small picture then goes the way a received
  // screenshot goes (the quick reader, its inflate and row bands, the image plugins). The memory of a
  // received screenshot is readied only once a peer to ask for one shows (readyForReceivedCapture).
  auto preparing = QtConcurrent::run([grabbing]() mutable {
    QImage frame(kCommonScreenSize, QImage::Format_RGB32);
    frame.fill(Qt::white);
    Q_UNUSED(encodePngBands(frame, kScreenshotPngZlibLevel));
    QByteArray small = encodePngBands(frame.copy(0, 0, 256, 144), kScreenshotPngZlibLevel);
    QBuffer device(&small);
    device.open(QIODevice::ReadOnly);
    Q_UNUSED(decodePicture(device));
    // The grab's spare frame comes out of the same kept memory, so it may have taken what a readying
    // had just put there: that readying is made again once the grab is set up.
    grabbing.waitForFinished();
    if (readyingAsked) readyPlainPngMemory();
  });
  Q_UNUSED(preparing);
}

void readyForReceivedCapture() {
  readyingAsked = true;
  // One at a time: peers that show together would each take the same memory anew beside the others.
  static std::atomic<bool> readying{false};
  if (readying.exchange(true)) return;
  Q_UNUSED(QtConcurrent::run([] {
    readyPlainPngMemory();
    readying = false;
  }));
}

QCoro::Task<bool> ensureCaptureAccess() { co_return true; }

QCoro::Task<LocalCapture> captureThisDeviceToGallery(state::Container& container, int modeOrMonitor,
                                                     bool includeCursor) {
  const auto gallery = container.readShared(galleryProvider);
  const QDateTime now = container.read(screenshotClockProvider).now();
  // Taken on disk at once, so a capture for a peer in the same second cannot pick the same name.
  const QString path =
      reserveUniqueFilePath(container.read(persistenceProvider).galleryDirectory(), screenshotFileName(now));
  const ScreenshotResult shot =
      co_await captureScreen(container.readShared(captureBackendProvider), path, includeCursor, modeOrMonitor);
  if (!shot) {
    dropEmptyReservation(path);
    co_return LocalCapture::failure(shot.failed);
  }
  const GalleryItem item = GalleryItem::create(QFileInfo(path).fileName(), now.toUTC());
  co_await gallery->dispatch(UpsertGalleryItemAction{item});
  co_return LocalCapture::of(item);
}

}  // namespace calvane
