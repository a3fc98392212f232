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

// Takes the screenshot into a PNG file at `imagePath`: monitor `modeOrMonitor` whole (0-based), or the
// active window for kActiveWindowCapture. True when the file is there; a failed grab or write leaves no
// file behind and gives false. Never throws.
QCoro::Task<bool> captureScreen(std::shared_ptr<CaptureBackend> backend, QString imagePath,
                                bool includeCursor, int modeOrMonitor);
// The same with the container's backend (captureBackendProvider).
QCoro::Task<bool> captureScreen(state::Container& container, QString imagePath, bool includeCursor,
                                int modeOrMonitor);

// Whether this process may take screenshots. Only macOS asks the user for that, so here it is always
// true.
QCoro::Task<bool> ensureCaptureAccess();

// A capture of this computer without any screen: a new file in the gallery folder named after the
// current local time, the grab, then the picture's gallery item put first (galleryProvider). Gives that
// item, or nothing when the grab failed (then no file and no item remain). Hiding the application's own
// window and the notices are the caller's. Throws FileSystemError when no free file name can be found,
// and the gallery's error when the item could not be stored.
QCoro::Task<std::optional<GalleryItem>> captureThisDeviceToGallery(state::Container& container,
                                                                   int modeOrMonitor, bool includeCursor);

}  // namespace calvane
