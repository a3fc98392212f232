/*
 * Accepts TCP connections, runs their TLS handshakes and gives each encrypted socket that may stay
 * to an HttpConnection with the handler. A socket passes from the listener to onIncoming, waits in
 * m_handshaking under a deadline, and is moved to m_connections by onEncrypted. Limits are applied
 * twice: admit before the handshake, when the peer is still unknown, and keepUntrusted after it,
 * when the certificate has shown whether the peer is trusted. Both may call makeRoom to push out a
 * connection of a busier address.
 */
#include "http/HttpServer.h"

#include <QNetworkProxy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <limits>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <unistd.h>
#endif

#include "common/Log.h"
#include "security/TlsPolicy.h"

namespace calvane {

namespace {

constexpr int kAcceptRetryMs = 100;

const Logger& serverLog() {
  static const Logger log(QStringLiteral("Server"));
  return log;
}

void closeDescriptor(qintptr descriptor) {
#ifdef Q_OS_WIN
  ::closesocket(SOCKET(descriptor));
#else
  ::close(int(descriptor));
#endif
}

}  // namespace

// Reads the key as RSA in PEM form without a passphrase. Failures, those of the TLS policy
// included, reach the caller as HttpServerError.
QSslConfiguration serverTlsConfiguration(const QByteArray& privateKeyPem, const QByteArray& certificatePem) {
  const QSslKey key(privateKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  if (key.isNull()) throw HttpServerError("The server's private key cannot be read");
  const QSslCertificate certificate(certificatePem, QSsl::Pem);
  if (certificate.isNull()) throw HttpServerError("The server's certificate cannot be read");
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  try {
    applyPeerTlsPolicy(config);
  } catch (const std::exception& e) {
    throw HttpServerError(e.what());
  }
  // These settings follow the policy, so they win over whatever it chose for the same fields.
  config.setLocalCertificate(certificate);
  config.setPrivateKey(key);
  // No authority vouches for a peer, and none is named to clients, who may then present any certificate.
  config.setCaCertificates({});
  // QueryPeer requests a certificate but lets the handshake succeed without one; onEncrypted
  // judges the peer by its fingerprint.
  config.setPeerVerifyMode(QSslSocket::QueryPeer);
  return config;
}

// A plain TCP listener: the server runs the TLS handshakes itself. QSslServer counts the sockets in
// their handshake as pending connections and stops accepting at its maximum until a handshake times
// out, also when those sockets are long gone, so a burst of aborted handshakes shut it for good.
// Here every connection is taken at once and the server's own limits decide.
class HttpServer::Listener : public QTcpServer {
 public:
  explicit Listener(HttpServer* owner) : QTcpServer(owner), m_owner(owner) {}

 protected:
  // Passes on the bare descriptor, so QTcpServer creates no socket and queues nothing as pending.
  void incomingConnection(qintptr descriptor) override { m_owner->onIncoming(descriptor); }

 private:
  HttpServer* m_owner;
};

HttpServer::HttpServer(HttpServerLimits limits, QObject* parent) : QObject(parent), m_limits(limits) {}

// Drops the sockets while the maps still exist; QObject would delete remaining children only after
// the members are gone.
HttpServer::~HttpServer() { close(); }

void HttpServer::listen(const QSslConfiguration& tls, quint16 port, HttpHandler handler,
                        const QHostAddress& address) {
  // Listening again drops the connections of the earlier run first. If the bind then fails, the
  // server stays stopped, because m_listener is set only after success.
  close();
  m_handler = std::move(handler);
  m_tls = tls;
  auto* listener = new Listener(this);
  listener->setProxy(QNetworkProxy::NoProxy);
  if (!listener->listen(address, port)) {
    const QString error = listener->errorString();
    delete listener;
    throw HttpServerError(QStringLiteral("Cannot listen on %1:%2: %3")
                              .arg(address.toString())
                              .arg(port)
                              .arg(error)
                              .toStdString());
  }
  // Out of descriptors, the listener stops accepting: try again a moment later rather than never.
  connect(listener, &QTcpServer::acceptError, this, [this, listener](QAbstractSocket::SocketError error) {
    serverLog().warning(QStringLiteral("Cannot accept a connection: %1").arg(int(error)));
    // The listener is the timer's context, so a retry still pending when it is deleted never runs.
    QTimer::singleShot(kAcceptRetryMs, listener, [listener] { listener->resumeAccepting(); });
  });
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
  // Emptied before the sockets are touched, so code reached while they are aborted no longer finds
  // them. deleteLater allows close() to be called from a signal of one of these objects.
  m_handshaking.clear();
  for (auto* socket : handshaking) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  const auto connections = m_connections.keys();
  m_connections.clear();
  for (auto* connection : connections) {
    connection->disconnect(this);
    connection->abort();
    connection->deleteLater();
  }
  // One signal covers the whole shutdown, and none is sent when nothing was open.
  if (!handshaking.isEmpty() || !connections.isEmpty()) Q_EMIT connectionCountChanged();
}

bool HttpServer::isListening() const { return m_listener && m_listener->isListening(); }

quint16 HttpServer::serverPort() const { return m_listener ? m_listener->serverPort() : 0; }

void HttpServer::onIncoming(qintptr descriptor) {
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    closeDescriptor(descriptor);
    return;
  }
  const QHostAddress address = socket->peerAddress();
  // An IPv4-mapped IPv6 address gets the same key as its plain IPv4 form, so both count towards
  // one address.
  const QString key = callerIpText(address);
  if (!admit(key)) {
    serverLog().fine(QStringLiteral("Refused a connection from %1: too many connections").arg(key));
    socket->abort();
    socket->deleteLater();
    return;
  }
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  deadline->setInterval(m_limits.handshakeTimeout);
  // Registered before the signals are connected and encryption starts: dropHandshake ignores a
  // socket that is not in the map, so an early failure would otherwise leave it behind. The rising
  // number records age, lower meaning older.
  m_handshaking.insert(socket, Handshake{address, key, ++m_accepted, deadline});
  connect(deadline, &QTimer::timeout, this, [this, socket] {
    serverLog().fine(
        QStringLiteral("TLS handshake with %1 timed out").arg(m_handshaking.value(socket).addressKey));
    dropHandshake(socket);
  });
  connect(socket, &QSslSocket::encrypted, this, [this, socket] { onEncrypted(socket); });
  connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { dropHandshake(socket); });
  // An error and a disconnect may both be reported for one socket; the second finds no entry and
  // does nothing.
  connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { dropHandshake(socket); });
  Q_EMIT connectionCountChanged();
  deadline->start();
  socket->setSslConfiguration(m_tls);
  socket->startServerEncryption();
}

