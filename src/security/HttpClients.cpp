/*
 * Builds the three peer clients over one shared fingerprint cache, differing just in their
 * time-outs and in whether answers are decompressed, and defines the provider that makes them from
 * the stored identity.
 */
#include "security/HttpClients.h"

#include "settings/PersistenceService.h"

namespace calvane {

using namespace std::chrono_literals;

HttpClients::HttpClients(const StoredSecurityContext& securityContext, std::shared_ptr<TlsFingerprintCache> fingerprints)
    : m_fingerprints(std::move(fingerprints)) {
  m_discoveryClient = createPeerHttpClient(2s, securityContext, m_fingerprints, {.receiveTimeout = 2s});
  // No send time-out is given, so it takes the connect value: 2 s above, and here 30 days, which
  // counts as no limit.
  m_longClient = createPeerHttpClient(kThirtyDays, securityContext, m_fingerprints);
  m_transferClient = createPeerHttpClient(
      10s, securityContext, m_fingerprints,
      {.receiveTimeout = 120s, .sendTimeout = kThirtyDays, .idleTimeout = 30s, .uncompressResponses = false});
}

const state::Provider<HttpClients> httpClientsProvider{"httpClientsProvider", [](state::Container& c) {
                                                         return std::make_shared<HttpClients>(
                                                             c.read(persistenceProvider).getSecurityContext(),
                                                             c.readShared(tlsFingerprintCacheProvider));
                                                       }};

}  // namespace calvane
