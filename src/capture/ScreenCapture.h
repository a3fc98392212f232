#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "capture/CaptureBackend.h"
#include "model/GalleryItem.h"
#include "state/Container.h"

namespace calvane {

// The local time that names a screenshot's file and dates its gallery item.
struct ScreenshotClock {
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

inline const state::Provider<ScreenshotClock> screenshotClockProvider{
    "screenshotClockProvider", [](state::Container&) { return std::make_shared<ScreenshotClock>(); }};

// Whether captureScreen wrote its file, and when it did not, why (a write fails as a fault) and the
// reason in words.
struct ScreenshotResult {
  bool written = false;
  GrabFailure failed = GrabFailure::fault;
  QString reason;

  explicit operator bool() const { return written; }
};

// Takes the screenshot into a PNG file at `imagePath`: monitor `modeOrMonitor` whole (0-based), or the
// active window for kActiveWindowCapture. True when the file is there; a failed grab or write leaves no
// file behind and gives false. Never throws.
QCoro::Task<ScreenshotResult> captureScreen(std::shared_ptr<CaptureBackend> backend, QString imagePath,
                                            bool includeCursor, int modeOrMonitor);
// The same with the container's backend (captureBackendProvider).
QCoro::Task<ScreenshotResult> captureScreen(state::Container& container, QString imagePath, bool includeCursor,
                                            int modeOrMonitor);

// Sets up, off the event loop, what the first capture after a start would otherwise set up on its road:
// the platform's grab (CaptureBackend::prepare), the pool threads of the encoder with their deflate
// states, and the PNG decoder. What it sets up stays (about 13 MiB at 1920x1080), so it is for when a
// capture can come: a peer paired, or a tap on this computer's card. Once per
// container; later calls do nothing. Returns at once.
void prepareCaptureRoad(state::Container& container);

// Readies, off the event loop, the memory in which a screenshot a peer sends here is decoded, so the
// decode does not wait for fresh pages: for when a peer this device can ask for one comes in reach.
// Not on the picture's own way, where those pages would slow the transfer beside it. Returns at once.
void readyForReceivedCapture();

// Whether this process may take screenshots. Only macOS asks the user for that, so here it is always
// true.
QCoro::Task<bool> ensureCaptureAccess();

// What a capture of this computer gave: the new gallery item, or nothing and why.
struct LocalCapture {
  std::optional<GalleryItem> item;
  GrabFailure failed = GrabFailure::fault;  // read only without an item

  static LocalCapture of(GalleryItem item) { return {std::move(item), GrabFailure::fault}; }
  static LocalCapture failure(GrabFailure why) { return {std::nullopt, why}; }
};

// A capture of this computer without any screen: a new file in the gallery folder named after the
// current local time, the grab, then the picture's gallery item put first (galleryProvider). Gives that
// item, or nothing when the grab failed (then no file and no item remain), with the grab's reason.
// Hiding the application's own window and the notices are the caller's. Throws FileSystemError when no
// free file name can be found, and the gallery's error when the item could not be stored.
QCoro::Task<LocalCapture> captureThisDeviceToGallery(state::Container& container, int modeOrMonitor,
                                                     bool includeCursor);

}  // namespace calvane
