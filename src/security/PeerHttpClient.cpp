/*
 * Sends HTTPS requests to peers over connections pooled per host and port. send() starts an
 * exchange, which gets its connection through assignConnection(): an idle one, a new one, or a
 * place in that endpoint's queue. A connection comes back through release() or drops out through
 * forget(), and both lead to serveQueue(), so a freed connection or slot goes to the request that
 * has waited longest. The destructor sets m_closing first, which keeps these callbacks away from
 * the pool while it is taken down.
 */
#include "security/PeerHttpClient.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>

#include "common/DecodeError.h"
#include "common/Log.h"
#include "common/RecordFields.h"
#include "security/PeerHttpClientConnection.h"
#include "security/PeerHttpClientExchange.h"
#include "security/TlsFingerprintCache.h"
#include "security/TlsPolicy.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kLog(u"PeerHttpClient"_s);
}  // namespace

// The flag is set before the signal, so a handler already sees the token as cancelled and a nested
// cancel() returns at once. Nothing resets it: a token cancels once.
void CancelToken::cancel() {
  if (m_cancelled) return;
  m_cancelled = true;
  Q_EMIT cancelled();
}

namespace {
class BytesBody final : public RequestBody {
 public:
  explicit BytesBody(QByteArray bytes) : m_bytes(std::move(bytes)) {}
  qint64 size() const override { return m_bytes.size(); }
  // Hands out all the bytes as one chunk and leaves an empty array behind, which the next call
  // returns as the end of the body.
  QByteArray nextChunk() override { return std::exchange(m_bytes, QByteArray()); }

 private:
  QByteArray m_bytes;
};
}  // namespace

std::shared_ptr<RequestBody> bytesBody(QByteArray bytes) { return std::make_shared<BytesBody>(std::move(bytes)); }

