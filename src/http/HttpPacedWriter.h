#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <deque>

namespace calvane {

// Hands bytes to a TLS socket only while the socket holds less than `highWater` bytes in both of its
// buffers (plain text waiting for encryption and encrypted bytes waiting for the network), and goes on
// when encrypted bytes have left. Pacing on the plain buffer alone would let a slow peer make the
// socket buffer a whole answer.
class HttpPacedWriter : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kPieceBytes = 64 * 1024;

  HttpPacedWriter(QSslSocket* socket, qint64 highWater, QObject* parent = nullptr);

  void write(QByteArray data);
  // Bytes queued here that the socket has not taken yet.
  qint64 pendingBytes() const { return m_pending; }
  // Bytes still on their way: queued here or buffered by the socket.
  qint64 unsentBytes() const;

 Q_SIGNALS:
  // Every queued byte has been handed to the socket.
  void drained();
  // The socket took or sent bytes.
  void progressed();

 private:
  void pump();

  QPointer<QSslSocket> m_socket;
  qint64 m_highWater;
  std::deque<QByteArray> m_queue;
  qsizetype m_offset = 0;  // bytes of m_queue.front() already handed over
  qint64 m_pending = 0;
  bool m_pumping = false;
};

}  // namespace calvane
