#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "http/HttpConnection.h"
#include "protocol/ServerContext.h"
#include "protocol/ServerRouteHandler.h"
#include "protocol/ServerState.h"
#include "security/SecurityContext.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

class HttpRouter;
class HttpServer;

// The server did not answer its own readiness probe. what() is the message; url() the probe address.
class ServerReadinessError : public std::runtime_error {
 public:
  ServerReadinessError(const QString& message, QString url)
      : std::runtime_error(message.toStdString()), m_url(std::move(url)) {}
  const QString& url() const { return m_url; }

 private:
  QString m_url;
};

struct ServerOptions {
  ServerRouteOptions routes;
  HttpServerLimits limits;
  // Every IPv4 address, so that callers appear as plain IPv4 and address checks hold.
  QHostAddress bindAddress{QHostAddress::AnyIPv4};
  int readinessTries = 20;
  std::chrono::milliseconds readinessDelay{50};
  std::chrono::milliseconds readinessConnectTimeout{500};
};

// The listening HTTPS server on the address and port with the TLS context, serving every request
// through `handler`. Throws HttpServerError when it cannot listen.
std::shared_ptr<HttpServer> bindHttpsServer(
    int port, HttpHandler handler, const QSslConfiguration& tls, const HttpServerLimits& limits = {},
    const QHostAddress& address = QHostAddress(QHostAddress::AnyIPv4));

// Completes once the server at 127.0.0.1:port answers its info route with 412 "Self-discovered" over
// a certificate whose fingerprint is `ownFingerprint`; tries `tries` times, `delay` apart, and then
// fails with ServerReadinessError "HTTPS server did not become ready: <last failure>".
QCoro::Task<> waitUntilServerReady(QString ownFingerprint, int port, StoredSecurityContext identity,
                                   int tries = 20,
                                   std::chrono::milliseconds delay = std::chrono::milliseconds(50),
                                   std::chrono::milliseconds connectTimeout = std::chrono::milliseconds(500));

// Registers the nine routes of the peer protocol; each holds the route handler (weakly) and the alias,
// fingerprint and port of this start.
void registerRoutes(ServerRouteHandler& handler, const RouteParams& params, HttpRouter& router);

// The server's life: absent while stopped, the running ServerState otherwise. Its route handler is made
// on first use and kept across restarts.
class ServerNotifier : public state::Notifier<std::optional<ServerState>> {
 public:
  explicit ServerNotifier(state::Container& container, ServerOptions options = {});
  ~ServerNotifier() override;

  // The new state, or nothing when a server runs already (that one goes on unchanged). A blank alias
  // becomes the computer's name, a port outside 1..65535 becomes 41283. Throws the bind's or the
  // readiness check's error; the state stays absent then.
  QCoro::Task<std::optional<ServerState>> startServer(QString alias, int port);
  // startServer with the settings' device name and port at the moment of the call.
  QCoro::Task<std::optional<ServerState>> startServerFromSettings();
  // stopServer, then startServer. Callers copy the returned alias and port back into the settings.
  QCoro::Task<std::optional<ServerState>> restartServer(QString alias, int port);
  QCoro::Task<std::optional<ServerState>> restartServerFromSettings();
  // Stops DNS-SD, ends the receive session, closes the listener with its connections. Never fails.
  QCoro::Task<> stopServer();

  bool isRunning() const { return state().has_value(); }
  ServerRouteHandler& routeHandler();
  ServerContext& context();

 private:
  state::Container& m_container;
  ServerOptions m_options;
  std::unique_ptr<ServerContext> m_context;
  std::unique_ptr<ServerRouteHandler> m_routeHandler;
};

inline const state::Provider<ServerNotifier> serverProvider{
    "serverProvider", [](state::Container& c) { return std::make_shared<ServerNotifier>(c); }};

// The pairing request page's answer: the route handler's answerPairRequest of the running notifier.
void answerPendingPairRequest(state::Container& container, bool decision);

}  // namespace calvane
