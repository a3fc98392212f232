/*
 * Runs the TLS listener and takes every connection through two stages. The nested Listener reports
 * a socket as soon as TCP accepts it, and onAccepted either refuses it or records it in
 * m_handshaking. Once its handshake is done, takePendingConnections moves it into an
 * HttpConnection held in m_connections, which removes itself through its finished signal. Both
 * collections count towards the limits, and close() empties both, so a socket has to be in one of
 * them for as long as it is open.
 */
#include "protocol/HttpServer.h"

#include <QNetworkProxy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include "common/Log.h"

namespace calvane {

namespace {

const Logger& serverLog() {
  static const Logger log(QStringLiteral("Server"));
  return log;
}

// Compares the text that callerIpText gives, so two addresses it writes alike count as one caller.
bool sameAddress(const QHostAddress& a, const QHostAddress& b) { return callerIpText(a) == callerIpText(b); }

}  // namespace

QSslConfiguration serverTlsConfiguration(const QByteArray& privateKeyPem, const QByteArray& certificatePem) {
  const QSslKey key(privateKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  if (key.isNull()) throw HttpServerError("The server's private key cannot be read");
  const QSslCertificate certificate(certificatePem, QSsl::Pem);
  if (certificate.isNull()) throw HttpServerError("The server's certificate cannot be read");
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setProtocol(QSsl::TlsV1_2OrLater);
  config.setLocalCertificate(certificate);
  config.setPrivateKey(key);
  // No authority vouches for a peer, and none is named to clients, who may then present any certificate.
  config.setCaCertificates({});
  // QueryPeer asks for a certificate but completes the handshake without a valid one; VerifyPeer
  // would turn self-signed callers away.
  config.setPeerVerifyMode(QSslSocket::QueryPeer);
  return config;
}

// QSslServer creates the socket of every TCP connection itself and only hands it over once the
// handshake is done; this is the one place to see (and bound) a connection before its handshake.
class HttpServer::Listener : public QSslServer {
 public:
  explicit Listener(HttpServer* owner) : QSslServer(owner), m_owner(owner) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    QSslServer::incomingConnection(descriptor);
    // The base class makes the socket as a child of this listener and does not return it. Other
    // children may still be in their handshake, so the descriptor picks out the new one.
    const auto sockets = findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly);
    for (auto* socket : sockets) {
      if (socket->socketDescriptor() == descriptor) {
        m_owner->onAccepted(socket);
        break;
      }
    }
  }

 private:
  HttpServer* m_owner;
};

HttpServer::HttpServer(HttpServerLimits limits, QObject* parent) : QObject(parent), m_limits(limits) {}

HttpServer::~HttpServer() { close(); }

void HttpServer::listen(const QSslConfiguration& tls, quint16 port, HttpHandler handler,
                        const QHostAddress& address) {
  // A second call replaces the first: the old listener and all its connections go before the new
  // port is tried.
  close();
  m_handler = std::move(handler);
  auto* listener = new Listener(this);
  listener->setProxy(QNetworkProxy::NoProxy);
  listener->setSslConfiguration(tls);
  listener->setHandshakeTimeout(int(m_limits.handshakeTimeout.count()));
  listener->setMaxPendingConnections(m_limits.maxConnections);
  connect(listener, &QSslServer::pendingConnectionAvailable, this, [this] { takePendingConnections(); });
  if (!listener->listen(address, port)) {
    const QString error = listener->errorString();
    delete listener;
    throw HttpServerError(QStringLiteral("Cannot listen on %1:%2: %3")
                              .arg(address.toString())
                              .arg(port)
                              .arg(error)
                              .toStdString());
  }
  // Set only after listening succeeded, so after a throw isListening() is false and serverPort()
  // is 0.
  m_listener = listener;
}

void HttpServer::close() {
  if (m_listener) {
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
  }
  // Closing the listener leaves accepted sockets open: every one of them is dropped here.
  const auto handshaking = m_handshaking.keys();
  // Emptied before the sockets are aborted: handlers that run during abort() or on destruction
  // then find no entry and do not report each socket separately.
  m_handshaking.clear();
  for (auto* socket : handshaking) {
    socket->abort();
    socket->deleteLater();
  }
  const auto connections = m_connections.values();
  m_connections.clear();
  for (auto* connection : connections) {
    // Cuts the finished handler, which would otherwise schedule the deletion and announce the
    // change for each connection again.
    connection->disconnect(this);
    connection->abort();
    connection->deleteLater();
  }
  if (!handshaking.isEmpty() || !connections.isEmpty()) Q_EMIT connectionCountChanged();
}

bool HttpServer::isListening() const { return m_listener && m_listener->isListening(); }

quint16 HttpServer::serverPort() const { return m_listener ? m_listener->serverPort() : 0; }

// Counts both stages, so unfinished handshakes use up a caller's allowance too.
int HttpServer::connectionsFrom(const QHostAddress& address) const {
  int count = 0;
  for (const auto& a : m_handshaking)
    if (sameAddress(a, address)) ++count;
  for (const auto* connection : m_connections)
    if (sameAddress(connection->peerAddress(), address)) ++count;
  return count;
}

void HttpServer::onAccepted(QSslSocket* socket) {
  const QHostAddress address = socket->peerAddress();
  // The new socket is not counted yet, hence >=. With a limit of 100, a connection arriving at 99
  // is accepted and the next one refused.
  if (connectionCount() >= m_limits.maxConnections ||
      connectionsFrom(address) >= m_limits.maxConnectionsPerAddress) {
    serverLog().fine(
        QStringLiteral("Refused a connection from %1: too many connections").arg(callerIpText(address)));
    socket->abort();
    socket->deleteLater();
    return;
  }
  m_handshaking.insert(socket, address);
  // Keeps the count right when a socket dies during its handshake. The pointer serves only as a
  // key here, since the socket is already being destroyed.
  connect(socket, &QObject::destroyed, this, [this, socket] {
    if (m_handshaking.remove(socket) > 0) Q_EMIT connectionCountChanged();
  });
  // A failed handshake would otherwise leave the socket to the listener's own clean-up.
  connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
    if (m_handshaking.contains(socket)) socket->deleteLater();
  });
  Q_EMIT connectionCountChanged();
}

void HttpServer::takePendingConnections() {
  while (m_listener && m_listener->hasPendingConnections()) {
    auto* socket = qobject_cast<QSslSocket*>(m_listener->nextPendingConnection());
    if (!socket) continue;
    m_handshaking.remove(socket);
    // Drops both handlers set in onAccepted, which apply only to the handshake stage.
    socket->disconnect(this);
    auto* connection = new HttpConnection(socket, m_handler, m_limits, this);
    m_connections.insert(connection);
    // Connected before start(), so a connection that ends at once is still removed. Moving a
    // socket between the stages leaves the total unchanged, so no signal is sent here.
    connect(connection, &HttpConnection::finished, this, [this, connection] {
      m_connections.remove(connection);
      connection->deleteLater();
      Q_EMIT connectionCountChanged();
    });
    connection->start();
  }
}

}  // namespace calvane
