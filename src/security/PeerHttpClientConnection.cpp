/*
 * Carries one TLS connection to a peer from handshake to close. It moves from connecting to ready
 * to closed, or straight to closed, and never back. An end before ready is reported by failed(), a
 * later one by closed(), and the state check at the top of each path lets just one of them
 * through. The owner calls open() once the signals are connected, then setIdle() as requests come
 * and go.
 */
#include "security/PeerHttpClientConnection.h"

#include <QNetworkProxy>

#include <limits>

#include "security/TlsFingerprintCache.h"

namespace calvane {

// The limit is 2,147,483,647 ms, about 24.8 days, so 30 days (2,592,000,000 ms) counts as
// unlimited.
bool isUnlimited(std::chrono::milliseconds duration) {
  return duration.count() >= std::numeric_limits<int>::max();
}

void startTimeout(QTimer& timer, std::chrono::milliseconds duration) {
  // Stopped first, so that an unlimited duration also ends a count already running.
  timer.stop();
  if (isUnlimited(duration)) return;
  timer.start(duration.count() < 0 ? std::chrono::milliseconds(0) : duration);
}

// m_key is built from m_host because host has been moved from by then, so m_host must be declared
// before m_key.
PeerHttpClientConnection::PeerHttpClientConnection(QString host, int port, const QSslConfiguration& tls,
                                                   std::shared_ptr<TlsFingerprintCache> fingerprints,
                                                   const PeerHttpClientOptions& options, QObject* parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_port(port),
      m_key(TlsFingerprintCache::endpointKey(m_host, port)),
      m_fingerprints(std::move(fingerprints)),
      m_connectTimeout(options.connectTimeout),
      m_idleTimeout(options.idleTimeout),
      m_socket(new QSslSocket(this)) {
  m_socket->setProxy(QNetworkProxy::NoProxy);
  m_socket->setSslConfiguration(tls);
  m_connectTimer.setSingleShot(true);
  m_idleTimer.setSingleShot(true);
  connect(&m_connectTimer, &QTimer::timeout, this, [this] {
    fail(PeerHttpError::Kind::connectTimeout,
         QStringLiteral("Connection to %1 timed out after %2 ms").arg(m_key).arg(m_connectTimeout.count()));
  });
  connect(&m_idleTimer, &QTimer::timeout, this, &PeerHttpClientConnection::close);
  connect(m_socket, &QSslSocket::encrypted, this, &PeerHttpClientConnection::onEncrypted);
  connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (m_state == State::connecting) {
      fail(PeerHttpError::Kind::connection, QStringLiteral("%1 (%2)").arg(m_socket->errorString(), m_key));
    } else {
      onSocketGone();
    }
  });
  connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
    if (m_state == State::connecting) {
      fail(PeerHttpError::Kind::connection, QStringLiteral("Connection to %1 closed during the handshake").arg(m_key));
    } else {
      onSocketGone();
    }
  });
  // An idle connection owes nothing: whatever the server sends then is out of turn.
  connect(m_socket, &QIODevice::readyRead, this, [this] {
    if (m_idle) close();
  });
}

PeerHttpClientConnection::~PeerHttpClientConnection() {
  // Nobody is told any more: the owner is going away.
  m_socket->disconnect(this);
  m_socket->abort();
}

void PeerHttpClientConnection::open() {
  startTimeout(m_connectTimer, m_connectTimeout);
  m_socket->connectToHostEncrypted(m_host, static_cast<quint16>(m_port));
}

void PeerHttpClientConnection::onEncrypted() {
  if (m_state != State::connecting) return;
  m_connectTimer.stop();
  m_peerFingerprint = certificateSha1(m_socket->peerCertificate());
  // Recorded before it is judged, so a refused certificate is noted too.
  m_fingerprints->recordObserved(m_peerFingerprint, m_host, m_port);
  if (!m_fingerprints->acceptsCertificate(m_peerFingerprint, m_host, m_port)) {
    fail(PeerHttpError::Kind::certificate,
         QStringLiteral("The certificate of %1 is not the expected one").arg(m_key));
    return;
  }
  m_state = State::ready;
  Q_EMIT ready();
}

void PeerHttpClientConnection::fail(PeerHttpError::Kind kind, const QString& message) {
  if (m_state != State::connecting) return;
  // Set before abort(), which can emit disconnected() at once: that handler then finds the
  // connection closed and reports nothing more.
  m_state = State::closed;
  m_connectTimer.stop();
  m_socket->abort();
  Q_EMIT failed(kind, message);
}

void PeerHttpClientConnection::onSocketGone() {
  if (m_state == State::closed) return;
  m_state = State::closed;
  m_idleTimer.stop();
  m_socket->abort();
  Q_EMIT closed();
}

void PeerHttpClientConnection::close() {
  if (m_state == State::connecting) {
    fail(PeerHttpError::Kind::connection, QStringLiteral("Connection to %1 closed").arg(m_key));
    return;
  }
  onSocketGone();
}

// Unread bytes rule a connection out, since they would be taken for the start of the next answer.
bool PeerHttpClientConnection::isReusable() const {
  return m_state == State::ready && m_socket->state() == QAbstractSocket::ConnectedState &&
         m_socket->bytesAvailable() == 0;
}

// Each call with true restarts the full idle time-out, and a request taking the connection must
// pass false, or its first answer bytes would close it.
void PeerHttpClientConnection::setIdle(bool idle) {
  m_idle = idle;
  if (idle) {
    startTimeout(m_idleTimer, m_idleTimeout);
  } else {
    m_idleTimer.stop();
  }
}

}  // namespace calvane
