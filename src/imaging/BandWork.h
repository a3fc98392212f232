#pragma once

#include <cstddef>
#include <functional>

namespace calvane {

// Runs work(0) .. work(count - 1) on the calling thread and on whichever global pool threads are idle
// at once, and returns when every index is done. It never waits for a pool thread that has not
// started: called from a pool thread while every other one is busy (two encodes on a two-core machine),
// the caller does the whole share itself instead of waiting for threads that are waiting in turn.
void forEachBand(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace calvane
