#pragma once

#include <QSslConfiguration>
#include <QStringList>

namespace calvane {

// The cipher suites every peer connection may use, on the server and on the client alike, most
// preferred first: TLS 1.3, and TLS 1.2 only with an ephemeral elliptic-curve key exchange (so a
// recorded session stays closed to whoever later obtains a private key) and an authenticated cipher.
// These are the names the TLS backend gives its suites.
const QStringList& peerTlsCipherNames();

// Restricts `config` to TLS 1.2 or later and to the suites above that the TLS backend offers. Throws
// std::runtime_error when the backend offers none of them: a connection is never left to weaker ones.
void applyPeerTlsPolicy(QSslConfiguration& config);

}  // namespace calvane
