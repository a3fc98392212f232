#pragma once

#include <vector>

#include "state/Container.h"

namespace calvane {

// The services the application gives the core layers: the platform's screen grab and DNS-SD, and what the
// server's routes do with the window, the navigator and the capture job.
std::vector<state::Override> applicationServiceOverrides();

// Points the shell's steps (server start and restart) at the real server and keeps the shell's
// "server running" flag in step with it. Call once, right after the container is built.
void connectShellServices(state::Container& container);

}  // namespace calvane
