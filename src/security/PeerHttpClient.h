#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "security/SecurityContext.h"

namespace calvane {

class TlsFingerprintCache;
class PeerHttpClientConnection;
class PeerHttpClientExchange;

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// Cancels every request that carries it, at once; a request started with a cancelled token fails
// straight away.
class CancelToken : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void cancel();
  bool isCancelled() const { return m_cancelled; }

 Q_SIGNALS:
  void cancelled();

 private:
  bool m_cancelled = false;
};

using CancelHandle = std::shared_ptr<CancelToken>;
inline CancelHandle makeCancelHandle() { return std::make_shared<CancelToken>(); }

// A request body handed to the connection chunk by chunk, so that a file is never held whole.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  // The exact number of bytes the chunks add up to (the Content-Length).
  virtual qint64 size() const = 0;
  // The next chunk; empty once the body is exhausted. Throws std::runtime_error when the source cannot
  // be read or ends before size() bytes.
  virtual QByteArray nextChunk() = 0;
};

std::shared_ptr<RequestBody> bytesBody(QByteArray bytes);

struct PeerRequest {
  QByteArray method = "GET";
  QUrl url;  // absolute https URL
  HttpHeaderList headers;
  std::shared_ptr<RequestBody> body;  // none: no body
  CancelHandle cancel;
  // (body bytes that have left the socket, body size) while the body goes out.
  std::function<void(qint64 sent, qint64 total)> onSendProgress;
};

struct PeerResponse {
  int status = 0;
  QByteArray reason;  // the reason phrase of the status line
  HttpHeaderList headers;
  QByteArray body;  // decompressed when the client decompresses and the peer compressed it

  // The first value of a header (name compared without case), or an empty array.
  QByteArray header(QByteArrayView name) const;
  // The body as a JSON object; throws DecodeError when it is none.
  QJsonObject jsonObject() const;
};

// Why a request failed. Every failure of the client is one of these; an answer outside 200..299 is
// `status` and still carries the response.
class PeerHttpError : public std::runtime_error {
 public:
  enum class Kind {
    connection,      // refused, unreachable, reset or closed before the answer was complete
    connectTimeout,  // no TLS connection within the connect time-out
    sendTimeout,     // the request's bytes stopped leaving for the send time-out
    receiveTimeout,  // no byte of the answer for the receive time-out
    certificate,     // the peer's certificate is not the one expected at that address
    cancelled,
    badResponse,     // the answer is no HTTP/1.x the client can read, or it is too large
    badRequest,      // the request cannot be sent as given (URL, headers, body source)
    status,          // an answer outside 200..299
  };

  PeerHttpError(Kind kind, const QString& message, std::optional<PeerResponse> response = std::nullopt);

  Kind kind() const { return m_kind; }
  const QString& message() const { return m_message; }
  const std::optional<PeerResponse>& response() const { return m_response; }
  // No connection to the peer could be made or kept: the peer may have gone.
  bool isConnectionFailure() const { return m_kind == Kind::connection || m_kind == Kind::connectTimeout; }

 private:
  Kind m_kind;
  QString m_message;
  std::optional<PeerResponse> m_response;
};

QString toString(PeerHttpError::Kind kind);

// The time-outs and connection handling of one client. A time-out of 24 days or more means none: Qt's
// timers cannot count that far, and in practice it is no limit.
struct PeerHttpClientOptions {
  std::chrono::milliseconds connectTimeout{2000};  // TCP connect and TLS handshake together
  std::optional<std::chrono::milliseconds> sendTimeout;     // none: no limit; a stall of the request's bytes
  std::optional<std::chrono::milliseconds> receiveTimeout;  // none: no limit; a silence of the answer
  std::chrono::milliseconds idleTimeout{15000};             // an unused kept-alive connection closes
  bool uncompressResponses = true;
  int maxConnectionsPerHost = 6;
  qint64 maxResponseBodyBytes = 1024 * 1024;  // answers are JSON records; anything larger is refused
};

