#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <functional>
#include <optional>

#include "security/SecurityContext.h"

namespace calvane::test {

// A throwaway identity, made once per test run.
struct TestIdentity {
  StoredSecurityContext context;
  QSslKey key;
  QSslCertificate certificate;
};
const TestIdentity& serverIdentity();
const TestIdentity& clientIdentity();
QSslConfiguration testServerTls();

// Runs the event loop until `done` holds or `ms` have passed; tells whether it holds.
bool waitUntil(const std::function<bool()>& done, int ms = 5000);

struct RawResponse {
  int status = 0;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QByteArray header(QByteArrayView name) const;
};

// A TLS client that writes raw bytes, so tests can send what no well-behaved client would, and reads
// answers one at a time ("100 Continue" included).
class RawHttpsClient {
 public:
  explicit RawHttpsClient(quint16 port, bool presentCertificate = false,
                          const QHostAddress& from = QHostAddress::LocalHost);
  // Waits until the handshake is done; false when the server refused or closed the connection.
  bool waitEncrypted(int ms = 5000);
  void send(const QByteArray& bytes);
  // The next answer, or nothing when none arrived within `ms`.
  std::optional<RawResponse> response(int ms = 5000);
  bool waitClosed(int ms = 5000);
  bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
  QSslSocket& socket() { return m_socket; }

 private:
  std::optional<RawResponse> takeResponse();

  QSslSocket m_socket;
  QByteArray m_buffer;
};

}  // namespace calvane::test
