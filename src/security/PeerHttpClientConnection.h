#pragma once

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

#include "security/PeerHttpClient.h"

namespace calvane {

class TlsFingerprintCache;

// One TLS connection of the peer client to host:port. It counts as ready once the handshake is done and
// the server's certificate passed the fingerprint rule (its fingerprint is recorded as observed either
// way). Between requests it waits idle for a while, then closes.
class PeerHttpClientConnection : public QObject {
  Q_OBJECT
 public:
  enum class State { connecting, ready, closed };

  PeerHttpClientConnection(QString host, int port, const QSslConfiguration& tls,
                           std::shared_ptr<TlsFingerprintCache> fingerprints, const PeerHttpClientOptions& options,
                           QObject* parent);
  ~PeerHttpClientConnection() override;

  void open();
  // Ends the connection at once (no TLS close notify: nothing more is owed to the peer).
  void close();

  State state() const { return m_state; }
  bool isReady() const { return m_state == State::ready; }
  // Ready, connected and holding no unread bytes: fit for the next request.
  bool isReusable() const;
  bool isIdle() const { return m_idle; }
  void setIdle(bool idle);

  QSslSocket* socket() const { return m_socket; }
  const QString& host() const { return m_host; }
  int port() const { return m_port; }
  const QString& key() const { return m_key; }
  // The fingerprint of the certificate the server presented in this connection's handshake.
  const QString& peerFingerprint() const { return m_peerFingerprint; }

 Q_SIGNALS:
  void ready();
  // Connecting failed; the connection is closed.
  void failed(PeerHttpError::Kind kind, const QString& message);
  // The connection ended (after ready), by either side.
  void closed();

 private:
  void onEncrypted();
  void fail(PeerHttpError::Kind kind, const QString& message);
  void onSocketGone();

  QString m_host;
  int m_port;
  QString m_key;
  std::shared_ptr<TlsFingerprintCache> m_fingerprints;
  std::chrono::milliseconds m_connectTimeout;
  std::chrono::milliseconds m_idleTimeout;
  QSslSocket* m_socket;
  QTimer m_connectTimer;
  QTimer m_idleTimer;
  State m_state = State::connecting;
  bool m_idle = false;
  QString m_peerFingerprint;
};

// Starts `timer` for `duration`, or leaves it stopped when the duration is beyond what a QTimer can
// count (24 days and more mean no limit).
void startTimeout(QTimer& timer, std::chrono::milliseconds duration);
bool isUnlimited(std::chrono::milliseconds duration);

}  // namespace calvane
