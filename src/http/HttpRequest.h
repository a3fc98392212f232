#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

#include "http/HttpRequestParser.h"

namespace calvane {

// The body of a request could not be read to its end: the connection broke, stalled or sent a
// malformed body. A handler that lets it escape is answered 500 by the HTTP layer.
class HttpBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The body of one request as a stream of chunks. The connection reads from the network only as far
// as the handler consumes (back-pressure), and sends "100 Continue" to a client that waits for it only
// when the handler first asks for the body. It belongs to its request, not to the connection, so a
// handler that is still reading when the connection goes away gets an HttpBodyError, not a hang.
class HttpBodyStream : public QObject {
  Q_OBJECT
 public:
  explicit HttpBodyStream(QObject* parent = nullptr) : QObject(parent) {}

  // The next chunk, or nothing at the end of the body. Throws HttpBodyError when the body cannot be
  // read to its end, and std::logic_error when read after cancel().
  QCoro::Task<std::optional<QByteArray>> next();
  // Stops reading: the handler will not take the rest. The connection closes after the answer.
  void cancel();

  bool atEnd() const { return m_ended && m_chunks.empty(); }
  bool isCancelled() const { return m_cancelled; }
  qint64 bytesRead() const { return m_bytesRead; }

  // The connection's side.
  void push(QByteArray chunk);
  void finish();
  void fail(const QString& reason);
  qint64 bufferedBytes() const { return m_buffered; }
  bool hasReader() const { return m_waiting; }
  bool wasRequested() const { return m_requested; }
  // Called whenever the handler takes a chunk or waits for one: the connection reads more then.
  void setDemandHandler(std::function<void()> onDemand) { m_onDemand = std::move(onDemand); }

 Q_SIGNALS:
  void changed();

 private:
  bool ready() const { return !m_chunks.empty() || m_ended || m_error || m_cancelled; }
  void demand();
  void notify();

  std::deque<QByteArray> m_chunks;
  qint64 m_buffered = 0;
  qint64 m_bytesRead = 0;
  bool m_ended = false;
  bool m_cancelled = false;
  bool m_waiting = false;
  bool m_requested = false;
  bool m_notifyPending = false;
  std::optional<QString> m_error;
  std::function<void()> m_onDemand;
};

// One request as a handler sees it. It lives until the handler's answer is done, even when the
// connection closes first.
class HttpRequest {
 public:
  HttpRequest(HttpRequestHead head, QHostAddress peerAddress, quint16 peerPort,
              QSslCertificate peerCertificate);
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  const HttpRequestHead& head() const { return m_head; }
  HttpMethod method() const { return m_head.method; }
  const QString& path() const { return m_head.path; }
  std::optional<QString> queryValue(const QString& name) const { return m_head.queryValue(name); }
  bool hasQueryValue(const QString& name) const { return m_head.query.hasQueryItem(name); }
  QByteArray header(QByteArrayView name) const { return m_head.header(name); }
  std::optional<quint64> contentLength() const { return m_head.contentLength; }

  HttpBodyStream& body() { return m_body; }

  // The HttpConnection the request came on, while it exists: it emits peerGone() when the caller hangs
  // up before the answer. Null for a request made without one.
  QObject* connection() const { return m_connection.data(); }
  void setConnection(QObject* connection) { m_connection = connection; }
  // The caller hung up before the answer. Set by the connection as it emits peerGone(), and kept here
  // after the connection is gone, so that a handler that was not listening yet still learns it.
  bool isCallerGone() const { return m_callerGone; }
  void setCallerGone() { m_callerGone = true; }

  // The address of the peer at the other end of the connection, IPv4 as dotted text.
  QString callerIp() const { return m_callerIp; }
  QHostAddress peerAddress() const { return m_peerAddress; }
  quint16 peerPort() const { return m_peerPort; }

  // The certificate the caller presented in the TLS handshake; null when it presented none.
  const QSslCertificate& peerCertificate() const { return m_peerCertificate; }
  // Its SHA-1 fingerprint (40 lower-case hex digits of the DER); empty when there is none.
  const QString& peerFingerprint() const { return m_peerFingerprint; }

 private:
  HttpRequestHead m_head;
  QHostAddress m_peerAddress;
  QString m_callerIp;
  quint16 m_peerPort;
  QSslCertificate m_peerCertificate;
  QString m_peerFingerprint;
  HttpBodyStream m_body;
  QPointer<QObject> m_connection;
  bool m_callerGone = false;
};

// The caller's address of a request, as every guard and log line uses it.
inline QString callerIpOf(const HttpRequest& request) { return request.callerIp(); }

// A dotted IPv4 text for IPv4 and IPv4-mapped addresses, the usual text form for anything else.
QString callerIpText(const QHostAddress& address);

// The SHA-1 fingerprint of a certificate's DER bytes as 40 lower-case hex digits; empty for a null one.
QString peerCertificateFingerprint(const QSslCertificate& certificate);

}  // namespace calvane
