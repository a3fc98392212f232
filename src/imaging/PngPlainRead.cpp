#include "imaging/PngPlainRead.h"

#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "imaging/BandWork.h"
#include "imaging/PrefaultedMemory.h"

namespace calvane {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Pictures and rows from this size on go into kept, prefaulted memory; smaller ones on the heap.
constexpr qint64 kMappedBytes = 1 << 20;
// The size of the last picture read here whose rows lay in kept memory (width in the high half).
std::atomic<quint64> lastLargeRead{0};

// The inflated rows of a picture with `channels` bytes a pixel, each row with its filter byte.
size_t inflatedBytes(quint32 width, quint32 height, int channels) {
  return (size_t(width) * size_t(channels) + 1) * height;
}

struct Chunk {
  quint32 length = 0;
  const unsigned char* type = nullptr;
  const unsigned char* data = nullptr;
  qsizetype next = 0;

  bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// The chunk at `pos`; false when it runs past the end of the file or its check sum is wrong.
bool chunkAt(const QByteArray& file, qsizetype pos, Chunk* chunk) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
  if (pos < 0 || file.size() - pos < 12) return false;
  const quint32 length = qFromBigEndian<quint32>(bytes + pos);
  if (length > 0x7fffffffu || qsizetype(length) > file.size() - pos - 12) return false;
  const unsigned char* type = bytes + pos + 4;
  const auto sum = static_cast<quint32>(crc32(0, type, length + 4));
  if (sum != qFromBigEndian<quint32>(type + 4 + length)) return false;
  chunk->length = length;
  chunk->type = type;
  chunk->data = type + 4;
  chunk->next = pos + 12 + qsizetype(length);
  return true;
}

unsigned char paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes one row's filter in place against the row above (already undone; zeros above the first).
template <size_t Bpp>
bool unfilter(unsigned char filter, unsigned char* __restrict x, const unsigned char* __restrict up,
              size_t bytes) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = Bpp; i < bytes; ++i) x[i] = static_cast<unsigned char>(x[i] + x[i - Bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < bytes; ++i) x[i] = static_cast<unsigned char>(x[i] + up[i]);
      return true;
    case 3:
      for (size_t i = 0; i < Bpp; ++i) x[i] = static_cast<unsigned char>(x[i] + (up[i] >> 1));
      for (size_t i = Bpp; i < bytes; ++i) x[i] = static_cast<unsigned char>(x[i] + ((x[i - Bpp] + up[i]) >> 1));
      return true;
    case 4:
      for (size_t i = 0; i < Bpp; ++i) x[i] = static_cast<unsigned char>(x[i] + up[i]);
      for (size_t i = Bpp; i < bytes; ++i)
        x[i] = static_cast<unsigned char>(x[i] + paeth(x[i - Bpp], up[i], up[i - Bpp]));
      return true;
    default:
      return false;
  }
}

template <size_t Bpp>
void convertRow(const unsigned char* __restrict p, QRgb* __restrict out, int width) {
  for (int x = 0; x < width; ++x, p += Bpp) {
    if constexpr (Bpp == 3) {
      out[x] = qRgb(p[0], p[1], p[2]);
    } else {
      out[x] = qRgba(p[0], p[1], p[2], p[3]);
    }
  }
}

// The data chunks' bytes in one piece, each chunk checked; empty when a chunk is damaged, the data
// chunks do not follow each other, or a chunk other than IDAT and IEND comes (left to Qt's reader).
QByteArray dataOf(const QByteArray& file, qsizetype pos) {
  std::vector<Chunk> data;
  qsizetype total = 0;
  Chunk chunk;
  for (qsizetype at = pos; chunkAt(file, at, &chunk); at = chunk.next) {
    if (chunk.is("IEND")) {
      if (total == 0) return {};
      QByteArray joined;
      joined.reserve(total);
      for (const Chunk& part : data) joined.append(reinterpret_cast<const char*>(part.data), part.length);
      return joined;
    }
    if (!chunk.is("IDAT")) return {};
    data.push_back(chunk);
    total += chunk.length;
  }
  return {};
}

