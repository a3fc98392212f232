#pragma once

#include <functional>
#include <optional>

#include "protocol/ServerState.h"
#include "state/Container.h"

namespace calvane {

class ServerNotifier;

// The route handler's window on the container and on the server's state.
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

 private:
  state::Container& m_container;
  ServerNotifier& m_notifier;
};

}  // namespace calvane
