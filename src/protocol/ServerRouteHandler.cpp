#include "protocol/ServerRouteHandler.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "common/Log.h"
#include "common/Platform.h"
#include "common/DiscoveryLogNotifier.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/RouteAnswers.h"
#include "protocol/ServerDiscovery.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "settings/DeviceRawInfo.h"
#include "settings/PersistenceService.h"

namespace calvane {

namespace {

ReceiveWatchdog::Options watchdogOptions(const ServerRouteOptions& options) {
  return ReceiveWatchdog::Options{options.watchdogInterval, options.sessionIdleLimit, options.clock};
}

}  // namespace

ServerRouteHandler::ServerRouteHandler(ServerContext context, ServerRouteOptions options, QObject* parent)
    : QObject(parent),
      m_context(context),
      m_options(std::move(options)),
      m_infoLimiter(60, std::chrono::seconds(60), m_options.clock),
      m_pairLimiter(10, std::chrono::seconds(60), m_options.clock),
      m_captureLimiter(20, std::chrono::seconds(60), m_options.clock),
      m_watchdog(watchdogOptions(m_options), [this](const QString& id) { endSession(id); }) {}

ServerRouteHandler::~ServerRouteHandler() = default;

// ---- shared helpers ----

RegisterDto ServerRouteHandler::ownDescription(const RouteParams& params) const {
  const auto& device = m_context.container().read(deviceRawInfoProvider);
  return RegisterDto{params.alias,       device.deviceModel, device.deviceType,
                     params.fingerprint, params.port,        QString::fromLatin1(kProtocolVersion),
                     device.monitorCount};
}

std::optional<FavoriteDevice> ServerRouteHandler::pairedFavorite(const QString& pairId,
                                                                 const QString& presentedFingerprint) const {
  for (const auto& favorite : favorites().state()) {
    if (favorite.id != pairId || !favorite.pairId) continue;
    if (routes::sameFingerprint(favorite.fingerprint, presentedFingerprint)) return favorite;
  }
  return std::nullopt;
}

std::optional<ReceiveSessionState> ServerRouteHandler::currentSession() const {
  const auto& state = m_context.stateOrNull();
  return state ? state->session : std::nullopt;
}

void ServerRouteHandler::setSession(std::optional<ReceiveSessionState> session) {
  m_context.update([&](const ServerState& state) { return state.withSession(std::move(session)); });
}

qint64 ServerRouteHandler::nowMs() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void ServerRouteHandler::log(const QString& line) const { discoveryLog().addLog(line); }

DiscoveryLogNotifier& ServerRouteHandler::discoveryLog() const {
  return m_context.container().read(discoveryLogProvider);
}
FavoritesNotifier& ServerRouteHandler::favorites() const {
  return m_context.container().read(favoritesProvider);
}
PersistenceService& ServerRouteHandler::persistence() const {
  return m_context.container().read(persistenceProvider);
}
ProgressNotifier& ServerRouteHandler::progress() const {
  return m_context.container().read(progressProvider);
}
ServerDiscovery& ServerRouteHandler::discovery() const {
  return m_context.container().read(serverDiscoveryProvider);
}

// ---- single-instance route ----

QCoro::Task<HttpResponse> ServerRouteHandler::handleShow(HttpRequest& request) {
  const bool loopback = request.peerAddress().isLoopback();
  const auto token = request.queryValue(QStringLiteral("token"));
  if (!loopback || !token || *token != persistence().getShowToken() || !isDesktop())
    co_return jsonResponse(403);
  // The window comes forward on its own; whatever happens there, the caller has its answer.
  QTimer::singleShot(0, this, [this] {
    try {
      Q_EMIT showRequested();
    } catch (const std::exception& e) {
      Logger(QStringLiteral("Server"))
          .warning(QStringLiteral("Could not show the window"), QString::fromUtf8(e.what()));
    }
  });
  co_return jsonResponse(200);
}

// ---- session end and the after-session job ----

QCoro::Task<> ServerRouteHandler::endSession(std::optional<QString> sessionId) {
  QPointer self(this);
  auto removeSession = [this, sessionId](std::optional<ReceiveSessionState> session) {
    if (!session || (sessionId && session->sessionId != *sessionId))
      return std::optional<ReceiveSessionState>();
    setSession(std::nullopt);
    return session;
  };
  const auto removed = co_await runSerialized(std::move(removeSession));
  if (!self) co_return;
  if (removed) {
    stopWatchdog(removed->sessionId);
    progress().removeSessionProgress(removed->sessionId);
  } else if (sessionId) {
    stopWatchdog(*sessionId);
  }
}

void ServerRouteHandler::afterSessionStep(const std::optional<ReceiveSessionState>& finishedSession) {
  if (!finishedSession) return;
  QTimer::singleShot(0, this, [this, session = *finishedSession] { finishReceivedSession(session); });
}

QCoro::Task<> ServerRouteHandler::finishReceivedSession(ReceiveSessionState session) {
  QPointer self(this);
  co_await endSession(session.sessionId);
  if (!self) co_return;
  Q_EMIT receiveSessionFinished(session);
}

}  // namespace calvane
