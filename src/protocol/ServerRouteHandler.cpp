/*
 * Wires the route groups together and answers the show route. The groups' signals are connected
 * straight to this object's own signals, so a listener needs to know only the handler. The capture
 * and receive groups are given the same session limiter.
 */
#include "protocol/ServerRouteHandler.h"

#include <QTimer>

#include "common/Log.h"
#include "common/Platform.h"
#include "protocol/RouteAnswers.h"
#include "settings/PersistenceService.h"

namespace calvane {

// Members are initialised in declaration order and m_receive is declared last, so options may be
// moved there: the limiter and m_discovery have read it by then.
ServerRouteHandler::ServerRouteHandler(ServerContext context, ServerRouteOptions options, QObject* parent)
    : QObject(parent),
      m_context(context),
      m_sessionLimiter(20, std::chrono::seconds(60), options.clock),
      m_discovery(context, options),
      m_capture(context, m_sessionLimiter),
      m_receive(context, std::move(options), m_sessionLimiter) {
  connect(&m_discovery, &DiscoveryRoutes::captureFailureNotified, this,
          &ServerRouteHandler::captureFailureNotified);
  connect(&m_discovery, &DiscoveryRoutes::pairingRequestArrived, this,
          &ServerRouteHandler::pairingRequestArrived);
  connect(&m_receive, &ReceiveRoutes::receiveSessionFinished, this,
          &ServerRouteHandler::receiveSessionFinished);
}

ServerRouteHandler::~ServerRouteHandler() = default;

QCoro::Task<HttpResponse> ServerRouteHandler::handleShow(HttpRequest& request) {
  const bool loopback = request.peerAddress().isLoopback();
  const auto token = request.queryValue(QStringLiteral("token"));
  // The token's presence is tested before it is dereferenced. Each refusal gives the same 403, so
  // the caller cannot tell which check failed.
  if (!loopback || !token || *token != m_context.container().read(persistenceProvider).getShowToken() ||
      !isDesktop())
    co_return jsonResponse(403);
  // The window comes forward on its own; whatever happens there, the caller has its answer.
  QTimer::singleShot(0, this, [this] {
    // A directly connected slot runs inside this emit, and its exception must not escape into the
    // event loop.
    try {
      Q_EMIT showRequested();
    } catch (const std::exception& e) {
      Logger(QStringLiteral("Server"))
          .warning(QStringLiteral("Could not show the window"), QString::fromUtf8(e.what()));
    }
  });
  co_return jsonResponse(200);
}

}  // namespace calvane
