#pragma once

#include <QString>

#include "model/StoredSecurityContext.h"

namespace calvane {

// A new RSA-2048 key pair, a self-signed certificate for it whose subject is CN=`commonName`, and the
// certificate's fingerprint. Synchronous (key generation takes a fraction of a second); throws
// std::runtime_error when the crypto library fails.
StoredSecurityContext generateSecurityContext(const QString& commonName = QStringLiteral("Calvane"));

// The stored key parses as an RSA private key, the certificate as X.509, and the key is the one the
// certificate was made for: what the server and the clients need to build their TLS context.
bool securityContextUsable(const StoredSecurityContext& context);

}  // namespace calvane
