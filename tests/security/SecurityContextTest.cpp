#include <gtest/gtest.h>

#include <QDebug>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <sstream>

#include "common/DecodeError.h"
#include "security/SecurityContext.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// Runs the openssl tool on a file holding `input`; returns its standard output, or fails the test.
QString openssl(const QStringList& arguments, const QString& input) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"input.pem"_s);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(input.toLatin1());
  file.close();
  QProcess process;
  process.start(u"openssl"_s, arguments + QStringList{u"-in"_s, path});
  EXPECT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

class SecurityContextTest : public ::testing::Test {
 protected:
  // Key generation takes a noticeable fraction of a second: one identity serves the whole suite.
  static void SetUpTestSuite() { context = new StoredSecurityContext(generateSecurityContext()); }
  static void TearDownTestSuite() { delete context; }
  static StoredSecurityContext* context;
};
StoredSecurityContext* SecurityContextTest::context = nullptr;

TEST_F(SecurityContextTest, StoresOneLineBodiesWithoutArmour) {
  for (const QString& body : {context->privateKey, context->certificate}) {
    EXPECT_FALSE(body.contains(u"-----"_s));
    EXPECT_FALSE(body.contains(QLatin1Char('\n')));
    EXPECT_FALSE(body.contains(QLatin1Char('\r')));
    EXPECT_FALSE(body.isEmpty());
  }
  EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{40}$"_s).match(context->certificateHash).hasMatch());
}

TEST_F(SecurityContextTest, OpensslReadsTheCertificateAndAgreesOnItsFingerprint) {
  const QString pem = certificatePem(context->certificate);
  openssl({u"x509"_s, u"-noout"_s}, pem);
  EXPECT_EQ(openssl({u"x509"_s, u"-noout"_s, u"-subject"_s, u"-issuer"_s}, pem).trimmed(),
            u"subject=CN = Calvane\nissuer=CN = Calvane"_s);

  const QString fingerprint = openssl({u"x509"_s, u"-noout"_s, u"-fingerprint"_s, u"-sha1"_s}, pem);
  ASSERT_TRUE(fingerprint.startsWith(u"sha1 Fingerprint="_s, Qt::CaseInsensitive)) << fingerprint.toStdString();
  EXPECT_EQ(fingerprint.mid(17).trimmed().remove(QLatin1Char(':')).toLower(), context->certificateHash);

  const QString text = openssl({u"x509"_s, u"-noout"_s, u"-text"_s}, pem);
  EXPECT_TRUE(text.contains(u"Version: 3 (0x2)"_s));
  EXPECT_TRUE(text.contains(u"Serial Number: 1 (0x1)"_s));
  EXPECT_TRUE(text.contains(u"Signature Algorithm: sha256WithRSAEncryption"_s));
  EXPECT_TRUE(text.contains(u"Public-Key: (2048 bit)"_s));
  EXPECT_FALSE(text.contains(u"X509v3 extensions"_s));
}