// Undoes the filters of the inflated rows and writes them into `image`. The rows are split into bands
// for the pool's threads; a band starts on a row that does not look at the one above it (no filter, or
// Sub, as a screenshot's rows all are), else it goes on. False when a row's filter is not PNG's.
template <size_t Bpp>
bool undoRows(unsigned char* rows, QImage& image) {
  const int height = image.height();
  const size_t rowBytes = size_t(image.width()) * Bpp;
  const size_t stride = rowBytes + 1;
  const int wanted = std::clamp(height / 64, 1, QThread::idealThreadCount());
  std::vector<int> starts{0};
  for (int i = 1; i < wanted; ++i) {
    int y = std::max(starts.back() + 1, int(qint64(height) * i / wanted));
    while (y < height && rows[size_t(y) * stride] > 1) ++y;
    if (y < height) starts.push_back(y);
  }
  starts.push_back(height);
  std::atomic<bool> ok{true};
  const std::vector<unsigned char> zeros(rowBytes, 0);
  // Taken once here: the picture is not touched through its own functions on the pool's threads.
  unsigned char* const pixels = image.bits();
  const size_t bytesPerLine = size_t(image.bytesPerLine());
  const int width = image.width();
  // Above a band's first row the filter does not look, or it is the picture's first row.
  forEachBand(starts.size() - 1, [&](std::size_t band) {
    const unsigned char* above = zeros.data();
    for (int y = starts[band]; y < starts[band + 1]; ++y) {
      unsigned char* row = rows + size_t(y) * stride;
      if (!unfilter<Bpp>(row[0], row + 1, above, rowBytes)) {
        ok = false;
        return;
      }
      convertRow<Bpp>(row + 1, reinterpret_cast<QRgb*>(pixels + size_t(y) * bytesPerLine), width);
      above = row + 1;
    }
  });
  return ok;
}

}  // namespace

QImage readPlainPng(const QByteArray& file, QSize expected) {
  if (file.size() < qsizetype(sizeof kSignature) ||
      std::memcmp(file.constData(), kSignature, sizeof kSignature) != 0) {
    return {};
  }
  Chunk header;
  if (!chunkAt(file, sizeof kSignature, &header) || !header.is("IHDR") || header.length != 13) return {};
  const unsigned char* h = header.data;
  const quint32 width = qFromBigEndian<quint32>(h);
  const quint32 height = qFromBigEndian<quint32>(h + 4);
  const unsigned char depth = h[8], colour = h[9], compression = h[10], filter = h[11], interlace = h[12];
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return {};
  if (QSize(int(width), int(height)) != expected) return {};
  if (depth != 8 || (colour != 2 && colour != 6) || compression != 0 || filter != 0 || interlace != 0) return {};

  const bool alpha = colour == 6;
  const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  const QByteArray data = dataOf(file, header.next);
  if (data.isEmpty()) return {};
  // The inflated rows, each with its filter byte: exactly this much, or the file is not believed.
  const size_t rawBytes = inflatedBytes(width, height, alpha ? 4 : 3);
  KeptBuffer kept;
  std::vector<unsigned char> small;
  unsigned char* raw = nullptr;
  if (rawBytes >= size_t(kMappedBytes)) {
    kept = keptBuffer(rawBytes);
    if (!kept) return {};
    raw = kept->data();
  } else {
    small.resize(rawBytes);
    raw = small.data();
  }
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return {};
  const libdeflate_result inflated =
      libdeflate_zlib_decompress(inflater, data.constData(), size_t(data.size()), raw, rawBytes, nullptr);
  libdeflate_free_decompressor(inflater);
  if (inflated != LIBDEFLATE_SUCCESS) return {};
  // A screen's worth of pixels in memory made ready at once (and used again); an icon on the heap.
  QImage image = qint64(width) * height * 4 >= kMappedBytes ? prefaultedImage(int(width), int(height), format)
                                                              : QImage(int(width), int(height), format);
  if (image.isNull()) return {};
  const bool undone = alpha ? undoRows<4>(raw, image) : undoRows<3>(raw, image);
  if (!undone) return {};
  if (kept) lastLargeRead.store(quint64(width) << 32 | height, std::memory_order_relaxed);
  return image;
}

void readyPlainPngMemory() {
  const quint64 last = lastLargeRead.load(std::memory_order_relaxed);
  const QSize size = last == 0 ? kCommonScreenSize : QSize(int(last >> 32), int(last & 0xffffffffu));
  // Both at once, as a read holds them: one let go first would be lent straight to the other.
  [[maybe_unused]] const KeptBuffer rows = keptBuffer(inflatedBytes(quint32(size.width()), quint32(size.height()), 3));
  [[maybe_unused]] const QImage picture = prefaultedImage(size.width(), size.height(), QImage::Format_RGB32);
}

}  // namespace calvane
