#pragma once

#include <QImage>
#include <cstddef>

namespace calvane {

// Memory whose pages are all in place when it is handed out: one mapping filled in by the kernel at
// once (MAP_POPULATE) instead of a page fault at each first touch. In a process whose other threads
// keep its address space busy (Qt Quick's software renderer) every fault waited for them, and the
// faults of a screen's worth of pixels cost tens of milliseconds. Elsewhere plain heap memory.
class PrefaultedBuffer {
 public:
  explicit PrefaultedBuffer(size_t bytes);
  ~PrefaultedBuffer();
  PrefaultedBuffer(const PrefaultedBuffer&) = delete;
  PrefaultedBuffer& operator=(const PrefaultedBuffer&) = delete;

  unsigned char* data() const { return m_data; }
  size_t size() const { return m_size; }
  bool ok() const { return m_data != nullptr; }

 private:
  unsigned char* m_data = nullptr;
  size_t m_size = 0;
  bool m_mapped = false;
};

// A picture of the given size and 32-bit format over such memory; null when there is none.
QImage prefaultedImage(int width, int height, QImage::Format format);

}  // namespace calvane
