#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QSslSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "http/HttpPacedWriter.h"
#include "http/HttpRequest.h"
#include "http/HttpRequestParser.h"
#include "http/HttpResponse.h"

namespace calvane {

// A handler answers one request. It may wait as long as it needs (a person deciding, a file being
// written); the connection keeps the request alive until the answer is done. A failure that escapes
// it is answered 500 "Internal Server Error".
using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest&)>;

// The bounds of the server on every connection.
// Every deadline here is a total one, except stallTimeout: a peer that sends one byte now and then
// gains nothing. docs/ARCHITECTURE.md gives the reasons for the values.
struct HttpServerLimits {
  // A TLS handshake must be done within this time of the TCP connection.
  std::chrono::milliseconds handshakeTimeout{10'000};
  // A request's head (request line and headers) must be whole within this time of its first byte.
  std::chrono::milliseconds headTimeout{10'000};
  // The body of a request from a caller who is no trusted peer (see HttpServer::setTrustedPeer) must
  // be whole within this time of its head. A trusted peer's body is bounded by stallTimeout alone, so
  // that a large upload may take as long as it needs.
  std::chrono::milliseconds untrustedBodyTimeout{20'000};
  // A connection without a request being handled (waiting for its first request, between requests,
  // or still receiving a header block) is closed after this time. It never runs while a handler works,
  // so a request that waits for a person is not cut.
  std::chrono::milliseconds idleTimeout{60'000};
  // A request body that a handler waits for, or an answer that the peer does not take, may make no
  // progress for this long before the connection is dropped.
  std::chrono::milliseconds stallTimeout{120'000};
  // After an answer to a request whose body was not read, the rest of the body is read and dropped
  // for at most this long and this many bytes before the connection closes, so the peer sees the
  // answer rather than a reset.
  std::chrono::milliseconds lingerTimeout{2'000};
  qint64 lingerBytes = 1024 * 1024;
  qsizetype maxHeaderBytes = HttpRequestParser::kDefaultMaxHeaderBytes;
  // Connections in all, handshakes included.
  int maxConnections = 128;
  // Connections of one address that are not known to come from a trusted peer (handshakes included).
  int maxConnectionsPerAddress = 8;
  // Places of maxConnections that only connections of trusted peers may take: callers not known to be
  // trusted hold at most maxConnections - reservedConnections at once.
  int reservedConnections = 16;
  // Body bytes read ahead for a handler before reading stops until it takes some.
  qint64 bodyBufferBytes = 1024 * 1024;
  // Bytes the TLS socket may hold for sending (plain and encrypted) before the answer waits.
  qint64 writeBufferBytes = 256 * 1024;
  // Decrypted bytes the TLS socket may hold for reading; past it the peer's TCP window closes.
  qint64 socketReadBufferBytes = 256 * 1024;
};

// One accepted, encrypted connection: reads requests one at a time, streams each body to its handler
// and writes the answers. Emits finished() once the socket is closed; its owner then deletes it later.
class HttpConnection : public QObject {
  Q_OBJECT
 public:
  // A trusted peer (its certificate is one the server trusts) gets no total deadline for its bodies.
  HttpConnection(QSslSocket* socket, HttpHandler handler, const HttpServerLimits& limits, bool trustedPeer,
                 QObject* parent = nullptr);
  ~HttpConnection() override;

  void start();
  // Drops the connection at once; a handler still at work finishes on its own and its answer is lost.
  void abort();

  QHostAddress peerAddress() const { return m_peerAddress; }
  bool isHandlingRequest() const { return m_request != nullptr; }
  bool isTrustedPeer() const { return m_trustedPeer; }
  // Waits for the peer to send a request, the rest of a head, or a body still on the wire: nothing
  // the server itself is doing would be lost by dropping it now.
  bool isWaitingOnPeer() const;

 Q_SIGNALS:
  void finished();
  // The peer hung up (or the socket failed) while a request was being handled, before its answer.
  // The request says so from then on (HttpRequest::isCallerGone).
  void peerGone();

 private:
  enum class Phase { AwaitingRequest, Handling, Writing, Lingering, Closing };

  bool canFeed() const;
  void pump();
  void onHead(HttpRequestHead&& head);
  void onBody(QByteArrayView data);
  void onComplete();
  void onParseError();
  void onBodyDemand();
  QCoro::Task<> serve(std::shared_ptr<HttpRequest> request);
  void respond(HttpResponse response);
  void onResponseWritten();
  void answerAndClose(int status, const QString& text);
  void closeGracefully();
  void onSocketGone();
  void updateStallTimer(bool progressed);
  void emitFinished();

  QSslSocket* m_socket;
  HttpHandler m_handler;
  HttpServerLimits m_limits;
  HttpPacedWriter m_writer;
  HttpRequestParser m_parser;
  QHostAddress m_peerAddress;
  quint16 m_peerPort = 0;
  QSslCertificate m_peerCertificate;
  bool m_trustedPeer = false;

  QByteArray m_input;
  qsizetype m_inputOffset = 0;
  std::shared_ptr<HttpRequest> m_request;
  Phase m_phase = Phase::AwaitingRequest;
  bool m_pumping = false;
  bool m_dispatchPending = false;
  bool m_parseErrorSeen = false;
  bool m_closeAfterAnswer = false;
  bool m_continueSent = false;
  bool m_headRequest = false;
  bool m_keepAliveAfterWrite = false;
  bool m_waitingForDrain = false;
  bool m_finished = false;
  qint64 m_discarded = 0;
  qint64 m_bodyBytesSeen = 0;

  QTimer m_idleTimer;
  QTimer m_headTimer;
  QTimer m_bodyTimer;
  QTimer m_stallTimer;
  QTimer m_lingerTimer;
  QTimer m_closeTimer;
};

}  // namespace calvane
