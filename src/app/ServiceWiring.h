#pragma once

#include <vector>

#include "state/Container.h"

namespace calvane {

// The services the application gives the core layers: the platform's screen grab and DNS-SD, the
// capture job that answers peers' capture requests, and the pairing page's decision.
std::vector<state::Override> applicationServiceOverrides();

// Keeps the shell's "server running" flag in step with the server, restarts discovery when the local
// addresses change, and puts the server's events and the requests' outcomes in front
// of the user. Call once, right after the container is built.
void connectShellServices(state::Container& container);

}  // namespace calvane
