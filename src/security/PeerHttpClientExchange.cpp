/*
 * Carries one HTTPS request over a connection the client supplies, ending in an answer or an
 * error. start() validates the request, builds the head and asks the client for a connection;
 * attach() hooks it up and begin() writes once it is ready. From then on socket signals do the
 * work: written bytes pull in more of the body, arriving bytes feed the parser. The send timeout
 * covers the time until the last byte has left, then the receive timeout takes over. Success and
 * failure meet in end(), and m_done keeps later signals from changing the outcome.
 */
#include "security/PeerHttpClientExchange.h"

#include <QMetaObject>

#include <algorithm>

#include "security/PeerHttpClientConnection.h"
#include "security/TlsFingerprintCache.h"

namespace calvane {

namespace {

bool isToken(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (char c : text) {
    // The characters HTTP permits in a method or header name. A space, a colon or a byte outside
    // ASCII fails: "X-A" passes, "X A" does not.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    if (!ok) return false;
  }
  return true;
}

bool isSafeHeaderValue(QByteArrayView value) {
  // A line break would end the header line early and let the value add lines of its own to the
  // head. An empty value passes.
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// Framing and connection headers are the client's own business.
bool isReservedHeader(const QByteArray& lowerName) {
  // The comparison is exact, so the caller must lower the name first.
  return lowerName == "host" || lowerName == "content-length" || lowerName == "transfer-encoding" ||
         lowerName == "connection" || lowerName == "accept-encoding" || lowerName == "expect" ||
         lowerName == "upgrade";
}

}  // namespace

// `client` must not be null here, as the body limit is read through it; m_client turns null by
// itself if the client is destroyed first.
PeerHttpClientExchange::PeerHttpClientExchange(PeerHttpClient* client, PeerRequest request)
    : m_client(client), m_request(std::move(request)), m_parser(client->options().maxResponseBodyBytes) {
  m_sendTimer.setSingleShot(true);
  m_receiveTimer.setSingleShot(true);
  connect(&m_sendTimer, &QTimer::timeout, this, [this] {
    fail(PeerHttpError::Kind::sendTimeout, QStringLiteral("Sending to %1 stalled for %2 ms")
                                               .arg(m_key)
                                               .arg(m_client ? m_client->options().sendTimeout->count() : 0));
  });
  connect(&m_receiveTimer, &QTimer::timeout, this, [this] {
    fail(PeerHttpError::Kind::receiveTimeout, QStringLiteral("No answer from %1 for %2 ms")
                                                  .arg(m_key)
                                                  .arg(m_client ? m_client->options().receiveTimeout->count() : 0));
  });
}

// An exchange destroyed before its end emits no finished(). Its connection may have carried half a
// request, so it goes back as not reusable. m_done is set first so that handlers set off by the
// release return at once.
PeerHttpClientExchange::~PeerHttpClientExchange() {
  if (m_done) return;
  m_done = true;
  if (!m_client) return;
  if (m_connection) {
    m_client->release(m_connection, false);
  } else {
    m_client->withdraw(this);
  }
}

void PeerHttpClientExchange::start() {
  if (m_request.cancel) {
    if (m_request.cancel->isCancelled()) {
      fail(PeerHttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
      return;
    }
    connect(m_request.cancel.get(), &CancelToken::cancelled, this,
            [this] { fail(PeerHttpError::Kind::cancelled, QStringLiteral("Request cancelled")); });
  }

  const QUrl& url = m_request.url;
  m_host = url.host();
  m_port = url.port(443);
  m_key = TlsFingerprintCache::endpointKey(m_host, m_port);
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || m_host.isEmpty() || m_port < 1 ||
      m_port > 65535) {
    fail(PeerHttpError::Kind::badRequest, QStringLiteral("Not an https URL: ") + url.toDisplayString());
    return;
  }
  if (!isToken(m_request.method)) {
    fail(PeerHttpError::Kind::badRequest, QStringLiteral("Bad request method"));
    return;
  }

  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  // QUrl returns an IPv6 host without brackets, but the Host header needs them to set the address
  // apart from the port: ::1 becomes [::1]:443.
  const QByteArray hostText = m_host.contains(QLatin1Char(':')) ? '[' + m_host.toLatin1() + ']' : m_host.toLatin1();

  m_head = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostText + ':' + QByteArray::number(m_port) + "\r\n";
  if (m_client->options().uncompressResponses) m_head += "Accept-Encoding: gzip\r\n";
  for (const auto& [name, value] : m_request.headers) {
    // Checked before reserved names are dropped, so a malformed value ends the request even under
    // a reserved name.
    if (!isToken(name) || !isSafeHeaderValue(value)) {
      fail(PeerHttpError::Kind::badRequest, QStringLiteral("Bad request header"));
      return;
    }
    if (isReservedHeader(name.toLower())) continue;
    m_head += name + ": " + value + "\r\n";
  }
  m_bodySize = m_request.body ? m_request.body->size() : 0;
  // A POST without a body still announces Content-Length: 0, so the server does not have to guess
  // whether one follows; a GET without a body sends no length.
  if (m_request.body || m_request.method != "GET") m_head += "Content-Length: " + QByteArray::number(m_bodySize) + "\r\n";
  m_head += "\r\n";

  m_client->assignConnection(this);
}

void PeerHttpClientExchange::attach(PeerHttpClientConnection* connection) {
  m_connection = connection;
  connect(connection, &PeerHttpClientConnection::ready, this, &PeerHttpClientExchange::begin);
  connect(connection, &PeerHttpClientConnection::failed, this,
          [this](PeerHttpError::Kind kind, const QString& message) { fail(kind, message); });
  connect(connection, &PeerHttpClientConnection::closed, this, &PeerHttpClientExchange::onConnectionClosed);
  // A kept-alive connection is ready already and its signal has passed, so the request has to
  // begin from here.
  if (connection->isReady()) begin();
}

void PeerHttpClientExchange::begin() {
  if (m_done || !m_connection || !m_client) return;
  // The one check every request passes right before its first byte, whether the connection is new or
  // kept alive from an earlier request: the handshake alone cannot tell whether the caller has since
  // announced another peer for this address.
  if (!m_client->fingerprintCache().acceptsCertificate(m_connection->peerFingerprint(), m_host, m_port)) {
    fail(PeerHttpError::Kind::certificate, QStringLiteral("The certificate of %1 is not the expected one").arg(m_key));
    return;
  }
  QSslSocket* socket = m_connection->socket();
  connect(socket, &QIODevice::readyRead, this, &PeerHttpClientExchange::onReadyRead);
  connect(socket, &QSslSocket::encryptedBytesWritten, this, &PeerHttpClientExchange::onBytesLeft);
  // This signal counts plain bytes for the progress report; the encrypted one above tells when the
  // last bytes have drained. Both must lead to onBytesLeft().
  connect(socket, &QIODevice::bytesWritten, this, [this](qint64 plainBytes) {
    m_plainWritten += plainBytes;
    onBytesLeft();
  });
  if (const auto timeout = m_client->options().sendTimeout) startTimeout(m_sendTimer, *timeout);
  socket->write(m_head);
  m_totalHandedOver += m_head.size();
  pump();
  if (m_done) return;
  checkAllSent();
  // readyRead is not repeated for bytes buffered before the handler was connected, so they are
  // picked up here.
  if (!m_done && socket->bytesAvailable() > 0) onReadyRead();
}

qint64 PeerHttpClientExchange::unsentSocketBytes() const {
  if (!m_connection) return 0;
  const QSslSocket* socket = m_connection->socket();
  // Bytes move from the plain buffer to the encrypted one, so either alone can be zero while data
  // still waits in the other.
  return socket->bytesToWrite() + socket->encryptedBytesToWrite();
}

void PeerHttpClientExchange::pump() {
  // m_writing turns a nested call away, so chunks cannot be interleaved.
  if (m_writing || m_done || !m_request.body || !m_connection) return;
  m_writing = true;
  QSslSocket* socket = m_connection->socket();
  // The mark is tested before a chunk is read, so the socket may exceed it by one chunk: with
  // 1,000,000 bytes unsent, a further 64 KiB chunk still goes in.
  while (!m_done && m_bodyHandedOver < m_bodySize && unsentSocketBytes() < kHighWaterBytes) {
    QByteArray chunk;
    try {
      chunk = m_request.body->nextChunk();
    } catch (const std::exception& e) {
      m_writing = false;
      fail(PeerHttpError::Kind::badRequest, QStringLiteral("Could not read the request body: ") + QString::fromUtf8(e.what()));
      return;
    }
    // Content-Length has already been sent, so the body must match it exactly. With 10 bytes
    // declared and 6 written, a chunk of 5 is refused unwritten, and an empty chunk means the body
    // ended early.
    if (chunk.isEmpty() || m_bodyHandedOver + chunk.size() > m_bodySize) {
      m_writing = false;
      fail(PeerHttpError::Kind::badRequest,
           QStringLiteral("The request body does not have its declared %1 bytes").arg(m_bodySize));
      return;
    }
    socket->write(chunk);
    m_bodyHandedOver += chunk.size();
    m_totalHandedOver += chunk.size();
  }
  m_writing = false;
}

void PeerHttpClientExchange::checkAllSent() {
  // Needs the whole body handed over and both socket buffers empty. Only then does the wait for an
  // answer start, so a slow upload does not use up the receive timeout.
  if (m_allSent || m_done || m_bodyHandedOver < m_bodySize || unsentSocketBytes() > 0) return;
  m_allSent = true;
  m_sendTimer.stop();
  if (const auto timeout = m_client ? m_client->options().receiveTimeout : std::nullopt) {
    startTimeout(m_receiveTimer, *timeout);
  }
}

void PeerHttpClientExchange::onBytesLeft() {
  if (m_done || m_allSent) return;
  // Restarted at each sign of progress, so the timeout limits a stall and not the whole upload.
  if (const auto timeout = m_client ? m_client->options().sendTimeout : std::nullopt) startTimeout(m_sendTimer, *timeout);
  if (m_request.onSendProgress && m_bodySize > 0) {
    // Plain bytes the socket has encrypted and passed on; the encrypted buffer's size would overstate
    // what is left, by the TLS records' overhead.
    const qint64 sent = std::clamp<qint64>(m_plainWritten - m_head.size(), 0, m_bodySize);
    // With a head of 200 bytes, 150 written clamps to 0 and 700 written reports 500.
    // m_lastProgress starts at -1, so a first report of 0 gets through, and later ones only rise.
    if (sent > m_lastProgress) {
      m_lastProgress = sent;
      m_request.onSendProgress(sent, m_bodySize);
      // The progress callback may have cancelled the request, which ends the exchange.
      if (m_done) return;
    }
  }
  pump();
  if (m_done) return;
  checkAllSent();
}

void PeerHttpClientExchange::onReadyRead() {
  if (m_done || !m_connection) return;
  const QByteArray data = m_connection->socket()->readAll();
  if (data.isEmpty()) return;
  // Each arrival restarts the wait, so this limits silence, not the length of the answer. While
  // the request is still being sent the timer is inactive and stays so.
  if (m_receiveTimer.isActive()) startTimeout(m_receiveTimer, *m_client->options().receiveTimeout);
  qsizetype consumed = 0;
  switch (m_parser.feed(data, &consumed)) {
    case PeerHttpClientResponseParser::Result::needMore:
      return;
    case PeerHttpClientResponseParser::Result::error:
      fail(PeerHttpError::Kind::badResponse, m_parser.errorText());
      return;
    case PeerHttpClientResponseParser::Result::complete:
      // Bytes after the answer mean the connection is out of step: it is not used again.
      if (consumed < data.size()) m_allSent = false;
      complete();
      return;
  }
}

void PeerHttpClientExchange::onConnectionClosed() {
  if (m_done) return;
  // An answer with neither a length nor chunks is complete only when the connection ends, so the
  // parser decides whether this close is a success.
  if (m_parser.finishAtEof() == PeerHttpClientResponseParser::Result::complete) {
    // complete() offers the connection for reuse only while m_allSent is set; clearing it rules
    // that out.
    m_allSent = false;
    complete();
    return;
  }
  fail(PeerHttpError::Kind::connection,
       m_parser.started() ? m_parser.errorText() : QStringLiteral("Connection to %1 closed without an answer").arg(m_key));
}

void PeerHttpClientExchange::complete() {
  PeerResponse response = m_parser.takeResponse();
  // An answer that arrives before the whole request left (a refusal) ends the request; the connection
  // is then out of step and closes.
  const bool reusable = m_parser.keepAlive() && m_allSent;
  if (m_client && m_client->options().uncompressResponses &&
      response.header("content-encoding").trimmed().compare("gzip", Qt::CaseInsensitive) == 0) {
    // The body limit applies a second time, to the inflated size. This comes before the status is
    // judged, so the body kept with an error status is readable too.
    auto inflated = gunzipBody(response.body, m_client->options().maxResponseBodyBytes);
    if (!inflated) {
      fail(PeerHttpError::Kind::badResponse, QStringLiteral("The answer of %1 could not be decompressed").arg(m_key));
      return;
    }
    response.body = std::move(*inflated);
  }
  const int status = response.status;
  if (status >= 200 && status <= 299) {
    m_response = std::move(response);
  } else {
    // Any other final status, redirects included, becomes an error that still carries the whole
    // response.
    m_error.emplace(PeerHttpError::Kind::status, QStringLiteral("HTTP status %1").arg(status), std::move(response));
  }
  end(reusable);
}

void PeerHttpClientExchange::fail(PeerHttpError::Kind kind, const QString& message) {
  if (m_done) return;
  // Without a connection the exchange may still be waiting for one. Failures inside start() also
  // pass here before assignConnection() was called, so withdraw() has to accept an exchange it was
  // never given.
  if (!m_connection && m_client) m_client->withdraw(this);
  m_error.emplace(kind, message);
  end(false);
}

void PeerHttpClientExchange::end(bool reusable) {
  m_done = true;
  m_sendTimer.stop();
  m_receiveTimer.stop();
  if (m_request.cancel) m_request.cancel->disconnect(this);
  if (PeerHttpClientConnection* connection = m_connection) {
    // Detach before release: the client may close the connection or give it to another exchange,
    // and neither its signals nor the next answer's bytes may reach this one.
    m_connection = nullptr;
    connection->disconnect(this);
    connection->socket()->disconnect(this);
    if (m_client) {
      m_client->release(connection, reusable);
    } else {
      connection->close();
    }
  }
  // Told from the event loop: whoever waits may destroy this exchange, which must not happen while one
  // of its own handlers is still on the stack.
  QMetaObject::invokeMethod(this, &PeerHttpClientExchange::finished, Qt::QueuedConnection);
}

}  // namespace calvane
