/*
 * Gives the routes access to the receive session, the favourites and the discovery log. The
 * session lives in the server's state: it is read through stateOrNull and replaced through update,
 * so neither path throws merely because the server is stopped.
 */
#include "protocol/ServerContext.h"

#include "common/DiscoveryLogNotifier.h"
#include "protocol/RouteAnswers.h"
#include "security/FavoritesNotifier.h"

namespace calvane {

std::optional<ReceiveSessionState> ServerContext::currentSession() const {
  const auto& state = stateOrNull();
  return state ? state->session : std::nullopt;
}

// Passing nullopt clears the session. On a stopped server the lambda never runs and the given
// session is dropped.
void ServerContext::setSession(std::optional<ReceiveSessionState> session) {
  update([&](const ServerState& state) { return state.withSession(std::move(session)); });
}

std::optional<FavoriteDevice> ServerContext::pairedFavorite(const QString& pairId,
                                                            const QString& presentedFingerprint) const {
  for (const auto& favorite : m_container.read(favoritesProvider).state()) {
    // An entry without a pairId is passed over even when its id matches.
    if (favorite.id != pairId || !favorite.pairId) continue;
    if (routes::sameFingerprint(favorite.fingerprint, presentedFingerprint)) return favorite;
  }
  return std::nullopt;
}

void ServerContext::log(const QString& line) const { m_container.read(discoveryLogProvider).addLog(line); }

}  // namespace calvane
