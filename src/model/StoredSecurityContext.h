#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QString>

#include <ostream>

namespace calvane {

// This installation's identity. Each text is stored on one line without armour: `privateKey` is the
// Base64 of the PKCS#1 RSAPrivateKey DER, `certificate` the Base64 of the X.509 DER, and
// `certificateHash` the certificate's fingerprint (40 lower-case hex digits of SHA-1 over the DER).
struct StoredSecurityContext {
  QString privateKey;
  QString certificate;
  QString certificateHash;

  bool operator==(const StoredSecurityContext&) const = default;

  // Keys "privateKey", "certificate", "certificateHash", all required strings.
  QJsonObject toJson() const;
  static StoredSecurityContext fromJson(const QJsonObject& json);  // throws DecodeError

  // The readable form. The private key is never part of it: it shows as "<redacted>".
  QString toString() const;
};

QDebug operator<<(QDebug debug, const StoredSecurityContext& context);
std::ostream& operator<<(std::ostream& out, const StoredSecurityContext& context);

// The Base64 body of a PEM text on one line: armour lines, empty lines and line breaks removed.
QString stripPem(const QString& pem);

// SHA-1 over the certificate's DER bytes as 40 lower-case hex digits. Accepts a PEM text with or
// without armour lines (so the stored one-line body too). Never throws: a body that is empty or not
// standard Base64 gives the empty text, which matches no fingerprint.
QString certificateFingerprint(const QString& pemCertificate);

// The stored one-line bodies as the PEM texts the TLS layer loads: the certificate in 64-character
// lines joined by CR LF, the PKCS#1 key ("BEGIN RSA PRIVATE KEY") in 64-character lines joined by LF.
// Neither ends with a line break after the closing armour line.
QString certificatePem(const QString& body);
QString privateKeyPem(const QString& body);

}  // namespace calvane
