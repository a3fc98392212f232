#pragma once

namespace calvane {

// Tunes the C library's allocator for this process; call first thing in main().
//
// A transfer moves every byte through buffers of a megabyte or so, inside the TLS layer as much as in
// ours. With glibc's default, same-sized blocks of that size are mapped fresh from the kernel and
// unmapped again each time, so every page of every buffer faults in anew: on a virtual machine that
// alone held uploads to a tenth of what the link carries. Blocks below a few megabytes now come from
// the heap, whose top is given back only once a few megabytes of it lie free. Elsewhere this does
// nothing.
void tuneAllocator();

// Hands the pages of freed memory back to the system: once the start-up's passing allocations (the
// interface's compilation, the pages built ahead) are gone, the heap keeps megabytes of free space
// that the process would otherwise hold for its whole run. Safe on any thread; elsewhere nothing.
void releaseFreeMemory();

}  // namespace calvane