// Counts the address's handshakes and its untrusted open connections. A trusted peer is not
// recognised until its handshake ends, so until then it counts here too. With a limit of 8 per
// address, the ninth is refused even if the server is otherwise empty.
bool HttpServer::admit(const QString& addressKey) {
  int fromAddress = 0;
  for (const auto& handshake : std::as_const(m_handshaking))
    if (handshake.addressKey == addressKey) ++fromAddress;
  for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
    if (!it.key()->isTrustedPeer() && it->addressKey == addressKey) ++fromAddress;
  if (fromAddress >= m_limits.maxConnectionsPerAddress) return false;
  if (connectionCount() < m_limits.maxConnections) return true;
  return makeRoom(addressKey, fromAddress, true);
}

// Holds untrusted connections below the places reserved for trusted ones. With maxConnections 100
// and reservedConnections 20, the newcomer stays freely while up to 79 are open; at 80, another
// must leave. It has to run before the newcomer enters m_connections.
bool HttpServer::keepUntrusted(const QString& addressKey) {
  int open = 0;
  int fromAddress = 0;
  for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
    if (it.key()->isTrustedPeer()) continue;
    ++open;
    if (it->addressKey == addressKey) ++fromAddress;
  }
  if (open < m_limits.maxConnections - m_limits.reservedConnections) return true;
  // Handshakes are spared here, since dropping one would not lower the number of open untrusted
  // connections.
  return makeRoom(addressKey, fromAddress, false);
}

