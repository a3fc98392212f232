#include "protocol/CaptureRoutes.h"

#include <QPointer>
#include <QTimer>
#include <variant>

#include "protocol/CaptureResponder.h"
#include "protocol/RouteAnswers.h"

namespace calvane {

using namespace routes;

CaptureRoutes::CaptureRoutes(ServerContext context, RateLimiter& sessionLimiter, QObject* parent)
    : QObject(parent), m_context(context), m_sessionLimiter(sessionLimiter) {}

QCoro::Task<HttpResponse> CaptureRoutes::handleCapture(HttpRequest& request) {
  QPointer self(this);
  const QString ip = callerIpOf(request);
  if (!m_sessionLimiter.tryAcquire(ip)) co_return tooManyRequests();
  log(QStringLiteral("[TCP] Received /CAPTURE from ") + ip);
  if (m_context.hasSession()) co_return blockedByAnotherSession();
  auto read = co_await readJsonBody<CaptureDto>(request);
  ensureAlive(self);
  if (const auto* refused = std::get_if<HttpResponse>(&read)) co_return *refused;
  const CaptureDto dto = std::get<CaptureDto>(std::move(read));
  const auto favorite = m_context.pairedFavorite(dto.pairId, request.peerFingerprint());
  if (!favorite) co_return unpairedDevices();
  if (!favorite->allowCapture) co_return jsonResponse(403, QStringLiteral("No permission to capture"));

  // The responder is read when the job starts; the task runs on by itself and holds its own inputs.
  QTimer::singleShot(0, this, [this, capture = dto, favorite = *favorite, ip] {
    m_context.container().read(captureResponderProvider).respond(capture, favorite, ip);
  });
  log(QStringLiteral("[TCP] Allowed capture from %1, %2").arg(favorite->alias, ip));
  co_return okMessage();
}

}  // namespace calvane
