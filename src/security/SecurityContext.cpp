#include "security/SecurityContext.h"


#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>


namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kKeyBits = 2048;
constexpr long kValidityDays = 15330;

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;

// Whether the parts of an RSA private key agree with one another: n = p * q, the CRT exponents are d
// reduced modulo p - 1 and q - 1 and invert e there, and the coefficient inverts q modulo p. A changed
// byte anywhere in the key breaks one of these. The library's own key check also tests p and q for
// primality, which took 60-200 ms at every start; a damaged key does not turn into another consistent
// one, so that test finds nothing these miss.
bool rsaPartsAgree(const EVP_PKEY* key) {
  const auto param = [key](const char* name) {
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key, name, &value);
    return BnPtr(value);
  };
  const BnPtr n = param(OSSL_PKEY_PARAM_RSA_N), e = param(OSSL_PKEY_PARAM_RSA_E), d = param(OSSL_PKEY_PARAM_RSA_D);
  const BnPtr p = param(OSSL_PKEY_PARAM_RSA_FACTOR1), q = param(OSSL_PKEY_PARAM_RSA_FACTOR2);
  const BnPtr dp = param(OSSL_PKEY_PARAM_RSA_EXPONENT1), dq = param(OSSL_PKEY_PARAM_RSA_EXPONENT2);
  const BnPtr qInv = param(OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  const BnCtxPtr ctx(BN_CTX_secure_new());
  const BnPtr t(BN_secure_new()), pMinus1(BN_secure_new()), qMinus1(BN_secure_new());
  if (!n || !e || !d || !p || !q || !dp || !dq || !qInv || !ctx || !t || !pMinus1 || !qMinus1) return false;
  if (BN_cmp(p.get(), BN_value_one()) <= 0 || BN_cmp(q.get(), BN_value_one()) <= 0) return false;
  const auto equals = [&t](const BIGNUM* other) { return BN_cmp(t.get(), other) == 0; };
  if (!BN_mul(t.get(), p.get(), q.get(), ctx.get()) || !equals(n.get())) return false;
  if (!BN_sub(pMinus1.get(), p.get(), BN_value_one()) || !BN_sub(qMinus1.get(), q.get(), BN_value_one())) return false;
  if (!BN_nnmod(t.get(), d.get(), pMinus1.get(), ctx.get()) || !equals(dp.get())) return false;
  if (!BN_nnmod(t.get(), d.get(), qMinus1.get(), ctx.get()) || !equals(dq.get())) return false;
  if (!BN_mod_mul(t.get(), e.get(), dp.get(), pMinus1.get(), ctx.get()) || !BN_is_one(t.get())) return false;
  if (!BN_mod_mul(t.get(), e.get(), dq.get(), qMinus1.get(), ctx.get()) || !BN_is_one(t.get())) return false;
  return BN_mod_mul(t.get(), qInv.get(), q.get(), p.get(), ctx.get()) && BN_is_one(t.get());
}

// The library's last error, for the exception text. Never carries key material.
[[noreturn]] void fail(const char* step) {
  std::string message = std::string("Security context generation failed: ") + step;
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    message += std::string(": ") + buffer;
  }
  ERR_clear_error();
  throw std::runtime_error(message);
}

PkeyPtr generateRsaKey() {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0) fail("key context");
  if (EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kKeyBits) <= 0) fail("key size");
  if (EVP_PKEY_CTX_set_rsa_keygen_primes(ctx.get(), 2) <= 0) fail("prime count");
  // 65537 is the library's default public exponent; stated here because peers rely on nothing else.
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> exponent(BN_new());
  if (!exponent || !BN_set_word(exponent.get(), RSA_F4)) fail("public exponent");
  if (EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) <= 0) fail("public exponent");
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &key) <= 0) fail("key generation");
  return PkeyPtr(key);
}

// Version 3, serial 1, valid from now for 15,330 days, issuer = subject = CN only, no extensions.
X509Ptr selfSignedCertificate(EVP_PKEY* key, const QString& commonName) {
  X509Ptr cert(X509_new());
  if (!cert) fail("certificate");
  if (!X509_set_version(cert.get(), X509_VERSION_3)) fail("certificate version");
  if (!ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1)) fail("serial number");
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0)) fail("validity");
  if (!X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidityDays, 0, nullptr)) fail("validity");
  X509_NAME* name = X509_get_subject_name(cert.get());
  const QByteArray cn = commonName.toUtf8();
  if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                  static_cast<int>(cn.size()), -1, 0)) {
    fail("subject");
  }
  if (!X509_set_issuer_name(cert.get(), name)) fail("issuer");
  if (!X509_set_pubkey(cert.get(), key)) fail("public key");
  if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) fail("signature");
  return cert;
}

QByteArray certificateDer(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  if (length <= 0) fail("certificate encoding");
  QByteArray bytes(reinterpret_cast<const char*>(der), length);
  OPENSSL_free(der);
  return bytes;
}

// The Base64 body of the key's PKCS#1 RSAPrivateKey DER (the traditional form that i2d_PrivateKey
// gives for RSA). The library's buffer is wiped before it is freed.
QString privateKeyBody(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int length = i2d_PrivateKey(key, &der);
  if (length <= 0) fail("key encoding");
  const QByteArray base64 = QByteArray::fromRawData(reinterpret_cast<const char*>(der), length).toBase64();
  OPENSSL_clear_free(der, static_cast<size_t>(length));
  return QString::fromLatin1(base64);
}

}  // namespace

StoredSecurityContext generateSecurityContext(const QString& commonName) {
  ERR_clear_error();
  const PkeyPtr key = generateRsaKey();
  const X509Ptr cert = selfSignedCertificate(key.get(), commonName);
  StoredSecurityContext context;
  context.privateKey = privateKeyBody(key.get());
  context.certificate = QString::fromLatin1(certificateDer(cert.get()).toBase64());
  context.certificateHash = certificateFingerprint(context.certificate);
  return context;
}

bool securityContextUsable(const StoredSecurityContext& context) {
  // Plain Base64 only: a damaged text must not decode "leniently" into some other key.
  const auto keyDecoded =
      QByteArray::fromBase64Encoding(context.privateKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto certDecoded =
      QByteArray::fromBase64Encoding(context.certificate.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!keyDecoded || !certDecoded) return false;
  const QByteArray* keyDer = &keyDecoded.decoded;
  const QByteArray* certDer = &certDecoded.decoded;
  if (keyDer->isEmpty() || certDer->isEmpty()) return false;
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(keyDer->constData());
  const PkeyPtr key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &keyBytes, static_cast<long>(keyDer->size())));
  const auto* certBytes = reinterpret_cast<const unsigned char*>(certDer->constData());
  const X509Ptr cert(d2i_X509(nullptr, &certBytes, static_cast<long>(certDer->size())));
  bool usable = key && cert && X509_check_private_key(cert.get(), key.get()) == 1;
  // The certificate only vouches for the public half; a damaged private part fails every handshake.
  if (usable) usable = rsaPartsAgree(key.get());
  ERR_clear_error();
  return usable;
}

}  // namespace calvane