QByteArray PeerResponse::header(QByteArrayView name) const {
  for (const auto& [key, value] : headers) {
    if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

QJsonObject PeerResponse::jsonObject() const { return json::parseObject(body); }

PeerHttpError::PeerHttpError(Kind kind, const QString& message, std::optional<PeerResponse> response)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_response(std::move(response)) {}

QString toString(PeerHttpError::Kind kind) {
  switch (kind) {
    case PeerHttpError::Kind::connection: return u"connection"_s;
    case PeerHttpError::Kind::connectTimeout: return u"connectTimeout"_s;
    case PeerHttpError::Kind::sendTimeout: return u"sendTimeout"_s;
    case PeerHttpError::Kind::receiveTimeout: return u"receiveTimeout"_s;
    case PeerHttpError::Kind::certificate: return u"certificate"_s;
    case PeerHttpError::Kind::cancelled: return u"cancelled"_s;
    case PeerHttpError::Kind::badResponse: return u"badResponse"_s;
    case PeerHttpError::Kind::badRequest: return u"badRequest"_s;
    case PeerHttpError::Kind::status: return u"status"_s;
  }
  return {};
}

PeerHttpClient::PeerHttpClient(StoredSecurityContext securityContext, std::shared_ptr<TlsFingerprintCache> fingerprints,
                               PeerHttpClientOptions options, QObject* parent)
    : QObject(parent),
      m_securityContext(std::move(securityContext)),
      m_fingerprints(std::move(fingerprints)),
      m_options(std::move(options)) {}

PeerHttpClient::~PeerHttpClient() {
  // Failing an exchange or closing a connection below can call back into withdraw() or forget(),
  // which now return at once. The connections are children of this object, so they are deleted
  // with it.
  m_closing = true;
  auto endpoints = std::exchange(m_endpoints, {});
  for (auto& endpoint : endpoints) {
    for (const auto& exchange : endpoint.waiting) {
      if (exchange) exchange->fail(PeerHttpError::Kind::connection, u"The client was closed"_s);
    }
    for (const auto& connection : endpoint.connections) {
      if (connection) connection->close();
    }
  }
}

// Builds the settings once and gives a pointer into m_tls, valid as long as the client. A failure
// gives null and is not remembered, so the next call tries again.
const QSslConfiguration* PeerHttpClient::tlsConfiguration() {
  if (m_tls) return &*m_tls;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // No authority vouches for a peer: trust is the fingerprint rule, applied once the handshake has
  // shown the certificate and again before every request.
  tls.setCaCertificates({});
  // With peer verification on, a certificate without a known issuer would end the handshake before
  // its fingerprint could be compared.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  try {
    applyPeerTlsPolicy(tls);
  } catch (const std::exception&) {
    return nullptr;
  }
  const QSslCertificate certificate(certificatePem(m_securityContext.certificate).toLatin1(), QSsl::Pem);
  const QSslKey key(privateKeyPem(m_securityContext.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  if (certificate.isNull() || key.isNull()) return nullptr;
  tls.setLocalCertificate(certificate);
  tls.setPrivateKey(key);
  m_tls = tls;
  return &*m_tls;
}

// Null and closed entries would otherwise count towards maxConnectionsPerHost and hold back new
// connections.
void PeerHttpClient::dropClosed(Endpoint& endpoint) {
  endpoint.connections.removeIf([](const auto& c) { return c.isNull() || c->state() == PeerHttpClientConnection::State::closed; });
}

void PeerHttpClient::assignConnection(PeerHttpClientExchange* exchange) {
  const QSslConfiguration* tls = tlsConfiguration();
  if (!tls) {
    exchange->fail(PeerHttpError::Kind::badRequest, u"This installation's certificate or key cannot be used"_s);
    return;
  }
  Endpoint& endpoint = m_endpoints[exchange->key()];
  dropClosed(endpoint);
  for (const auto& connection : endpoint.connections) {
    if (!connection->isIdle()) continue;
    if (!connection->isReusable()) continue;
    connection->setIdle(false);
    exchange->attach(connection);
    return;
  }
  const bool warming = endpoint.warming && endpoint.warming->state() == PeerHttpClientConnection::State::connecting;
  // While a connection opened ahead is still connecting, a request queues even below the limit.
  // Otherwise the limit decides: with 6 allowed and all 6 busy, the seventh request waits.
  if (warming || endpoint.connections.size() >= m_options.maxConnectionsPerHost) {
    endpoint.waiting.push_back(exchange);
    return;
  }
  auto* connection =
      new PeerHttpClientConnection(exchange->host(), exchange->port(), *tls, m_fingerprints, m_options, this);
  connect(connection, &PeerHttpClientConnection::failed, this, [this, connection] { forget(connection); });
  connect(connection, &PeerHttpClientConnection::closed, this, [this, connection] { forget(connection); });
  endpoint.connections.append(connection);
  exchange->attach(connection);
  // Comes last: a failure reported during the call runs forget(), which must find the connection
  // in the list and may change the map that endpoint refers into.
  connection->open();
}

void PeerHttpClient::preconnect(const QString& host, int port) {
  if (m_closing) return;
  const QSslConfiguration* tls = tlsConfiguration();
  if (!tls) return;
  const QString key = TlsFingerprintCache::endpointKey(host, port);
  Endpoint& endpoint = m_endpoints[key];
  dropClosed(endpoint);
  if (!endpoint.connections.isEmpty()) return;
  kLog.fine(u"Connecting ahead to %1"_s.arg(key));
  auto* connection = new PeerHttpClientConnection(host, port, *tls, m_fingerprints, m_options, this);
  connect(connection, &PeerHttpClientConnection::failed, this,
          [this, connection](PeerHttpError::Kind kind, const QString& message) {
            // The requests that came meanwhile waited for this connection as for their own: they fail
            // with it, rather than start a second wait for a peer that did not answer the first.
            failWaiting(connection->key(), kind, message);
            // Must follow failWaiting(): forget() serves the queue and would open a new connection
            // for a request still in it.
            forget(connection);
          });
  connect(connection, &PeerHttpClientConnection::closed, this, [this, connection] { forget(connection); });
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  connect(connection, &PeerHttpClientConnection::ready, this, [this, connection, clock] {
    kLog.fine(u"Connection ahead to %1 ready in %2 ms"_s.arg(connection->key()).arg(clock->elapsed()));
    if (m_closing) return;
    // Marked idle first, so that serveQueue() finds it and hands it to the first waiting request.
    // With nobody waiting, the idle time-out starts to run.
    connection->setIdle(true);
    serveQueue(connection->key());
  });
  endpoint.connections.append(connection);
  endpoint.warming = connection;
  connection->open();
}

void PeerHttpClient::failWaiting(const QString& key, PeerHttpError::Kind kind, const QString& message) {
  if (m_closing) return;
  auto it = m_endpoints.find(key);
  if (it == m_endpoints.end()) return;
  // The queue is emptied before anyone is told, so a request queued by a failure handler is not
  // failed along with these.
  const auto waiting = std::exchange(it->waiting, {});
  for (const auto& exchange : waiting) {
    if (exchange && !exchange->isDone()) exchange->fail(kind, message);
  }
}

void PeerHttpClient::release(PeerHttpClientConnection* connection, bool reusable) {
  if (m_closing) {
    connection->close();
    return;
  }
  if (!reusable || !connection->isReusable()) {
    connection->close();  // tells forget() through closed() when it was open
    // Covers a connection that was closed already, for which close() emits nothing. If closed()
    // has just run forget(), this second call finds no entry and does nothing.
    forget(connection);
    return;
  }
  connection->setIdle(true);
  serveQueue(connection->key());
}

// Acts once per connection, because removeOne() finds nothing on a later call. Deletion is
// deferred since this can run inside a signal of that same connection. The freed slot may let a
// waiting request open a new one.
void PeerHttpClient::forget(PeerHttpClientConnection* connection) {
  if (m_closing) return;
  const QString key = connection->key();
  auto it = m_endpoints.find(key);
  if (it == m_endpoints.end()) return;
  if (!it->connections.removeOne(connection)) return;
  connection->deleteLater();
  serveQueue(key);
}

void PeerHttpClient::withdraw(PeerHttpClientExchange* exchange) {
  if (m_closing) return;
  auto it = m_endpoints.find(exchange->key());
  if (it == m_endpoints.end()) return;
  // Entries whose exchange has been destroyed are cleared out on the same pass.
  std::erase_if(it->waiting, [exchange](const auto& waiting) { return waiting == exchange || waiting.isNull(); });
}

// Serves waiting requests in order until the queue is empty or there is neither an idle connection
// nor room for a new one. With 6 of 6 connections open and one just released, the first request
// takes it; the next round finds none idle and 6 >= 6, and stops. Requests that are done or
// destroyed are dropped without using a connection.
void PeerHttpClient::serveQueue(const QString& key) {
  auto it = m_endpoints.find(key);
  if (it == m_endpoints.end()) return;
  while (!it->waiting.empty()) {
    const bool hasIdle = std::any_of(it->connections.cbegin(), it->connections.cend(), [](const auto& c) {
      return c && c->isIdle() && c->isReusable();
    });
    if (!hasIdle && it->connections.size() >= m_options.maxConnectionsPerHost) return;
    QPointer<PeerHttpClientExchange> next = it->waiting.front();
    it->waiting.pop_front();
    if (next && !next->isDone()) {
      assignConnection(next);
      it = m_endpoints.find(key);  // assignConnection may have touched the map
      if (it == m_endpoints.end()) return;
    }
  }
}

// Connections still in their handshake count as open.
int PeerHttpClient::openConnectionCount(const QString& host, int port) const {
  const auto it = m_endpoints.constFind(TlsFingerprintCache::endpointKey(host, port));
  if (it == m_endpoints.constEnd()) return 0;
  return static_cast<int>(std::count_if(it->connections.cbegin(), it->connections.cend(), [](const auto& c) {
    return c && c->state() != PeerHttpClientConnection::State::closed;
  }));
}

int PeerHttpClient::idleConnectionCount(const QString& host, int port) const {
  const auto it = m_endpoints.constFind(TlsFingerprintCache::endpointKey(host, port));
  if (it == m_endpoints.constEnd()) return 0;
  return static_cast<int>(std::count_if(it->connections.cbegin(), it->connections.cend(),
                                        [](const auto& c) { return c && c->isIdle() && c->isReusable(); }));
}

// The idle connections are collected first, because close() leads to forget(), which removes
// entries from the very lists being walked and may hand connections to waiting requests.
void PeerHttpClient::closeIdleConnections() {
  QList<QPointer<PeerHttpClientConnection>> idle;
  for (const auto& endpoint : std::as_const(m_endpoints)) {
    for (const auto& connection : endpoint.connections) {
      if (connection && connection->isIdle()) idle.append(connection);
    }
  }
  for (const auto& connection : idle) {
    if (connection) connection->close();
  }
}

QCoro::Task<PeerResponse> PeerHttpClient::send(PeerRequest request) {
  // The exchange lives in this frame; it tells its end from the event loop, never from inside one of
  // its own handlers, so it can safely go when this coroutine goes on.
  auto exchange = std::make_unique<PeerHttpClientExchange>(this, std::move(request));
  exchange->start();
  // An exchange can be done as soon as start() returns, for instance when its token is already
  // cancelled. Waiting for finished() then could miss the signal and never resume.
  if (!exchange->isDone()) co_await qCoro(exchange.get(), &PeerHttpClientExchange::finished);
  if (exchange->error()) throw PeerHttpError(*exchange->error());
  co_return std::move(*exchange->response());
}

QCoro::Task<PeerResponse> PeerHttpClient::get(const QUrl& url, CancelHandle cancel) {
  PeerRequest request;
  request.url = url;
  request.cancel = std::move(cancel);
  co_return co_await send(std::move(request));
}

QCoro::Task<PeerResponse> PeerHttpClient::postJson(const QUrl& url, const QJsonObject& body, CancelHandle cancel) {
  PeerRequest request;
  request.method = "POST";
  request.url = url;
  request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
  request.body = bytesBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  request.cancel = std::move(cancel);
  co_return co_await send(std::move(request));
}

std::unique_ptr<PeerHttpClient> createPeerHttpClient(std::chrono::milliseconds connectTimeout,
                                                     const StoredSecurityContext& securityContext,
                                                     std::shared_ptr<TlsFingerprintCache> fingerprints,
                                                     PeerClientOptions options) {
  PeerHttpClientOptions clientOptions;
  clientOptions.connectTimeout = connectTimeout;
  // Without a value of its own, the send time-out follows the connect time-out: connecting within
  // 2 s also means 2 s for a stalled send. An absent receive time-out stays absent, meaning no
  // limit.
  clientOptions.sendTimeout = options.sendTimeout.value_or(connectTimeout);
  clientOptions.receiveTimeout = options.receiveTimeout;
  clientOptions.idleTimeout = options.idleTimeout;
  clientOptions.uncompressResponses = options.uncompressResponses;
  return std::make_unique<PeerHttpClient>(securityContext, std::move(fingerprints), clientOptions);
}

}  // namespace calvane
