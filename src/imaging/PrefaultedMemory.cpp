#include "imaging/PrefaultedMemory.h"

#include <QMutex>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include "imaging/BandWork.h"

namespace calvane {

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
}  // namespace

#if defined(Q_OS_LINUX)
namespace {

// A mapping of at least `bytes` (its length in `mapped`) that starts on a large page when it is large
// enough to hold one, so that the kernel can back it with large pages; null when there is none.
unsigned char* mapAligned(size_t bytes, size_t* mapped) {
  if (bytes < kLargePage) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *mapped = bytes;
    return memory == MAP_FAILED ? nullptr : static_cast<unsigned char*>(memory);
  }
  const size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* start = static_cast<unsigned char*>(memory);
  auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(start) + kLargePage - 1) &
                                                   ~(uintptr_t(kLargePage) - 1));
  if (aligned > start) munmap(start, size_t(aligned - start));
  const size_t tail = kLargePage - size_t(aligned - start);
  if (tail > 0) munmap(aligned + length, tail);
  *mapped = length;
  return aligned;
}

}  // namespace
#endif

PrefaultedBuffer::PrefaultedBuffer(size_t bytes) : m_size(bytes) {
  if (bytes == 0) return;
#if defined(Q_OS_LINUX)
  size_t mapped = 0;
  if (unsigned char* memory = mapAligned(bytes, &mapped)) {
    // Large pages where the system gives them on request: a screen's worth of 4 KiB pages takes
    // thousands of faults, a handful of 2 MiB ones next to none. Then every page is put in place at once.
    madvise(memory, mapped, MADV_HUGEPAGE);
    bool populated = false;
#if defined(MADV_POPULATE_WRITE)
    // A large page at a time: the kernel holds the address space's lock while it fills a range, and
    // the other threads' mappings (the server's buffers, the renderer's) wait for it meanwhile. The
    // pages are filled on the idle pool threads together: fresh large pages are zeroed and often
    // gathered first, so a 4K screenshot's rows and picture took 50 ms on one thread.
    std::atomic<bool> failed{false};
    forEachBand((mapped + kLargePage - 1) / kLargePage, [&](size_t page) {
      const size_t offset = page * kLargePage;
      if (madvise(memory + offset, std::min(kLargePage, mapped - offset), MADV_POPULATE_WRITE) != 0) failed = true;
    });
    populated = !failed;
#endif
    if (!populated) {
      // An older kernel: touched here, one write to each page.
      for (size_t offset = 0; offset < mapped; offset += 4096) memory[offset] = 0;
    }
    m_data = memory;
    m_mapped = mapped;
    return;
  }
#endif
  m_data = static_cast<unsigned char*>(std::malloc(bytes));
}

PrefaultedBuffer::~PrefaultedBuffer() {
  if (!m_data) return;
#if defined(Q_OS_LINUX)
  if (m_mapped > 0) {
    munmap(m_data, m_mapped);
    return;
  }
#endif
  std::free(m_data);
}

namespace {

// Buffers let go lately, kept for the next picture of about their size: a received screenshot is
// inflated and decoded whole, scaled for the viewer and its cell and let go, and the next one from the
// same screen finds its pages in place. At most kKeptBytes (a 4K screenshot's rows and picture); the
// buffer let go longest ago goes first.
class KeptBuffers {
 public:
  static constexpr size_t kKeptBytes = size_t(64) << 20;
  static constexpr size_t kSmallest = size_t(1) << 20;

  static KeptBuffers& shared() {
    // Never destroyed: a picture may be let go while the process ends.
    static auto* kept = new KeptBuffers;
    return *kept;
  }

  // The smallest that holds `bytes` and is at most a quarter larger, not counting the rounding of a
  // mapping up to whole large pages (of two alike, the one let go last); null when none is kept. The
  // smallest: a screenshot's rows would fit its picture's buffer too, and then the picture would
  // find none.
  std::unique_ptr<PrefaultedBuffer> take(size_t bytes) {
    const QMutexLocker lock(&m_mutex);
    auto best = m_buffers.end();
    for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
      const size_t size = (*it)->size();
      if (size < bytes || size - bytes > bytes / 4 + kLargePage) continue;
      if (best == m_buffers.end() || size <= (*best)->size()) best = it;
    }
    if (best == m_buffers.end()) return nullptr;
    std::unique_ptr<PrefaultedBuffer> found = std::move(*best);
    m_buffers.erase(best);
    m_bytes -= found->size();
    return found;
  }

  size_t bytes() {
    const QMutexLocker lock(&m_mutex);
    return m_bytes;
  }

  void give(PrefaultedBuffer* buffer) {
    std::unique_ptr<PrefaultedBuffer> owned(buffer);
    if (owned->size() < kSmallest || owned->size() > kKeptBytes) return;
    std::vector<std::unique_ptr<PrefaultedBuffer>> dropped;  // unmapped after the lock is let go
    const QMutexLocker lock(&m_mutex);
    m_bytes += owned->size();
    m_buffers.push_back(std::move(owned));
    while (m_bytes > kKeptBytes) {
      m_bytes -= m_buffers.front()->size();
      dropped.push_back(std::move(m_buffers.front()));
      m_buffers.pop_front();
    }
  }

 private:
  QMutex m_mutex;
  std::deque<std::unique_ptr<PrefaultedBuffer>> m_buffers;
  size_t m_bytes = 0;
};

}  // namespace

void KeptBufferReturn::operator()(PrefaultedBuffer* buffer) const { KeptBuffers::shared().give(buffer); }

size_t keptBytes() { return KeptBuffers::shared().bytes(); }

KeptBuffer keptBuffer(size_t bytes) {
  std::unique_ptr<PrefaultedBuffer> buffer = KeptBuffers::shared().take(bytes);
  if (!buffer) buffer = std::make_unique<PrefaultedBuffer>(bytes);
  if (!buffer->ok()) return nullptr;
  return KeptBuffer(buffer.release());
}

QImage prefaultedImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0) return {};
  const qsizetype bytesPerLine = static_cast<qsizetype>(width) * 4;
  KeptBuffer buffer = keptBuffer(static_cast<size_t>(bytesPerLine) * static_cast<size_t>(height));
  if (!buffer) return {};
  PrefaultedBuffer* held = buffer.release();
  return QImage(
      held->data(), width, height, bytesPerLine, format,
      [](void* info) { KeptBufferReturn()(static_cast<PrefaultedBuffer*>(info)); }, held);
}

}  // namespace calvane
