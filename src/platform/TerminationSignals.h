#pragma once

#include <functional>

namespace calvane::termination {

// SIGTERM and SIGINT for the whole life of the process. install() runs on the first line of main:
// from then on the signals only leave a byte in a pipe (the default action would end the process at
// once, status 143, with nothing announced). watch() runs once the Qt application exists: the event
// loop reads the pipe and calls the current handler, whose default ends the event loop with status 0
// (an orderly end while nothing is there to announce an exit). No-ops where the platform has no such
// signals.
void install();
void watch();

// Replaces the handler; an empty one restores the default.
void setHandler(std::function<void()> handler);

}  // namespace calvane::termination