TEST_F(SecurityContextTest, TlsLayerSeesTheSameCertificateAndKey) {
  const QSslCertificate cert(certificatePem(context->certificate).toLatin1(), QSsl::Pem);
  ASSERT_FALSE(cert.isNull());
  EXPECT_EQ(QString::fromLatin1(cert.digest(QCryptographicHash::Sha1).toHex()), context->certificateHash);
  EXPECT_EQ(cert.effectiveDate().daysTo(cert.expiryDate()), 15330);
  EXPECT_LE(qAbs(cert.effectiveDate().secsTo(QDateTime::currentDateTimeUtc())), 600);

  const QSslKey key(privateKeyPem(context->privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  ASSERT_FALSE(key.isNull());
  EXPECT_EQ(key.length(), 2048);
}

TEST_F(SecurityContextTest, KeyIsAValidPkcs1Rsa2048KeyMatchingTheCertificate) {
  const QString pem = privateKeyPem(context->privateKey);
  EXPECT_TRUE(pem.startsWith(u"-----BEGIN RSA PRIVATE KEY-----\n"_s));
  EXPECT_TRUE(pem.endsWith(u"\n-----END RSA PRIVATE KEY-----"_s));
  EXPECT_TRUE(openssl({u"rsa"_s, u"-check"_s, u"-noout"_s}, pem).contains(u"RSA key ok"_s));
  const QString text = openssl({u"pkey"_s, u"-text"_s, u"-noout"_s}, pem);
  EXPECT_TRUE(text.contains(u"Private-Key: (2048 bit, 2 primes)"_s)) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains(u"publicExponent: 65537 (0x10001)"_s));
  EXPECT_EQ(openssl({u"rsa"_s, u"-noout"_s, u"-modulus"_s}, pem),
            openssl({u"x509"_s, u"-noout"_s, u"-modulus"_s}, certificatePem(context->certificate)));
}

// A changed bit in any part of the private key (modulus, exponents, primes, CRT values) makes the
// identity unusable, so the start makes a new one instead of serving with a key that fails handshakes.
TEST_F(SecurityContextTest, EveryDamagedPartOfTheKeyIsFound) {
  EXPECT_TRUE(securityContextUsable(*context));
  const QByteArray der = QByteArray::fromBase64(context->privateKey.toLatin1());
  int damaged = 0;
  for (qsizetype at = 8; at < der.size(); at += 23) {
    QByteArray changed = der;
    changed[at] = static_cast<char>(changed[at] ^ 0x04);
    const StoredSecurityContext stored{QString::fromLatin1(changed.toBase64()), context->certificate,
                                       context->certificateHash};
    EXPECT_FALSE(securityContextUsable(stored)) << "byte " << at;
    ++damaged;
  }
  EXPECT_GT(damaged, 40);
}

TEST_F(SecurityContextTest, TextFormsNeverShowThePrivateKey) {
  std::ostringstream stream;
  stream << *context;
  QString debugText;
  QDebug(&debugText) << *context;
  // Any stretch of the key would be a leak, not only the whole of it.
  const QString keyPiece = context->privateKey.mid(context->privateKey.size() / 2, 24);
  for (const QString& text : {context->toString(), QString::fromStdString(stream.str()), debugText}) {
    EXPECT_FALSE(text.contains(keyPiece)) << "key material in a text form";
    EXPECT_TRUE(text.contains(u"privateKey: <redacted>"_s));
    EXPECT_TRUE(text.contains(context->certificateHash));
  }
}

TEST_F(SecurityContextTest, PemFormsSplitBodiesIntoArmouredLinesThatStripBack) {
  const QString cert = certificatePem(context->certificate);
  EXPECT_TRUE(cert.startsWith(u"-----BEGIN CERTIFICATE-----\n"_s));
  EXPECT_TRUE(cert.endsWith(u"\n-----END CERTIFICATE-----"_s));
  const QStringList certLines = cert.split(u"\n"_s);
  for (qsizetype i = 1; i + 2 < certLines.size(); ++i) {
    EXPECT_EQ(certLines[i].size(), 65) << "64 characters and the CR of CR LF";
    EXPECT_TRUE(certLines[i].endsWith(QLatin1Char('\r')));
  }
  EXPECT_EQ(stripPem(cert), context->certificate);
  EXPECT_EQ(certificatePem(stripPem(cert)), cert);

  const QString key = privateKeyPem(context->privateKey);
  EXPECT_FALSE(key.contains(QLatin1Char('\r')));
  EXPECT_EQ(stripPem(key), context->privateKey);
}

TEST_F(SecurityContextTest, EachGenerationIsANewIdentityWithTheGivenCommonName) {
  const StoredSecurityContext other = generateSecurityContext(u"Büro PC"_s);
  EXPECT_NE(other.privateKey, context->privateKey);
  EXPECT_NE(other.certificateHash, context->certificateHash);
  const QSslCertificate cert(certificatePem(other.certificate).toLatin1(), QSsl::Pem);
  EXPECT_EQ(cert.subjectInfo(QSslCertificate::CommonName), QStringList{u"Büro PC"_s});
}

TEST(StripPem, DropsArmourEmptyLinesAndBreaks) {
  struct Case {
    const char* name;
    QString pem;
    QString body;
  };
  const Case cases[] = {
      {"crlf", u"-----BEGIN X-----\r\nAAAA\r\nBBBB\r\n-----END X-----\r\n"_s, u"AAAABBBB"_s},
      {"lf and blank lines", u"\n-----BEGIN X-----\n\nAAAA\n\nBB==\n-----END X-----"_s, u"AAAABB=="_s},
      {"already stripped", u"AAAABBBB"_s, u"AAAABBBB"_s},
      {"armour only", u"-----BEGIN X-----\n-----END X-----\n"_s, u""_s},
  };
  for (const Case& c : cases) EXPECT_EQ(stripPem(c.pem), c.body) << c.name;
}

TEST(CertificateFingerprint, IsLowerCaseSha1OfTheDecodedBody) {
  struct Case {
    const char* name;
    QString input;
    QString fingerprint;
  };
  const Case cases[] = {
      {"bare body", u"AAEC"_s, u"0c7a623fd2bbc05b06423be359e4021d36e721ad"_s},
      {"armoured", u"-----BEGIN CERTIFICATE-----\r\nAAEC\r\n-----END CERTIFICATE-----"_s,
       u"0c7a623fd2bbc05b06423be359e4021d36e721ad"_s},
      {"padded", u"aGVsbG8="_s, u"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d"_s},
      {"url-safe alphabet is not accepted", u"a-_b"_s, u""_s},
      {"not base64", u"%%%%"_s, u""_s},
      {"empty", u""_s, u""_s},
  };
  for (const Case& c : cases) EXPECT_EQ(certificateFingerprint(c.input), c.fingerprint) << c.name;
}

TEST(StoredSecurityContextJson, RoundTripsAndRequiresAllThreeStrings) {
  const StoredSecurityContext context{u"key"_s, u"cert"_s, u"hash"_s};
  EXPECT_EQ(StoredSecurityContext::fromJson(context.toJson()), context);
  for (const char* key : {"privateKey", "certificate", "certificateHash"}) {
    QJsonObject json = context.toJson();
    json.remove(QString::fromLatin1(key));
    EXPECT_THROW(StoredSecurityContext::fromJson(json), DecodeError) << key << " missing";
    json.insert(QString::fromLatin1(key), 1);
    EXPECT_THROW(StoredSecurityContext::fromJson(json), DecodeError) << key << " not a string";
  }
}

}  // namespace
}  // namespace calvane
