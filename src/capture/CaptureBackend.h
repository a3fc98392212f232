#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QString>
#include <memory>

#include "state/Container.h"

namespace calvane {

// The mode-or-monitor number that asks for the active window instead of a whole monitor.
inline constexpr int kActiveWindowCapture = -1;

// Why a grab gave no picture: a fault that its error text explains for the log, or, for the active
// window, that no window other than our own was there to take (which the user can mend).
enum class GrabFailure { fault, noWindow };

// One grab: the picture, or why there is none.
struct CaptureGrab {
  QImage image;
  QString error;
  GrabFailure failed = GrabFailure::fault;

  bool ok() const { return !image.isNull(); }
  static CaptureGrab success(QImage image) { return {std::move(image), {}, GrabFailure::fault}; }
  static CaptureGrab failure(QString error, GrabFailure why = GrabFailure::fault) {
    return {{}, std::move(error), why};
  }
};

// The operating system's screen grab. Monitors are numbered from 0 in the order the platform lists its
// displays (the primary first), the same order the monitor count that peers see is taken from.
class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  // The number of monitors that can be grabbed; 0 where no display is available.
  virtual int monitorCount() = 0;
  // Grabs monitor `modeOrMonitor` whole, or the active window for kActiveWindowCapture, with the mouse
  // cursor drawn in when asked. Never throws: every failure comes back as a CaptureGrab with its reason.
  virtual QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) = 0;
  // Sets up, off the calling thread, what the first grab of monitor 0 would set up itself (connections,
  // memory of the screen's size), so that the first capture after a start is as quick as the later
  // ones. Returns at once, with what finishes once it is set up; nothing where the platform has nothing
  // to prepare.
  virtual QFuture<void> prepare() { return QtFuture::makeReadyFuture(); }
};

// The answer of a platform without a screen grab (or before the platform's backend is installed).
class UnavailableCaptureBackend : public CaptureBackend {
 public:
  int monitorCount() override { return 0; }
  QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) override;
};

// The platform's backend is installed at start-up (createPlatformCaptureBackend, src/platform); tests
// put in their own.
inline const state::Provider<CaptureBackend> captureBackendProvider{
    "captureBackendProvider", [](state::Container&) -> std::shared_ptr<CaptureBackend> {
      return std::make_shared<UnavailableCaptureBackend>();
    }};

}  // namespace calvane
