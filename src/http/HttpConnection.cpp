/*
 * Runs one HTTP connection as a phase machine. Socket input goes through pump() to the parser,
 * whose callbacks create the request and fill its body; serve() then awaits the handler, and
 * respond() hands the answer to the paced writer. Once the writer has drained, the connection
 * takes the next request, reads off a leftover body or closes. m_request is set from a complete
 * head until its answer starts, and serve() compares its own request with it to learn whether the
 * answer is still wanted. Single-shot timers bound the waits on the peer.
 */
#include "http/HttpConnection.h"

#include <QPointer>

#include "common/Log.h"

namespace calvane {

namespace {

constexpr qint64 kReadPieceBytes = 64 * 1024;
// Bounds how long a graceful close may wait for the peer before the socket is dropped.
constexpr int kCloseGraceMs = 2'000;

const Logger& serverLog() {
  static const Logger log(QStringLiteral("Server"));
  return log;
}

}  // namespace

HttpConnection::HttpConnection(QSslSocket* socket, HttpHandler handler, const HttpServerLimits& limits,
                               bool trustedPeer, QObject* parent)
    : QObject(parent),
      m_socket(socket),
      m_handler(std::move(handler)),
      m_limits(limits),
      m_writer(socket, limits.writeBufferBytes, this),
      m_parser(limits.maxHeaderBytes) {
  m_socket->setParent(this);
  m_peerAddress = m_socket->peerAddress();
  m_peerPort = m_socket->peerPort();
  m_peerCertificate = m_socket->peerCertificate();
  m_trustedPeer = trustedPeer;

  m_parser.onHead = [this](HttpRequestHead&& head) { onHead(std::move(head)); };
  m_parser.onBody = [this](QByteArrayView data) { onBody(data); };
  m_parser.onComplete = [this] { onComplete(); };

  for (auto* timer : {&m_idleTimer, &m_headTimer, &m_bodyTimer, &m_stallTimer, &m_lingerTimer, &m_closeTimer})
    timer->setSingleShot(true);
  m_idleTimer.setInterval(m_limits.idleTimeout);
  m_headTimer.setInterval(m_limits.headTimeout);
  m_bodyTimer.setInterval(m_limits.untrustedBodyTimeout);
  m_stallTimer.setInterval(m_limits.stallTimeout);
  m_lingerTimer.setInterval(m_limits.lingerTimeout);
  m_closeTimer.setInterval(kCloseGraceMs);
  connect(&m_idleTimer, &QTimer::timeout, this, [this] { closeGracefully(); });
  connect(&m_headTimer, &QTimer::timeout, this, [this] {
    serverLog().fine(QStringLiteral("Request head from %1 timed out").arg(callerIpText(m_peerAddress)));
    abort();
  });
  connect(&m_bodyTimer, &QTimer::timeout, this, [this] {
    serverLog().fine(QStringLiteral("Request body from %1 timed out").arg(callerIpText(m_peerAddress)));
    if (m_request) m_request->body().fail(QStringLiteral("Request body timed out"));
    abort();
  });
  connect(&m_stallTimer, &QTimer::timeout, this, [this] {
    serverLog().fine(QStringLiteral("Connection from %1 stalled").arg(callerIpText(m_peerAddress)));
    if (m_request) m_request->body().fail(QStringLiteral("Request body timed out"));
    abort();
  });
  connect(&m_lingerTimer, &QTimer::timeout, this, [this] { closeGracefully(); });
  connect(&m_closeTimer, &QTimer::timeout, this, [this] { abort(); });

  connect(m_socket, &QSslSocket::readyRead, this, [this] {
    updateStallTimer(true);
    pump();
  });
  connect(m_socket, &QSslSocket::disconnected, this, [this] { onSocketGone(); });
  connect(&m_writer, &HttpPacedWriter::progressed, this, [this] { updateStallTimer(true); });
  connect(&m_writer, &HttpPacedWriter::drained, this, [this] {
    // The writer also drains after an interim 100 Continue, which must not be taken for the end of
    // the answer.
    if (!m_waitingForDrain) return;
    m_waitingForDrain = false;
    onResponseWritten();
  });
}

HttpConnection::~HttpConnection() {
  if (m_request) {
    m_request->body().setDemandHandler(nullptr);
    m_request->body().fail(QStringLiteral("Connection closed"));
    m_request->setCallerGone();
  }
  // Signals are cut first: abort() makes an open socket emit disconnected at once, and
  // onSocketGone() must not run on an object being destroyed.
  m_socket->disconnect(this);
  m_socket->abort();
}

void HttpConnection::start() {
  m_socket->setReadBufferSize(m_limits.socketReadBufferBytes);
  m_idleTimer.start();
  if (m_socket->state() != QAbstractSocket::ConnectedState) {
    onSocketGone();
    return;
  }
  // Bytes that arrived before readyRead was connected may raise no new signal, so they are looked
  // for here.
  pump();
}

void HttpConnection::abort() {
  if (m_finished) return;
  m_phase = Phase::Closing;
  m_socket->abort();
  onSocketGone();
}

bool HttpConnection::isWaitingOnPeer() const {
  switch (m_phase) {
    case Phase::AwaitingRequest:
    case Phase::Lingering:
      return true;
    case Phase::Handling:
      return !m_parser.atMessageEnd();
    case Phase::Writing:
    case Phase::Closing:
      break;
  }
  return false;
}

bool HttpConnection::canFeed() const {
  if (m_phase == Phase::Closing || m_parser.error() != HttpParseError::None || m_parser.atMessageEnd())
    return false;
  if (m_phase == Phase::Lingering) return m_discarded < m_limits.lingerBytes;
  if (m_phase == Phase::Writing) return false;
  if (m_request) {
    const auto& body = m_request->body();
    if (body.isCancelled()) return false;
    // Checked before a piece is fed, so the buffer may pass the limit by less than one piece: at 1
    // MiB, 1,048,575 buffered bytes still let up to 65,536 more in.
    return body.bufferedBytes() < m_limits.bodyBufferBytes;
  }
  return true;
}

void HttpConnection::pump() {
  // A body demand raised while the parser is being fed comes back here through onBodyDemand(); the
  // running loop carries on with it, and the parser is not entered twice.
  if (m_pumping || m_finished) return;
  m_pumping = true;
  while (canFeed()) {
    // Unconsumed bytes stay in m_input across calls, so a request sent right behind another is
    // kept until nextMessage() lets the parser go on.
    if (m_inputOffset >= m_input.size()) {
      m_input = m_socket->read(kReadPieceBytes);
      m_inputOffset = 0;
      if (m_input.isEmpty()) break;
    }
    const auto consumed = m_parser.feed(QByteArrayView(m_input).sliced(m_inputOffset));
    m_inputOffset += consumed;
    if (consumed == 0) break;
  }
  m_pumping = false;
  // Started at the first bytes of a head and not restarted by later ones, so a head sent in drips
  // still has to be whole within headTimeout.
  if (m_phase == Phase::AwaitingRequest && m_parser.midMessage() && !m_parser.headComplete() &&
      !m_headTimer.isActive())
    m_headTimer.start();

  if (m_parser.error() != HttpParseError::None && !m_parseErrorSeen) {
    m_parseErrorSeen = true;
    onParseError();
  }
  // Waits for the drain as well: closing while the answer is still queued in m_writer would cut it
  // off.
  if (m_phase == Phase::Lingering && !m_waitingForDrain &&
      (m_parser.atMessageEnd() || m_discarded >= m_limits.lingerBytes ||
       m_parser.error() != HttpParseError::None)) {
    closeGracefully();
    return;
  }
  // The handler starts here, outside the parser's callbacks and with m_pumping cleared, so its
  // first read can pump. A body error found in the same pass has already cleared the flag, and the
  // handler is then not called.
  if (m_dispatchPending && m_request) {
    m_dispatchPending = false;
    serve(m_request);
  }
  updateStallTimer(false);
}

void HttpConnection::onHead(HttpRequestHead&& head) {
  m_idleTimer.stop();
  m_headTimer.stop();
  if (head.hasBody() && !m_trustedPeer) m_bodyTimer.start();
  m_phase = Phase::Handling;
  m_continueSent = false;
  m_discarded = 0;
  m_bodyBytesSeen = 0;
  m_headRequest = head.method == HttpMethod::Head;
  m_closeAfterAnswer = !head.keepAlive || head.upgrade;
  m_request = std::make_shared<HttpRequest>(std::move(head), m_peerAddress, m_peerPort, m_peerCertificate);
  m_request->body().setDemandHandler([this] { onBodyDemand(); });
  m_request->setConnection(this);
  m_dispatchPending = true;
}

void HttpConnection::onBody(QByteArrayView data) {
  m_bodyBytesSeen += data.size();
  if (m_phase == Phase::Lingering || !m_request || m_request->body().isCancelled()) {
    m_discarded += data.size();
    return;
  }
  m_request->body().push(data.toByteArray());
}

void HttpConnection::onComplete() {
  m_bodyTimer.stop();
  if (m_request && m_phase == Phase::Handling) m_request->body().finish();
}

void HttpConnection::onParseError() {
  const bool headerTooLarge = m_parser.error() == HttpParseError::HeaderTooLarge;
  serverLog().fine(QStringLiteral("Unreadable request from %1: %2")
                       .arg(callerIpText(m_peerAddress), escapeControlCharacters(m_parser.errorText())));
  if (m_phase == Phase::AwaitingRequest) {
    if (headerTooLarge) {
      answerAndClose(431, QStringLiteral("Request Header Fields Too Large"));
    } else if (m_parser.error() == HttpParseError::UnsupportedVersion) {
      answerAndClose(505, QStringLiteral("HTTP Version Not Supported"));
    } else {
      answerAndClose(400, QStringLiteral("Bad Request"));
    }
    return;
  }
  if (m_phase != Phase::Handling || !m_request) {
    // Already answered: only the leftovers of the body were being read.
    m_closeAfterAnswer = true;
    return;
  }
  // The head was fine but the body is not: the peer's mistake, answered 400 at once whatever the
  // handler is doing. The request is let go first, so the handler's own answer is dropped when it
  // comes (its body reader fails).
  auto request = std::exchange(m_request, nullptr);
  m_dispatchPending = false;
  m_bodyTimer.stop();
  request->body().setDemandHandler(nullptr);
  request->body().fail(QStringLiteral("Malformed request body"));
  answerAndClose(400, QStringLiteral("Bad Request"));
}

void HttpConnection::onBodyDemand() {
  if (!m_request || m_phase != Phase::Handling) return;
  // The interim answer goes out only when the handler asks for the body, so a request refused on
  // its head alone does not invite the client to send it. m_continueSent keeps it to one per
  // request.
  if (m_request->head().expectsContinue && !m_continueSent && !m_parser.atMessageEnd()) {
    m_continueSent = true;
    m_writer.write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
  }
  pump();
}

// Runs the handler as a coroutine that may outlive the connection. The shared pointer taken by
// value keeps the request alive over the waits, and self turns null if the connection is deleted
// meanwhile.
QCoro::Task<> HttpConnection::serve(std::shared_ptr<HttpRequest> request) {
  QPointer<HttpConnection> self(this);
  // Copied into this frame: a handler whose captures live in the function object stays valid even if
  // the server that holds the original goes away while it waits.
  HttpHandler handler = m_handler;
  HttpResponse response;
  const auto logFailure = [&](std::optional<QString> error) {
    const QString what = QStringLiteral("Request %1 %2 from %3 failed")
                             .arg(QString::fromLatin1(request->head().methodName),
                                  escapeControlCharacters(request->path()), request->callerIp());
    // A request whose connection was dropped (timed out, pushed out, answered 400) fails as expected:
    // under a flood of such requests the log stays readable.
    const bool dropped = !self || self->m_request != request;
    serverLog().log(dropped ? LogLevel::Fine : LogLevel::Warning, what, std::move(error));
  };
  try {
    response = co_await handler(*request);
  } catch (const std::exception& e) {
    logFailure(QString::fromUtf8(e.what()));
    response = HttpResponse::text(500, QStringLiteral("Internal Server Error"));
  } catch (...) {
    logFailure(std::nullopt);
    response = HttpResponse::text(500, QStringLiteral("Internal Server Error"));
  }
  // By now onParseError() may have given the request up, or the connection may be gone; the answer
  // is then dropped. respond() relies on this check, as it takes the request out of m_request and
  // uses it without testing for null.
  if (!self || self->m_request != request) co_return;
  self->respond(std::move(response));
}

void HttpConnection::respond(HttpResponse response) {
  m_bodyTimer.stop();
  auto request = std::exchange(m_request, nullptr);
  request->body().setDemandHandler(nullptr);
  // An answer given before the handler took the whole body ends the connection. A body still on the
  // wire is read and dropped for a moment after the answer, so the peer sees the answer, not a reset.
  const auto& body = request->body();
  const bool parseFailed = m_parser.error() != HttpParseError::None;
  // A client waiting for "100 Continue" that never came sends no body: nothing to drain.
  const bool bodyWithheld = request->head().expectsContinue && !m_continueSent && m_bodyBytesSeen == 0;
  const bool bodyOnWire = !m_parser.atMessageEnd() && !parseFailed && !bodyWithheld;
  const bool bodyTaken = !request->head().hasBody() || (body.atEnd() && !body.isCancelled());
  // Example: a handler that answers without reading, when 4 bytes of a 10-byte body have arrived,
  // gives bodyOnWire true and bodyTaken false, so the phase becomes Lingering and the connection
  // closes afterwards. A fully parsed request without a body gives the reverse and can be followed
  // by another.
  m_keepAliveAfterWrite = !m_closeAfterAnswer && bodyTaken && !bodyOnWire && !parseFailed;
  if (bodyOnWire) {
    m_phase = Phase::Lingering;
  } else {
    m_phase = Phase::Writing;
  }
  QByteArray bytes = serializeResponseHead(response, response.body.size(), m_keepAliveAfterWrite);
  if (!m_headRequest) bytes += response.body;
  // Set before the write, which may hand everything over and emit drained before it returns. The
  // phase has to be settled by then too, because onResponseWritten() branches on it.
  m_waitingForDrain = true;
  m_writer.write(std::move(bytes));
}

void HttpConnection::onResponseWritten() {
  if (m_phase == Phase::Lingering) {
    // Timed from here, not from respond(), so a peer that takes the answer slowly does not use up
    // the linger time.
    m_lingerTimer.start();
    pump();
    return;
  }
  if (!m_keepAliveAfterWrite) {
    closeGracefully();
    return;
  }
  m_phase = Phase::AwaitingRequest;
  m_parser.nextMessage();
  m_idleTimer.start();
  updateStallTimer(false);
  // Queued, so that a peer sending many requests at once is served in turn, not by recursion.
  QMetaObject::invokeMethod(
      this, [this] { pump(); }, Qt::QueuedConnection);
}

void HttpConnection::answerAndClose(int status, const QString& text) {
  m_phase = Phase::Writing;
  m_keepAliveAfterWrite = false;
  const auto response = HttpResponse::text(status, text);
  m_waitingForDrain = true;
  m_writer.write(serializeResponseHead(response, response.body.size(), false) + response.body);
}

void HttpConnection::closeGracefully() {
  if (m_finished || m_phase == Phase::Closing) return;
  m_phase = Phase::Closing;
  m_idleTimer.stop();
  m_headTimer.stop();
  m_bodyTimer.stop();
  m_stallTimer.stop();
  m_lingerTimer.stop();
  if (m_request) m_request->body().fail(QStringLiteral("Connection closed"));
  m_closeTimer.start();
  // Bytes still queued by the pacing writer would be lost; a close only happens after the answer
  // has been handed over, so the socket flushes what it holds and then sends its close.
  m_socket->disconnectFromHost();
  // disconnectFromHost() can finish at once; if its signal has already run onSocketGone(),
  // m_finished makes this call do nothing.
  if (m_socket->state() == QAbstractSocket::UnconnectedState) onSocketGone();
}

void HttpConnection::onSocketGone() {
  if (m_finished) return;
  m_phase = Phase::Closing;
  m_idleTimer.stop();
  m_headTimer.stop();
  m_bodyTimer.stop();
  m_stallTimer.stop();
  m_lingerTimer.stop();
  m_closeTimer.stop();
  // A request is still held only if no answer to it had started, so peerGone() stays silent for
  // answered ones. It can also follow an abort() from this side, such as a timeout.
  if (m_request) {
    m_request->body().fail(QStringLiteral("Connection closed"));
    m_request->setCallerGone();
    Q_EMIT peerGone();
  }
  emitFinished();
}

// Times only the waits on the peer, so a handler busy with its own work is not cut. With
// progressed the full period starts again; without it a running timer is left alone. Armed at 0 s
// for 120 s, a call at 50 s moves the deadline to 170 s only if progressed is true.
void HttpConnection::updateStallTimer(bool progressed) {
  const bool waitingForPeer = (m_request && m_request->body().hasReader()) || m_writer.pendingBytes() > 0;
  if (!waitingForPeer || m_phase == Phase::Closing) {
    m_stallTimer.stop();
  } else if (progressed || !m_stallTimer.isActive()) {
    m_stallTimer.start();
  }
}

void HttpConnection::emitFinished() {
  // Set before the signal, so a slot that calls abort() returns at once instead of causing a
  // second finished().
  m_finished = true;
  Q_EMIT finished();
}

}  // namespace calvane