// Drops one connection in favour of the newcomer, or returns false when no address is busy enough.
// newcomerCount leaves out the newcomer itself: if its address holds 1, another must hold at least
// 3, and the exchange leaves both with 2.
bool HttpServer::makeRoom(const QString& addressKey, int newcomerCount, bool handshakesToo) {
  QHash<QString, int> counts;
  for (const auto& handshake : std::as_const(m_handshaking)) ++counts[handshake.addressKey];
  for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
    if (!it.key()->isTrustedPeer()) ++counts[it->addressKey];

  // The victim: of the addresses holding at least two more than the newcomer's, the one holding the
  // most; of its connections that only wait on their peer, the oldest. Two more, so that the places
  // only ever move towards an even share, and two equal addresses never push each other out in turn.
  QSslSocket* handshakeVictim = nullptr;
  HttpConnection* connectionVictim = nullptr;
  int victimCount = newcomerCount + 2;
  quint64 victimOrder = std::numeric_limits<quint64>::max();
  // Updates the best candidate as a side effect, so a true result must be followed by storing the
  // victim. The orders come from one counter, which makes handshakes and open connections
  // comparable by age.
  const auto better = [&](const QString& key, quint64 order) {
    const int count = counts.value(key);
    if (key == addressKey || count < victimCount || (count == victimCount && order >= victimOrder))
      return false;
    victimCount = count;
    victimOrder = order;
    return true;
  };
  if (handshakesToo) {
    for (auto it = m_handshaking.cbegin(); it != m_handshaking.cend(); ++it) {
      if (better(it->addressKey, it->order)) handshakeVictim = it.key();
    }
  }
  for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
    if (it.key()->isTrustedPeer() || !it.key()->isWaitingOnPeer()) continue;
    if (better(it->addressKey, it->order)) {
      connectionVictim = it.key();
      // At most one victim is set: an open connection that beats the chosen handshake replaces it.
      handshakeVictim = nullptr;
    }
  }
  if (!handshakeVictim && !connectionVictim) return false;
  // Logged first, because dropping a handshake removes the entry its address is read from.
  serverLog().fine(QStringLiteral("Dropped a connection from %1 to make room for %2")
                       .arg(handshakeVictim ? m_handshaking.value(handshakeVictim).addressKey
                                            : m_connections.value(connectionVictim).addressKey,
                            addressKey));
  if (handshakeVictim) {
    dropHandshake(handshakeVictim);
  } else {
    connectionVictim->abort();
  }
  return true;
}

void HttpServer::dropHandshake(QSslSocket* socket) {
  if (m_handshaking.remove(socket) == 0) return;
  // Disconnected before the abort, whose own disconnected signal would otherwise call back in
  // here.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  Q_EMIT connectionCountChanged();
}

void HttpServer::onEncrypted(QSslSocket* socket) {
  const auto handshake = m_handshaking.take(socket);
  // An entry already removed comes back as a default one without a deadline, and there is nothing
  // left to do.
  if (!handshake.deadline) return;
  delete handshake.deadline;
  // From here the socket's signals concern the HttpConnection, no longer the handshake.
  socket->disconnect(this);
  // Without a m_trustedPeer callback nobody is trusted. A peer that sent no certificate is looked
  // up with an empty fingerprint.
  const bool trusted = m_trustedPeer && m_trustedPeer(peerCertificateFingerprint(socket->peerCertificate()));
  if (!trusted && !keepUntrusted(handshake.addressKey)) {
    serverLog().fine(
        QStringLiteral("Closed a connection from %1: too many connections").arg(handshake.addressKey));
    socket->abort();
    socket->deleteLater();
    Q_EMIT connectionCountChanged();
    return;
  }
  auto* connection = new HttpConnection(socket, m_handler, m_limits, trusted, this);
  // Keeps the order given on arrival, so makeRoom measures age from acceptance, not from the end
  // of the handshake.
  m_connections.insert(connection, Open{handshake.addressKey, handshake.order});
  connect(connection, &HttpConnection::finished, this, [this, connection] {
    if (m_connections.remove(connection) == 0) return;
    connection->deleteLater();
    Q_EMIT connectionCountChanged();
  });
  // Started last, so a connection that finishes at once is already in the map and its finished
  // signal is heard.
  connection->start();
}

}  // namespace calvane
