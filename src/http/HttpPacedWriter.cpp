/*
 * Queues outgoing bytes and feeds them to the socket in pieces of at most 64 KiB. Both of the
 * socket's sent signals run pump() again, so the queue moves on as the network takes bytes.
 */
#include "http/HttpPacedWriter.h"

#include <algorithm>

namespace calvane {

HttpPacedWriter::HttpPacedWriter(QSslSocket* socket, qint64 highWater, QObject* parent)
    : QObject(parent), m_socket(socket), m_highWater(std::max<qint64>(highWater, kPieceBytes)) {
  const auto onSent = [this] {
    Q_EMIT progressed();
    pump();
  };
  connect(socket, &QSslSocket::encryptedBytesWritten, this, onSent);
  connect(socket, &QSslSocket::bytesWritten, this, onSent);
}

qint64 HttpPacedWriter::unsentBytes() const {
  if (!m_socket) return m_pending;
  return m_pending + m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
}

void HttpPacedWriter::write(QByteArray data) {
  if (data.isEmpty()) return;
  m_pending += data.size();
  m_queue.push_back(std::move(data));
  pump();
}

void HttpPacedWriter::pump() {
  if (m_pumping || !m_socket) return;
  m_pumping = true;
  bool handedOver = false;
  while (!m_queue.empty() && m_socket->state() == QAbstractSocket::ConnectedState &&
         m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < m_highWater) {
    const QByteArray& front = m_queue.front();
    // 150,000 queued bytes go out as 65,536, 65,536 and 18,928. The limit is checked before a
    // piece, so the plain bytes handed over can pass it by almost one piece.
    const qsizetype piece = std::min<qsizetype>(front.size() - m_offset, kPieceBytes);
    const qint64 written = m_socket->write(front.constData() + m_offset, piece);
    if (written <= 0) break;
    handedOver = true;
    m_offset += written;
    m_pending -= written;
    if (m_offset == front.size()) {
      m_queue.pop_front();
      m_offset = 0;
    }
  }
  m_pumping = false;
  // Emitted after m_pumping is cleared, so a slot may call write() and have it pump at once.
  if (handedOver && m_queue.empty()) Q_EMIT drained();
}

}  // namespace calvane