// The HTTPS client of the peer protocol, on QSslSocket, with the guarantees the protocol needs:
// - the peer certificate's fingerprint is checked against the fingerprint cache immediately before
//   every request is written, on new and reused connections alike, so no byte of a request reaches an
//   unexpected peer;
// - it presents this installation's certificate when a server asks for one;
// - redirects are never followed (a 3xx is an answer like any other non-2xx);
// - no proxy is ever used;
// - bodies are streamed and paced on the bytes the socket still holds, plain and encrypted.
// Connections are kept alive per host and port, at most maxConnectionsPerHost at once.
class PeerHttpClient : public QObject {
  Q_OBJECT
 public:
  PeerHttpClient(StoredSecurityContext securityContext, std::shared_ptr<TlsFingerprintCache> fingerprints,
                 PeerHttpClientOptions options, QObject* parent = nullptr);
  ~PeerHttpClient() override;

  const PeerHttpClientOptions& options() const { return m_options; }
  TlsFingerprintCache& fingerprintCache() const { return *m_fingerprints; }

  // Sends the request and gives the answer when its status is 200..299; throws PeerHttpError otherwise.
  QCoro::Task<PeerResponse> send(PeerRequest request);
  QCoro::Task<PeerResponse> get(const QUrl& url, CancelHandle cancel = {});
  // POST with a compact JSON body ("Content-Type: application/json").
  QCoro::Task<PeerResponse> postJson(const QUrl& url, const QJsonObject& body, CancelHandle cancel = {});

  // Opens a connection to host:port ahead of a request that is about to come, unless one is open or
  // opening: the handshake then runs beside whatever the caller does first. The connection waits idle
  // like any other and the fingerprint rule applies to it as to every connection. Nothing is sent.
  void preconnect(const QString& host, int port);

  // Connections to host:port, open (busy or idle) and idle only.
  int openConnectionCount(const QString& host, int port) const;
  int idleConnectionCount(const QString& host, int port) const;
  // Closes every idle connection; busy ones close when their request ends.
  void closeIdleConnections();

 private:
  friend class PeerHttpClientExchange;

  struct Endpoint {
    QList<QPointer<PeerHttpClientConnection>> connections;
    // Opened by preconnect and not yet handed to a request: a request waits for it rather than open
    // a second connection.
    QPointer<PeerHttpClientConnection> warming;
    std::deque<QPointer<PeerHttpClientExchange>> waiting;
  };

  // The TLS settings of every connection, built on the first connection so that a damaged stored
  // identity surfaces as a failed request, not at start.
  const QSslConfiguration* tlsConfiguration();
  // Gives the exchange an idle connection, a new one, or a place in the queue.
  void assignConnection(PeerHttpClientExchange* exchange);
  void release(PeerHttpClientConnection* connection, bool reusable);
  void forget(PeerHttpClientConnection* connection);
  void withdraw(PeerHttpClientExchange* exchange);
  void serveQueue(const QString& key);
  void failWaiting(const QString& key, PeerHttpError::Kind kind, const QString& message);
  static void dropClosed(Endpoint& endpoint);

  StoredSecurityContext m_securityContext;
  std::shared_ptr<TlsFingerprintCache> m_fingerprints;
  PeerHttpClientOptions m_options;
  std::optional<QSslConfiguration> m_tls;
  bool m_closing = false;
  QHash<QString, Endpoint> m_endpoints;
};

// Options of createPeerHttpClient that have defaults.
struct PeerClientOptions {
  std::optional<std::chrono::milliseconds> receiveTimeout;  // default: none
  std::optional<std::chrono::milliseconds> sendTimeout;     // default: the connect time-out
  std::chrono::milliseconds idleTimeout{15000};
  bool uncompressResponses = true;
};

// An HTTP client for peer requests presenting `securityContext` and checking `fingerprints`.
std::unique_ptr<PeerHttpClient> createPeerHttpClient(std::chrono::milliseconds connectTimeout,
                                                     const StoredSecurityContext& securityContext,
                                                     std::shared_ptr<TlsFingerprintCache> fingerprints,
                                                     PeerClientOptions options = {});

}  // namespace calvane
