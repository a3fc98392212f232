/*
 * Decides by fingerprint whether a certificate is accepted at a host and port, with two maps keyed
 * by the same endpointKey text: announced fingerprints with their expiry, and the last one seen.
 * expectFingerprint has to run before the handshake it guards, because acceptsCertificate consults
 * that map alone; recorded observations have no say in acceptance. Fingerprints are lower-cased on
 * entry, so letter case does not matter.
 */
#include "security/TlsFingerprintCache.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace calvane {

TlsFingerprintCache::TlsFingerprintCache(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

QString TlsFingerprintCache::endpointKey(const QString& host, int port) {
  return host.toLower() + QLatin1Char(':') + QString::number(port);
}

// An entry still counts at its exact expiry time: announced at 0 s, it lives at 120 s and goes
// after that. Endpoints left without entries are erased too.
void TlsFingerprintCache::purgeExpired(Instant now) {
  for (auto it = m_expected.begin(); it != m_expected.end();) {
    auto& inner = it.value();
    inner.removeIf([now](const auto& entry) { return entry.value() < now; });
    it = inner.isEmpty() ? m_expected.erase(it) : std::next(it);
  }
}

void TlsFingerprintCache::expectFingerprint(const QString& fingerprint, const QString& host, int port) {
  const Instant now = m_clock();
  purgeExpired(now);
  m_expected[endpointKey(host, port)].insert(fingerprint.toLower(), now + kExpectationLifetime);
}

void TlsFingerprintCache::recordObserved(const QString& fingerprint, const QString& host, int port) {
  // Emptying the whole map keeps the bound without storing an age per entry; a forgotten endpoint
  // reads as nullopt until it is recorded again.
  if (m_observed.size() >= kMaxObserved) m_observed.clear();
  m_observed.insert(endpointKey(host, port), fingerprint.toLower());
}

bool TlsFingerprintCache::acceptsCertificate(const QString& fingerprint, const QString& host, int port) {
  const QString key = endpointKey(host, port);
  auto it = m_expected.find(key);
  if (it == m_expected.end()) return true;
  const Instant now = m_clock();
  // Several announced fingerprints can live side by side for one endpoint, and a match with one of
  // them is enough.
  it.value().removeIf([now](const auto& entry) { return entry.value() < now; });
  if (it.value().isEmpty()) {
    m_expected.erase(it);
    return true;
  }
  return it.value().contains(fingerprint.toLower());
}

std::optional<QString> TlsFingerprintCache::observedFingerprint(const QString& host, int port) const {
  const auto it = m_observed.constFind(endpointKey(host, port));
  if (it == m_observed.constEnd()) return std::nullopt;
  return it.value();
}

QString certificateSha1(const QSslCertificate& certificate) {
  if (certificate.isNull()) return {};
  return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha1).toHex());
}

}  // namespace calvane
