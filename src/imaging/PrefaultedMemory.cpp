#include "imaging/PrefaultedMemory.h"

#include <QtGlobal>
#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace calvane {

PrefaultedBuffer::PrefaultedBuffer(size_t bytes) : m_size(bytes) {
  if (bytes == 0) return;
#if defined(Q_OS_LINUX)
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (memory != MAP_FAILED) {
    m_data = static_cast<unsigned char*>(memory);
    m_mapped = true;
    return;
  }
#endif
  m_data = static_cast<unsigned char*>(std::malloc(bytes));
}

PrefaultedBuffer::~PrefaultedBuffer() {
  if (!m_data) return;
#if defined(Q_OS_LINUX)
  if (m_mapped) {
    munmap(m_data, m_size);
    return;
  }
#endif
  std::free(m_data);
}

QImage prefaultedImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0) return {};
  const qsizetype bytesPerLine = static_cast<qsizetype>(width) * 4;
  auto* buffer = new PrefaultedBuffer(static_cast<size_t>(bytesPerLine) * static_cast<size_t>(height));
  if (!buffer->ok()) {
    delete buffer;
    return {};
  }
  return QImage(
      buffer->data(), width, height, bytesPerLine, format,
      [](void* info) { delete static_cast<PrefaultedBuffer*>(info); }, buffer);
}

}  // namespace calvane
