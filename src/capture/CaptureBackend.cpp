/*
 * Answers every grab with a failure result, whatever monitor or cursor setting is asked for.
 */
#include "capture/CaptureBackend.h"

namespace calvane {

QCoro::Task<CaptureGrab> UnavailableCaptureBackend::grab(int, bool) {
  co_return CaptureGrab::failure(QStringLiteral("Screen capture is not available on this platform"));
}

}  // namespace calvane
