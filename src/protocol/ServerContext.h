#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "model/FavoriteDevice.h"
#include "protocol/ServerState.h"
#include "state/Container.h"

namespace calvane {

class ServerNotifier;

// The route groups' window on the container and on the server's state.
class ServerContext {
 public:
  ServerContext(state::Container& container, ServerNotifier& notifier)
      : m_container(container), m_notifier(notifier) {}

  state::Container& container() const { return m_container; }

  // The running server's state; reading it while the server is stopped is a programming error
  // (std::logic_error).
  const ServerState& state() const;
  const std::optional<ServerState>& stateOrNull() const;

  // Applies `change` to the current state, stores the result and tells the watchers. Does nothing (and
  // returns false) while the server is stopped.
  bool update(const std::function<ServerState(const ServerState&)>& change);

  // The receive session of the running server, if any; nothing while it is stopped.
  std::optional<ReceiveSessionState> currentSession() const;
  bool hasSession() const { return currentSession().has_value(); }
  void setSession(std::optional<ReceiveSessionState> session);

  // The favourite that the pair id names, when it is paired and the caller's certificate is its own.
  std::optional<FavoriteDevice> pairedFavorite(const QString& pairId,
                                               const QString& presentedFingerprint) const;

  // A line of the discovery log.
  void log(const QString& line) const;

 private:
  state::Container& m_container;
  ServerNotifier& m_notifier;
};

}  // namespace calvane
