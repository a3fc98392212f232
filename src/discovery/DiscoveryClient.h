#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

#include "model/Device.h"
#include "model/WireRecords.h"
#include "state/Container.h"

namespace calvane {

class PeerHttpClient;
class TlsFingerprintCache;

// The two HTTPS probes of discovery: GET info (the peer's description) and POST hello (ours to it,
// answered with the peer's). Trust rests on the certificate fingerprint: an expected fingerprint is
// announced to the TLS layer before connecting and must equal the answer's, and the answer's must
// equal the one seen in the handshake. Every failure yields nothing; the probes never throw.
//
// The probe operations are virtual so that tests of the registry can stand in for the network.
class DiscoveryClient {
 public:
  explicit DiscoveryClient(state::Container& container);
  virtual ~DiscoveryClient() = default;

  // announce: the peer should probe us back on our server's port.
  virtual QCoro::Task<std::optional<Device>> fetchInfo(bool announce, QString ip, int port,
                                                       std::optional<QString> expectedFingerprint = std::nullopt);
  virtual QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> expectedFingerprint, QString ip,
                                                       int port);
  // True exactly when 127.0.0.1:port answers our own fingerprint with 412 "Self-discovered".
  virtual QCoro::Task<bool> isOwnServerAlive(int port);

  // False (with the log line) when the handshake at ip:port showed another certificate than the answer
  // names; true when none was observed.
  bool checkTlsFingerprint(const QString& ip, int port, const QString& answerFingerprint);
  RegisterDto buildRegisterDto() const;
  // Announces the fingerprint, when there is one, for the next handshakes with ip:port.
  void expectFingerprint(const std::optional<QString>& fingerprint, const QString& ip, int port);

 protected:
  state::Container& container() const { return m_container; }
  void log(const QString& line) const;

 private:
  // Steps after the answer arrived: decode, compare fingerprints, build the device.
  std::optional<Device> deviceFromAnswer(const QByteArray& body, const QString& ip, int port,
                                         const std::optional<QString>& expectedFingerprint);
  PeerHttpClient& http() const;
  const QString& ownFingerprint() const;

  state::Container& m_container;
  mutable std::optional<QString> m_ownFingerprint;
};

inline const state::Provider<DiscoveryClient> discoveryClientProvider{
    "discoveryClientProvider", [](state::Container& c) { return std::make_shared<DiscoveryClient>(c); }};

}  // namespace calvane
