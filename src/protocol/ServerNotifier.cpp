/*
 * Runs the life of the HTTPS server. A start binds the listener, waits until it is ready and only
 * then publishes it as the notifier's state; a stop ends the session, closes the listener and
 * clears that state, which ServerContext reads and changes for the routes. The notifier may be
 * destroyed while a coroutine waits, so a QPointer is tested after a wait before members are used
 * again.
 */
#include "protocol/ServerNotifier.h"

#include <QPointer>
#include <algorithm>
#include <stdexcept>

#include "common/Log.h"
#include "http/HttpRouter.h"
#include "http/HttpServer.h"
#include "protocol/RouteAnswers.h"
#include "protocol/ServerDiscovery.h"
#include "security/FavoritesNotifier.h"
#include "security/SecurityContextNotifier.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

namespace {

const Logger& serverLog() {
  static const Logger log(QStringLiteral("Server"));
  return log;
}

}  // namespace

// ---- ServerContext ----

const ServerState& ServerContext::state() const {
  const auto& state = m_notifier.state();
  if (!state) throw std::logic_error("The server state was read while the server is stopped");
  return *state;
}

const std::optional<ServerState>& ServerContext::stateOrNull() const { return m_notifier.state(); }

bool ServerContext::update(const std::function<ServerState(const ServerState&)>& change) {
  const auto& current = m_notifier.state();
  if (!current) return false;
  // The change is complete before setState is called, so an exception from it leaves the old state
  // in place.
  m_notifier.setState(change(*current));
  return true;
}

// ---- listener ----

std::shared_ptr<HttpServer> bindHttpsServer(int port, HttpHandler handler, const QSslConfiguration& tls,
                                            const HttpServerLimits& limits, const QHostAddress& address) {
  // Deleted later: the last holder may let go while one of the server's own signals is being handled.
  std::shared_ptr<HttpServer> server(new HttpServer(limits), [](HttpServer* s) {
    // Closing happens at once; only the deletion waits for the event loop.
    s->close();
    s->deleteLater();
  });
  server->listen(tls, quint16(port), std::move(handler), address);
  return server;
}

// ---- ServerNotifier ----

ServerNotifier::ServerNotifier(state::Container& container, ServerOptions options)
    : Notifier(std::nullopt), m_container(container), m_options(std::move(options)) {}

// Callers of startServer may still hold the shared server through the state they were given, so it
// is closed here and not left to its last holder.
ServerNotifier::~ServerNotifier() {
  if (state() && state()->httpServer) state()->httpServer->close();
}

ServerContext& ServerNotifier::context() {
  if (!m_context) m_context = std::make_unique<ServerContext>(m_container, *this);
  return *m_context;
}

// Built on first use and then kept, so restarts and answerPendingPairRequest work with the same
// handler as the registered routes.
ServerRouteHandler& ServerNotifier::routeHandler() {
  if (!m_routeHandler) m_routeHandler = std::make_unique<ServerRouteHandler>(context(), m_options.routes);
  return *m_routeHandler;
}

// Gives nullopt when a server is already running or the notifier goes away before the new one is
// published. A failed readiness wait is rethrown and leaves the state empty.
QCoro::Task<std::optional<ServerState>> ServerNotifier::startServer(QString alias, int port) {
  if (state()) {
    serverLog().info(QStringLiteral("Server already running."));
    co_return std::nullopt;
  }
  QPointer self(this);
  alias = alias.trimmed();
  if (alias.isEmpty()) {
    alias = co_await getDefaultAlias();
    if (!self) co_return std::nullopt;
  }
  // The listener casts the port to quint16, which would turn 70000 into 4464, so values out of
  // range take the default instead.
  if (port < 1 || port > 65535) port = kDefaultPort;

  // Held by value across the waits, so the routes, the TLS setup and the readiness check all use
  // the same certificate.
  const StoredSecurityContext identity = m_container.read(securityContextProvider).state();
  HttpRouter router;
  registerRoutes(routeHandler(), RouteParams{alias, identity.certificateHash, port}, router);

  serverLog().info(QStringLiteral("Starting server..."));
  const QSslConfiguration tls = serverTlsConfiguration(privateKeyPem(identity.privateKey).toLatin1(),
                                                       certificatePem(identity.certificate).toLatin1());
  auto server = bindHttpsServer(port, router.handler(), tls, m_options.limits, m_options.bindAddress);
  // A favourite keeps its places on the server however many strangers hold connections.
  server->setTrustedPeer([&container = m_container](const QString& fingerprint) {
    // Read anew at each call, so a favourite added while the server runs counts without a restart.
    const auto& favorites = container.read(favoritesProvider).state();
    return std::any_of(favorites.begin(), favorites.end(), [&](const FavoriteDevice& favorite) {
      return routes::sameFingerprint(favorite.fingerprint, fingerprint);
    });
  });

  std::exception_ptr notReady;
  try {
    co_await waitUntilServerReady(identity.certificateHash, port, identity, m_options.readinessTries,
                                  m_options.readinessDelay, m_options.readinessConnectTimeout);
  } catch (...) {
    // Kept for later, so that one branch closes the listener both for a failed wait and for a
    // vanished notifier.
    notReady = std::current_exception();
  }
  if (notReady || !self) {
    // The server is not in the state yet, so neither stopServer nor the destructor would close it.
    server->close();
    if (notReady) std::rethrow_exception(notReady);
    co_return std::nullopt;
  }

  ServerState next{server, alias, port};
  serverLog().info(QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port));
  // From here on the server counts as running. Advertising follows later, so peers are not pointed
  // to a listener that is not ready.
  setState(next);

  if (m_container.read(settingsProvider).state().mdnsScan) {
    auto& discovery = m_container.read(serverDiscoveryProvider);
    co_await discovery.startAdvertising(port);
    // The start itself succeeded, so the state is returned, although the destructor has closed its
    // listener by now.
    if (!self) co_return next;
    co_await discovery.startBrowsing();
  }
  co_return next;
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::startServerFromSettings() {
  const auto& settings = m_container.read(settingsProvider).state();
  return startServer(settings.deviceName, settings.port);
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::restartServer(QString alias, int port) {
  QPointer self(this);
  co_await stopServer();
  if (!self) co_return std::nullopt;
  co_return co_await startServer(std::move(alias), port);
}

// The settings are read after the stop, so changes made while it was running take effect.
QCoro::Task<std::optional<ServerState>> ServerNotifier::restartServerFromSettings() {
  QPointer self(this);
  co_await stopServer();
  if (!self) co_return std::nullopt;
  co_return co_await startServerFromSettings();
}

// Discovery goes quiet first, so that the server is no longer announced while it shuts down. The
// session ends while the state is still set, because it is stored there and could not be updated
// afterwards.
QCoro::Task<> ServerNotifier::stopServer() {
  QPointer self(this);
  serverLog().info(QStringLiteral("Stopping server..."));
  auto& discovery = m_container.read(serverDiscoveryProvider);
  co_await discovery.stopAdvertising();
  if (!self) co_return;
  co_await discovery.stopBrowsing();
  if (!self) co_return;
  co_await routeHandler().endSession();
  if (!self) co_return;
  // Tested at this point because the server may not have been running, or another stop may have
  // cleared the state during the waits.
  if (state() && state()->httpServer) state()->httpServer->close();
  setState(std::nullopt);
  serverLog().info(QStringLiteral("Server stopped."));
}

void answerPendingPairRequest(state::Container& container, bool decision) {
  container.read(serverProvider).routeHandler().answerPairRequest(decision);
}

}  // namespace calvane
