#include "common/MemoryTuning.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace calvane {

void tuneAllocator() {
#if defined(__GLIBC__)
  // Larger than the biggest piece a transfer buffers at once (a 1.5 MiB chunk with its TLS records).
  constexpr int kMapThresholdBytes = 4 * 1024 * 1024;
  // Twice that: one freed transfer buffer at the top of the heap does not make it shrink and grow again.
  constexpr int kTrimThresholdBytes = 8 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}

void releaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace calvane
