#include "http/HttpRequest.h"

#include <QCoroSignal>
#include <QCryptographicHash>

namespace calvane {

void HttpBodyStream::demand() {
  m_requested = true;
  if (m_onDemand) m_onDemand();
}

QCoro::Task<std::optional<QByteArray>> HttpBodyStream::next() {
  if (m_cancelled) throw std::logic_error("request body read after it was cancelled");
  // The demand may push data synchronously, so readiness is checked after it and before waiting.
  demand();
  while (!ready()) {
    m_waiting = true;
    co_await qCoro(this, &HttpBodyStream::changed);
    m_waiting = false;
  }
  if (m_cancelled) throw std::logic_error("request body read after it was cancelled");
  if (!m_chunks.empty()) {
    QByteArray chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_buffered -= chunk.size();
    m_bytesRead += chunk.size();
    // Room in the buffer: let the connection read on.
    demand();
    co_return chunk;
  }
  if (m_error) throw HttpBodyError(m_error->toStdString());
  co_return std::nullopt;
}

void HttpBodyStream::cancel() {
  if (m_cancelled) return;
  m_cancelled = true;
  m_chunks.clear();
  m_buffered = 0;
  notify();
}

void HttpBodyStream::push(QByteArray chunk) {
  if (m_cancelled || m_ended || m_error || chunk.isEmpty()) return;
  m_buffered += chunk.size();
  m_chunks.push_back(std::move(chunk));
  notify();
}

void HttpBodyStream::finish() {
  if (m_ended || m_error) return;
  m_ended = true;
  notify();
}

void HttpBodyStream::fail(const QString& reason) {
  if (m_ended || m_error) return;
  m_error = reason;
  m_onDemand = nullptr;
  notify();
}

void HttpBodyStream::notify() {
  // The reader resumes from the event loop, never inside the connection's parsing or writing, so
  // that a handler finishing on this chunk cannot change the connection under its own feet.
  if (m_notifyPending) return;
  m_notifyPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_notifyPending = false;
        Q_EMIT changed();
      },
      Qt::QueuedConnection);
}

QString callerIpText(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : address.toString();
}

QString peerCertificateFingerprint(const QSslCertificate& certificate) {
  if (certificate.isNull()) return {};
  return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha1).toHex());
}

HttpRequest::HttpRequest(HttpRequestHead head, QHostAddress peerAddress, quint16 peerPort,
                         QSslCertificate peerCertificate)
    : m_head(std::move(head)),
      m_peerAddress(std::move(peerAddress)),
      m_callerIp(callerIpText(m_peerAddress)),
      m_peerPort(peerPort),
      m_peerCertificate(std::move(peerCertificate)),
      m_peerFingerprint(peerCertificateFingerprint(m_peerCertificate)) {}

}  // namespace calvane
