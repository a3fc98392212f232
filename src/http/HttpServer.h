#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <functional>
#include <stdexcept>

#include "http/HttpConnection.h"

class QSslSocket;
class QTimer;

namespace calvane {

// The server could not be set up: the port is taken, the key or certificate is unusable.
class HttpServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The TLS context of the server: its key and certificate (PEM), TLS 1.2 or later, and a client
// certificate asked for but not required. Clients are self-signed, so nothing is verified here: what
// a handler trusts is the fingerprint of the certificate the caller presented (HttpRequest).
// Throws HttpServerError when the key or the certificate cannot be read.
QSslConfiguration serverTlsConfiguration(const QByteArray& privateKeyPem, const QByteArray& certificatePem);

// Tells whether the certificate fingerprint (lower-case hex, empty without a certificate) is one of a
// peer the server keeps serving whoever else holds connections.
using TrustedPeerTest = std::function<bool(const QString& fingerprint)>;

// The HTTPS listener: accepts encrypted connections within the limits and serves every request of
// them through one handler (usually HttpRouter::handler()).
//
// Admission, as docs/ARCHITECTURE.md explains: accepting never pauses; a connection over a limit is
// closed at once. An address holds at most maxConnectionsPerAddress connections not known to be a
// trusted peer's, and such connections hold at most maxConnections - reservedConnections places once
// their handshake is done, so the reserve stays free for handshakes and trusted peers. Where a limit
// in all is reached, a newcomer makes room by pushing out the oldest connection of the address that
// holds the most, if that address holds at least two more than the newcomer's, and only a connection
// that merely waits on its peer; a trusted peer's connection is never pushed out.
class HttpServer : public QObject {
  Q_OBJECT
 public:
  explicit HttpServer(HttpServerLimits limits = {}, QObject* parent = nullptr);
  ~HttpServer() override;

  // Listens on the address (any IPv4 address by default, so callers appear as plain IPv4) and port;
  // port 0 takes a free one. Throws HttpServerError when it cannot listen.
  void listen(const QSslConfiguration& tls, quint16 port, HttpHandler handler,
              const QHostAddress& address = QHostAddress(QHostAddress::AnyIPv4));
  // Stops listening and drops every open connection, also those still in their handshake.
  void close();
  // Asked once per connection, when its handshake is done. Without it no caller is trusted.
  void setTrustedPeer(TrustedPeerTest test) { m_trustedPeer = std::move(test); }

  bool isListening() const;
  quint16 serverPort() const;
  // Connections open now, with those still in their TLS handshake.
  int connectionCount() const { return int(m_handshaking.size() + m_connections.size()); }
  const HttpServerLimits& limits() const { return m_limits; }

 Q_SIGNALS:
  void connectionCountChanged();

 private:
  class Listener;
  struct Handshake {
    QHostAddress address;
    QString addressKey;
    quint64 order = 0;
    QTimer* deadline = nullptr;
  };
  struct Open {
    QString addressKey;
    quint64 order = 0;
  };

  void onIncoming(qintptr descriptor);
  bool admit(const QString& addressKey);
  bool keepUntrusted(const QString& addressKey);
  bool makeRoom(const QString& addressKey, int newcomerCount, bool handshakesToo);
  void dropHandshake(QSslSocket* socket);
  void onEncrypted(QSslSocket* socket);

  HttpServerLimits m_limits;
  HttpHandler m_handler;
  TrustedPeerTest m_trustedPeer;
  QSslConfiguration m_tls;
  Listener* m_listener = nullptr;
  quint64 m_accepted = 0;
  QHash<QSslSocket*, Handshake> m_handshaking;
  QHash<HttpConnection*, Open> m_connections;
};

}  // namespace calvane
