#include "protocol/CaptureResponder.h"

#include "common/Log.h"

namespace calvane {

QCoro::Task<> CaptureResponder::respond(CaptureDto request, FavoriteDevice, QString) {
  Logger(QStringLiteral("Server"))
      .warning(QStringLiteral("No capture job installed; capture ") + request.captureId +
               QStringLiteral(" is not taken"));
  co_return;
}

}  // namespace calvane
