#pragma once

#include <QImage>
#include <cstddef>
#include <memory>

namespace calvane {

// Memory whose pages are all in place when it is handed out: one mapping, in large pages where the
// system gives them, filled in by the kernel at once instead of a page fault at each first touch. In a
// process whose other threads keep its address space busy (Qt Quick's software renderer) every fault
// waited for them, and the faults of a screen's worth of pixels cost tens of milliseconds. Elsewhere
// plain heap memory.
class PrefaultedBuffer {
 public:
  explicit PrefaultedBuffer(size_t bytes);
  ~PrefaultedBuffer();
  PrefaultedBuffer(const PrefaultedBuffer&) = delete;
  PrefaultedBuffer& operator=(const PrefaultedBuffer&) = delete;

  unsigned char* data() const { return m_data; }
  // What it holds: at least what was asked for (a mapping is made whole large pages).
  size_t size() const { return m_mapped > 0 ? m_mapped : m_size; }
  bool ok() const { return m_data != nullptr; }

 private:
  unsigned char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_mapped = 0;  // the mapping's length; 0 for heap memory
};

// Such memory of at least `bytes` for a while, handed back when it is let go: kept for the next
// picture or buffer of about its size (a few of a screen's size are kept), so its contents are
// undefined. Null when there is no memory.
struct KeptBufferReturn {
  void operator()(PrefaultedBuffer* buffer) const;
};
using KeptBuffer = std::unique_ptr<PrefaultedBuffer, KeptBufferReturn>;
KeptBuffer keptBuffer(size_t bytes);
// What the kept memory holds now, in bytes.
size_t keptBytes();

// A picture of the given size and 32-bit format over such memory; null when there is none. Its pixels
// are undefined: the memory of a picture let go lately is given out again (a few of a screen's size
// are kept), so the caller writes every pixel.
QImage prefaultedImage(int width, int height, QImage::Format format);

}  // namespace calvane
