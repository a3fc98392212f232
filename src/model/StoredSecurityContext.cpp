#include "model/StoredSecurityContext.h"

#include <QCryptographicHash>
#include <QStringList>

#include "common/RecordFields.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kPemLineLength = 64;

QString armoured(const QString& body, const char* label, const QString& separator) {
  QStringList lines;
  for (qsizetype at = 0; at < body.size(); at += kPemLineLength) lines << body.mid(at, kPemLineLength);
  const QString name = QString::fromLatin1(label);
  return u"-----BEGIN "_s + name + u"-----\n"_s + lines.join(separator) + u"\n-----END "_s + name + u"-----"_s;
}

}  // namespace

QJsonObject StoredSecurityContext::toJson() const {
  return QJsonObject{
      {u"privateKey"_s, privateKey}, {u"certificate"_s, certificate}, {u"certificateHash"_s, certificateHash}};
}

StoredSecurityContext StoredSecurityContext::fromJson(const QJsonObject& json) {
  return StoredSecurityContext{json::requireString(json, "privateKey"_L1),
                               json::requireString(json, "certificate"_L1),
                               json::requireString(json, "certificateHash"_L1)};
}

QString StoredSecurityContext::toString() const {
  return TextForm("StoredSecurityContext"_L1)
      .field("privateKey"_L1, privateKey.isEmpty() ? u""_s : u"<redacted>"_s)
      .field("certificate"_L1, certificate)
      .field("certificateHash"_L1, certificateHash)
      .text();
}

QDebug operator<<(QDebug debug, const StoredSecurityContext& context) {
  QDebugStateSaver saver(debug);
  debug.noquote().nospace() << context.toString();
  return debug;
}

std::ostream& operator<<(std::ostream& out, const StoredSecurityContext& context) {
  return out << context.toString().toStdString();
}

QString stripPem(const QString& pem) {
  QString body;
  const QStringList lines = QString(pem).replace(u"\r\n"_s, u"\n"_s).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    if (line.isEmpty() || line.startsWith(u"-----"_s)) continue;
    body += line;
  }
  return body;
}

QString certificateFingerprint(const QString& pemCertificate) {
  const auto decoded = QByteArray::fromBase64Encoding(stripPem(pemCertificate).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return {};
  return QString::fromLatin1(QCryptographicHash::hash(decoded.decoded, QCryptographicHash::Sha1).toHex());
}

QString certificatePem(const QString& body) { return armoured(body, "CERTIFICATE", u"\r\n"_s); }

QString privateKeyPem(const QString& body) { return armoured(body, "RSA PRIVATE KEY", u"\n"_s); }

}  // namespace calvane
