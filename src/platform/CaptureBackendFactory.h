#pragma once

#include <memory>

#include "capture/CaptureBackend.h"

namespace calvane {

// This platform's screen grab: on Linux the desktop portal in a Wayland session and X11 otherwise, GDI on
// Windows, UnavailableCaptureBackend elsewhere. The start-up puts it into the container:
// captureBackendProvider.overrideWithShared(...).
std::shared_ptr<CaptureBackend> createPlatformCaptureBackend();

}  // namespace calvane
