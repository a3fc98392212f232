#pragma once

#include <chrono>
#include <memory>

#include "security/PeerHttpClient.h"
#include "security/SecurityContext.h"
#include "security/TlsFingerprintCache.h"
#include "state/Container.h"

namespace calvane {

// The three HTTPS clients every peer request goes through, all presenting this installation's
// certificate and applying the one fingerprint cache.
//
// | client          | connect | send    | receive | idle | decompresses |
// | discoveryClient | 2 s     | 2 s     | 2 s     | 15 s | yes          |
// | longClient      | none    | none    | none    | 15 s | yes          |
// | transferClient  | 10 s    | none    | 120 s   | 30 s | no           |
//
// "None" is 30 days, which the clients treat as no limit. The long client carries the requests that
// may wait for a person or a long job (pair, capture, notify, pre-upload); the transfer client the
// uploads.
class HttpClients {
 public:
  static constexpr std::chrono::milliseconds kThirtyDays{30LL * 24 * 60 * 60 * 1000};

  HttpClients(const StoredSecurityContext& securityContext, std::shared_ptr<TlsFingerprintCache> fingerprints);

  PeerHttpClient& discoveryClient() const { return *m_discoveryClient; }
  PeerHttpClient& longClient() const { return *m_longClient; }
  PeerHttpClient& transferClient() const { return *m_transferClient; }
  TlsFingerprintCache& fingerprintCache() const { return *m_fingerprints; }

 private:
  std::shared_ptr<TlsFingerprintCache> m_fingerprints;
  std::unique_ptr<PeerHttpClient> m_discoveryClient;
  std::unique_ptr<PeerHttpClient> m_longClient;
  std::unique_ptr<PeerHttpClient> m_transferClient;
};

// Built from the stored identity (persistenceProvider) and tlsFingerprintCacheProvider.
extern const state::Provider<HttpClients> httpClientsProvider;

}  // namespace calvane
