/*
 * Narrows a TLS configuration to a fixed, ordered list of cipher suites, matched by name against
 * what the backend supports.
 */
#include "security/TlsPolicy.h"

#include <QSslCipher>
#include <stdexcept>

namespace calvane {

const QStringList& peerTlsCipherNames() {
  static const QStringList names{
      QStringLiteral("TLS_AES_128_GCM_SHA256"),       QStringLiteral("TLS_AES_256_GCM_SHA384"),
      QStringLiteral("TLS_CHACHA20_POLY1305_SHA256"), QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256"),
      QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256"),  QStringLiteral("ECDHE-ECDSA-AES256-GCM-SHA384"),
      QStringLiteral("ECDHE-RSA-AES256-GCM-SHA384"),  QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305"),
      QStringLiteral("ECDHE-RSA-CHACHA20-POLY1305"),
  };
  return names;
}

void applyPeerTlsPolicy(QSslConfiguration& config) {
  // Taken from the backend's own list, so each suite carries the protocol the backend files it under.
  const QList<QSslCipher> supported = QSslConfiguration::supportedCiphers();
  QList<QSslCipher> allowed;
  // The outer loop walks the preferred names, so their order wins over the backend's: names A, B
  // against a backend list B, C, A give A, B.
  for (const QString& name : peerTlsCipherNames()) {
    for (const QSslCipher& cipher : supported) {
      if (cipher.name() == name) {
        allowed.append(cipher);
        break;
      }
    }
  }
  // Checked before the setters run, so a throw leaves `config` as it was.
  if (allowed.isEmpty()) throw std::runtime_error("The TLS library offers none of the allowed cipher suites");
  config.setProtocol(QSsl::TlsV1_2OrLater);
  config.setCiphers(allowed);
}

}  // namespace calvane
