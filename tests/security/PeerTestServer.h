#pragma once

// A tiny HTTPS/1.1 server on loopback for the peer client's tests: it records what reaches it (down to
// the decrypted byte count per connection) and answers with whatever the test's handler says.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

#include "security/SecurityContext.h"
#include "security/TlsFingerprintCache.h"

namespace calvane::test {

struct ReceivedRequest {
  QByteArray method;
  QByteArray target;
  QList<std::pair<QByteArray, QByteArray>> headers;  // names lower-cased
  QByteArray body;                                   // empty unless the server keeps bodies
  qint64 bodyBytes = 0;
  int connection = 0;  // 1-based number of the connection it came on

  QByteArray header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
      if (key == name) return value;
    return {};
  }
  QByteArray path() const { return target.split('?').first(); }
};

struct CannedAnswer {
  int status = 200;
  QByteArray body = "{}";
  QList<std::pair<QByteArray, QByteArray>> headers;
  int delayMs = 0;         // answer this much later
  bool silent = false;     // never answer
  QByteArray raw;          // sent as it is instead of a composed answer
  bool close = false;      // close the connection after the answer
};

class PeerTestServer {
 public:
  using Handler = std::function<CannedAnswer(const ReceivedRequest&)>;

  explicit PeerTestServer(const StoredSecurityContext& identity) : identity(identity) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificatePem(identity.certificate).toLatin1(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(privateKeyPem(identity.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    server.setSslConfiguration(tls);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
      while (server.hasPendingConnections()) accept(static_cast<QSslSocket*>(server.nextPendingConnection()));
    });
    server.listen(QHostAddress::LocalHost, 0);
  }
  ~PeerTestServer() {
    for (auto& c : connections)
      if (c->socket) c->socket->abort();
  }

  quint16 port() const { return server.serverPort(); }
  QString fingerprint() const { return identity.certificateHash; }
  // Bytes of HTTP (after decryption) that reached the server on every connection together.
  qint64 bytesReceived() const {
    qint64 n = 0;
    for (const auto& c : connections) n += c->bytes;
    return n;
  }
  int connectionCount() const { return static_cast<int>(connections.size()); }
  int openConnectionCount() const {
    int n = 0;
    for (const auto& c : connections)
      if (c->socket && c->socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
  }
  void closeAllConnections() {
    for (auto& c : connections)
      if (c->socket) c->socket->disconnectFromHost();
  }

  StoredSecurityContext identity;
  Handler handler = [](const ReceivedRequest&) { return CannedAnswer{}; };
  QList<ReceivedRequest> requests;
  QList<QSslCertificate> clientCertificates;  // the certificate each connection's client presented
  bool keepBodies = true;
  bool readRequests = true;  // false: take nothing from the sockets (the client's sends stall)

 private:
  struct Connection {
    QPointer<QSslSocket> socket;
    int number = 0;
    QByteArray buffer;
    qint64 bytes = 0;
    bool inBody = false;
    qint64 remaining = 0;
    ReceivedRequest current;
  };

  void accept(QSslSocket* socket) {
    auto c = std::make_shared<Connection>();
    c->socket = socket;
    c->number = static_cast<int>(connections.size()) + 1;
    connections.push_back(c);
    // QSslServer hands sockets over once their handshake is done.
    clientCertificates.append(socket->peerCertificate());
    // A socket left unread still drains the network into its buffer unless that buffer is bounded.
    if (!readRequests) socket->setReadBufferSize(64 * 1024);
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, c] { read(*c); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  }

  void read(Connection& c) {
    if (!readRequests || !c.socket) return;
    const QByteArray data = c.socket->readAll();
    c.bytes += data.size();
    c.buffer += data;
    for (;;) {
      if (!c.inBody) {
        const qsizetype end = c.buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = c.buffer.left(end).split('\n');
        c.buffer.remove(0, end + 4);
        c.current = ReceivedRequest{};
        c.current.connection = c.number;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        c.current.method = first.value(0);
        c.current.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
          const qsizetype colon = lines[i].indexOf(':');
          if (colon > 0)
            c.current.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        c.remaining = c.current.header("content-length").toLongLong();
        c.inBody = true;
      }
      const qint64 take = std::min<qint64>(c.remaining, c.buffer.size());
      if (keepBodies) c.current.body += c.buffer.left(take);
      c.current.bodyBytes += take;
      c.buffer.remove(0, take);
      c.remaining -= take;
      if (c.remaining > 0) return;
      c.inBody = false;
      requests.append(c.current);
      answer(c.socket, handler(c.current));
    }
  }

  static void answer(QPointer<QSslSocket> socket, const CannedAnswer& a) {
    if (a.silent || !socket) return;
    QByteArray bytes = a.raw;
    if (bytes.isEmpty()) {
      bytes = "HTTP/1.1 " + QByteArray::number(a.status) + " Test\r\nContent-Length: " +
              QByteArray::number(a.body.size()) + "\r\n";
      for (const auto& [name, value] : a.headers) bytes += name + ": " + value + "\r\n";
      if (a.close) bytes += "Connection: close\r\n";
      bytes += "\r\n" + a.body;
    }
    auto send = [socket, bytes, close = a.close] {
      if (!socket) return;
      socket->write(bytes);
      if (close) socket->disconnectFromHost();
    };
    if (a.delayMs > 0) {
      QTimer::singleShot(a.delayMs, socket, send);
    } else {
      send();
    }
  }

  QSslServer server;
  std::vector<std::shared_ptr<Connection>> connections;
};

// A TCP port that takes connections and never says a word: a TLS handshake with it never ends.
class SilentTcpServer {
 public:
  SilentTcpServer() {
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
      while (server.hasPendingConnections()) sockets.append(server.nextPendingConnection());
    });
    server.listen(QHostAddress::LocalHost, 0);
  }
  quint16 port() const { return server.serverPort(); }
  QTcpServer server;
  QList<QPointer<QTcpSocket>> sockets;
};

// A loopback port that nothing listens on.
inline quint16 closedLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// One real identity per test executable: RSA key generation is slow enough to share.
inline const StoredSecurityContext& identityA() {
  static const StoredSecurityContext context = generateSecurityContext(QStringLiteral("Peer A"));
  return context;
}
inline const StoredSecurityContext& identityB() {
  static const StoredSecurityContext context = generateSecurityContext(QStringLiteral("Peer B"));
  return context;
}

}  // namespace calvane::test
