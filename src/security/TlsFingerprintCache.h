#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "state/Container.h"

class QSslCertificate;

namespace calvane {

// What the HTTPS clients know about the certificates of peers. Peers' certificates are self-signed, so
// trust rests on fingerprints: a caller announces, right before a request, the fingerprint it expects at
// an address; while that announcement lives only a certificate with that fingerprint is accepted there.
// Without one any certificate is accepted and remembered, so discovery can compare it with the
// fingerprint the peer claims in its answer.
class TlsFingerprintCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kExpectationLifetime{120};
  // The observed map is emptied before it would grow past this many endpoints.
  static constexpr int kMaxObserved = 256;

  explicit TlsFingerprintCache(Clock clock = {});

  // "host:port" with the host lower-cased, e.g. "192.168.1.20:41283".
  static QString endpointKey(const QString& host, int port);

  // The next handshakes with host:port must present this fingerprint (for 120 s; a repeat renews it).
  void expectFingerprint(const QString& fingerprint, const QString& host, int port);
  // Remembers the fingerprint seen in a handshake with host:port.
  void recordObserved(const QString& fingerprint, const QString& host, int port);
  // The trust rule: no live expectation for the endpoint accepts anything; otherwise only an expected
  // fingerprint. Expired expectations are dropped on the way.
  bool acceptsCertificate(const QString& fingerprint, const QString& host, int port);
  std::optional<QString> observedFingerprint(const QString& host, int port) const;

  int observedCount() const { return static_cast<int>(m_observed.size()); }
  bool hasExpectation(const QString& host, int port) const { return m_expected.contains(endpointKey(host, port)); }

 private:
  using Instant = std::chrono::steady_clock::time_point;
  void purgeExpired(Instant now);

  Clock m_clock;
  QHash<QString, QString> m_observed;
  QHash<QString, QHash<QString, Instant>> m_expected;
};

// SHA-1 over the certificate's DER bytes as 40 lower-case hex digits: the same text as the
// certificateHash of the installation that owns it. Empty for a null certificate.
QString certificateSha1(const QSslCertificate& certificate);

// One cache per process; never persisted.
inline const state::Provider<TlsFingerprintCache> tlsFingerprintCacheProvider{
    "tlsFingerprintCacheProvider", [](state::Container&) { return std::make_shared<TlsFingerprintCache>(); }};

}  // namespace calvane
