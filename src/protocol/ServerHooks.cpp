/*
 * Fills the empty members of a set of hooks, so that callers can invoke each one without testing
 * it first.
 */
#include "protocol/ServerHooks.h"

#include "common/Log.h"
#include "common/SnackBar.h"

namespace calvane {

ServerHooks ServerHooks::withDefaults() const {
  ServerHooks hooks = *this;
  // The host is looked up at each call, so one installed later counts.
  if (!hooks.navigatorMounted) hooks.navigatorMounted = [] { return snackBarHost() != nullptr; };
  if (!hooks.showMainWindow) hooks.showMainWindow = [] {};
  if (!hooks.mainWindowInFront) hooks.mainWindowInFront = [] { return true; };
  if (!hooks.popToFirstRoute) hooks.popToFirstRoute = [] {};
  if (!hooks.openImageViewer) hooks.openImageViewer = [](QList<GalleryItem>, int, QString) {};
  if (!hooks.runCaptureJob) {
    hooks.runCaptureJob = [](CaptureDto request, FavoriteDevice, QString) -> QCoro::Task<> {
      Logger(QStringLiteral("Server"))
          .warning(QStringLiteral("No capture job installed; capture ") + request.captureId +
                   QStringLiteral(" is not taken"));
      // Makes the lambda a coroutine, so the caller gets a task it can await even though no work
      // is done.
      co_return;
    };
  }
  return hooks;
}

}  // namespace calvane
