#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <stdexcept>

#include "protocol/HttpConnection.h"

class QSslSocket;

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

// The HTTPS listener: accepts encrypted connections within the limits and serves every request of
// them through one handler (usually HttpRouter::handler()).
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

  bool isListening() const;
  quint16 serverPort() const;
  // Connections open now, with those still in their TLS handshake.
  int connectionCount() const { return int(m_handshaking.size() + m_connections.size()); }
  const HttpServerLimits& limits() const { return m_limits; }

 Q_SIGNALS:
  void connectionCountChanged();

 private:
  class Listener;

  void onAccepted(QSslSocket* socket);
  void takePendingConnections();
  int connectionsFrom(const QHostAddress& address) const;

  HttpServerLimits m_limits;
  HttpHandler m_handler;
  Listener* m_listener = nullptr;
  QHash<QSslSocket*, QHostAddress> m_handshaking;
  QSet<HttpConnection*> m_connections;
};

}  // namespace calvane
