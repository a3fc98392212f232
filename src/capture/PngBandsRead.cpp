#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdlib>
#include <vector>

#include "capture/BandWork.h"
#include "capture/PngBands.h"
#include "capture/PrefaultedMemory.h"

#include <zlib.h>

namespace calvane {

namespace {

struct Piece {
  const unsigned char* data = nullptr;
  size_t length = 0;
  bool last = false;
  int firstRow = 0;
  int rows = 0;  // the band's share of the picture, as the encoder splits it
  uLong adler = 1;
  bool ok = false;
};

unsigned char paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes one row's filter in place; `previous` is the row above, already undone (null for the first).
bool unfilterRow(unsigned char* row, const unsigned char* previous, size_t bytes, size_t pixelBytes) {
  const unsigned char type = row[0];
  unsigned char* x = row + 1;
  const unsigned char* up = previous ? previous + 1 : nullptr;
  switch (type) {
    case 0:
      return true;
    case 1:
      for (size_t i = pixelBytes; i < bytes; ++i) x[i] = static_cast<unsigned char>(x[i] + x[i - pixelBytes]);
      return true;
    case 2:
      if (up)
        for (size_t i = 0; i < bytes; ++i) x[i] = static_cast<unsigned char>(x[i] + up[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bytes; ++i) {
        const int left = i >= pixelBytes ? x[i - pixelBytes] : 0;
        const int above = up ? up[i] : 0;
        x[i] = static_cast<unsigned char>(x[i] + (left + above) / 2);
      }
      return true;
    case 4:
      for (size_t i = 0; i < bytes; ++i) {
        const int left = i >= pixelBytes ? x[i - pixelBytes] : 0;
        const int above = up ? up[i] : 0;
        const int corner = up && i >= pixelBytes ? up[i - pixelBytes] : 0;
        x[i] = static_cast<unsigned char>(x[i] + paeth(left, above, corner));
      }
      return true;
    default:
      return false;
  }
}

struct Layout {
  size_t rowBytes;
  size_t pixelBytes;
  bool alpha;
  int width;
  uchar* pixels;
  size_t bytesPerLine;
};

// Undoes one row's filter (in place: the row below may look at it) and writes it into picture row
// `y` as 0xAARRGGBB. Everything comes by value: a loop that read the width through a reference
// reloaded it for every pixel, since the pixels it writes have the width's type.
bool undoRow(unsigned char* row, const unsigned char* above, int y, const Layout& layout) {
  const int width = layout.width;
  QRgb* __restrict out = reinterpret_cast<QRgb*>(layout.pixels + layout.bytesPerLine * static_cast<size_t>(y));
  unsigned char* __restrict p = row + 1;
  if (row[0] == 1 && !layout.alpha) {
    // Sub on RGB, every row of a screenshot: undone and converted in one pass.
    unsigned char r = 0, g = 0, b = 0;
    for (int x = 0; x < width; ++x) {
      r = static_cast<unsigned char>(r + p[3 * x]);
      g = static_cast<unsigned char>(g + p[3 * x + 1]);
      b = static_cast<unsigned char>(b + p[3 * x + 2]);
      p[3 * x] = r, p[3 * x + 1] = g, p[3 * x + 2] = b;
      out[x] = qRgb(r, g, b);
    }
    return true;
  }
  if (!unfilterRow(row, above, layout.rowBytes - 1, layout.pixelBytes)) return false;
  if (layout.alpha) {
    for (int x = 0; x < width; ++x) out[x] = qRgba(p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]);
  } else {
    for (int x = 0; x < width; ++x) out[x] = qRgb(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
  }
  return true;
}

// Inflates one band a few rows at a time into a small buffer of the thread's own and undoes them
// straight into the picture: the filtered bytes never take a picture's worth of memory of their own.
void decodeBand(Piece& piece, const Layout layout) {
  const size_t rowBytes = layout.rowBytes;
  const int chunkRows = static_cast<int>(std::max<size_t>(1, 256 * 1024 / rowBytes));
  // The row above the chunk, then the chunk's rows.
  thread_local std::vector<unsigned char> scratch;
  if (scratch.size() < rowBytes * static_cast<size_t>(chunkRows + 1)) scratch.resize(rowBytes * static_cast<size_t>(chunkRows + 1));
  unsigned char* const previous = scratch.data();
  unsigned char* const chunk = scratch.data() + rowBytes;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return;
  z.next_in = const_cast<Bytef*>(piece.data);
  z.avail_in = static_cast<uInt>(piece.length);
  int status = Z_OK;
  bool ok = true;
  for (int done = 0; ok && done < piece.rows;) {
    const int count = std::min(chunkRows, piece.rows - done);
    z.next_out = chunk;
    z.avail_out = static_cast<uInt>(rowBytes * static_cast<size_t>(count));
    do {
      status = inflate(&z, Z_NO_FLUSH);
    } while (status == Z_OK && z.avail_out > 0 && z.avail_in > 0);
    if (z.avail_out != 0) break;  // the band is shorter than its share
    piece.adler = adler32_z(piece.adler, chunk, rowBytes * static_cast<size_t>(count));
    for (int i = 0; ok && i < count; ++i) {
      unsigned char* row = chunk + rowBytes * static_cast<size_t>(i);
      const bool bandStart = done + i == 0;
      // A band whose first row looks at the band above cannot start on its own.
      if (bandStart && piece.firstRow > 0 && row[0] > 1) ok = false;
      const unsigned char* above = i > 0 ? row - rowBytes : bandStart ? nullptr : previous;
      ok = ok && undoRow(row, above, piece.firstRow + done + i, layout);
    }
    std::copy(chunk + rowBytes * static_cast<size_t>(count - 1), chunk + rowBytes * static_cast<size_t>(count), previous);
    done += count;
    if (done == piece.rows && ok) {
      // Nothing may follow the band's rows: the middle bands end with their input, the last one
      // with the stream.
      unsigned char extra = 0;
      bool more = false;
      if (status != Z_STREAM_END) {
        z.next_out = &extra;
        z.avail_out = 1;
        status = inflate(&z, Z_NO_FLUSH);
        more = z.avail_out == 0;
      }
      piece.ok = !more && z.avail_in == 0 &&
                 (piece.last ? status == Z_STREAM_END : (status == Z_OK || status == Z_BUF_ERROR));
    }
  }
  inflateEnd(&z);
}

// The bands go to whoever is free, the calling thread first among them (forEachBand): with the pool
// busy (thumbnails, an encode) the caller decodes every band itself, as fast as a plain decode,
// instead of waiting in the queue behind the pool's other work.
void decodeBands(std::vector<Piece>& pieces, const Layout& layout) {
  forEachBand(pieces.size(), [&pieces, &layout](std::size_t i) { decodeBand(pieces[i], layout); });
}

}  // namespace

bool bandedDecodePays() {
  const QThreadPool* pool = QThreadPool::globalInstance();
  return pool->maxThreadCount() - pool->activeThreadCount() >= 3;
}

QImage readPngBands(const QByteArray& png) {
  static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  if (png.size() < 8 + 25 || !std::equal(signature, signature + 8, png.constData())) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
  const size_t size = static_cast<size_t>(png.size());
  quint32 width = 0, height = 0;
  bool alpha = false;
  std::vector<Piece> pieces;
  bool idatEnded = false, ended = false;
  for (size_t pos = 8; pos + 12 <= size && !ended;) {
    const quint32 length = qFromBigEndian<quint32>(bytes + pos);
    if (length > size - pos - 12) return {};
    const unsigned char* type = bytes + pos + 4;
    const unsigned char* data = bytes + pos + 8;
    const auto is = [type](const char* name) { return std::equal(name, name + 4, type); };
    if (pos == 8) {
      // Eight bits a channel, RGB or RGBA, deflate, standard filters, no interlacing.
      if (!is("IHDR") || length != 13 || data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] || data[11] ||
          data[12])
        return {};
      width = qFromBigEndian<quint32>(data);
      height = qFromBigEndian<quint32>(data + 4);
      alpha = data[9] == 6;
    } else if (is("IDAT")) {
      if (idatEnded) return {};
      Piece piece;
      piece.data = data;
      piece.length = length;
      pieces.push_back(piece);
    } else {
      if (!pieces.empty()) idatEnded = true;
      if (is("IEND")) {
        ended = true;
      } else if (!is("pHYs") && !is("tEXt") && !is("zTXt") && !is("iTXt") && !is("tIME")) {
        // Anything else may change what the pixels mean (tRNS, gAMA, iCCP, eXIf, ...).
        return {};
      }
    }
    pos += 12 + length;
  }
  if (!ended || pieces.size() < 2 || width == 0 || height == 0 || width > 65535 || height > 65535) return {};
  // The zlib header: deflate, no preset dictionary, a valid check; the trailer: the Adler-32.
  Piece& first = pieces.front();
  Piece& last = pieces.back();
  if (first.length < 2 || last.length < 4 + (pieces.size() == 1 ? 2 : 0)) return {};
  if ((first.data[0] & 0x0f) != 8 || (first.data[1] & 0x20) || ((first.data[0] << 8) | first.data[1]) % 31)
    return {};
  const quint32 expectedAdler = qFromBigEndian<quint32>(last.data + last.length - 4);
  first.data += 2;
  first.length -= 2;
  last.length -= 4;
  last.last = true;
  const size_t pixelBytes = alpha ? 4 : 3;
  const size_t rowBytes = 1 + width * pixelBytes;
  // Every band but the last ends on a sync flush (an empty stored block): a PNG from another encoder
  // whose chunks cut through deflate blocks is turned away before any inflating.
  static const unsigned char flushMark[4] = {0x00, 0x00, 0xff, 0xff};
  for (size_t i = 0; i + 1 < pieces.size(); ++i)
    if (pieces[i].length < 4 || !std::equal(flushMark, flushMark + 4, pieces[i].data + pieces[i].length - 4)) return {};
  // The bands split the rows as writePngBands does.
  if (pieces.size() > height) return {};
  int firstRow = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int endRow = static_cast<int>((static_cast<size_t>(height) * (i + 1)) / pieces.size());
    pieces[i].firstRow = firstRow;
    pieces[i].rows = endRow - firstRow;
    firstRow = endRow;
  }
  QImage image = prefaultedImage(static_cast<int>(width), static_cast<int>(height),
                                 alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return {};
  // Taken once: scanLine() on the threads would each detach the image.
  const Layout layout{rowBytes, pixelBytes, alpha, static_cast<int>(width), image.bits(),
                      static_cast<size_t>(image.bytesPerLine())};
  decodeBands(pieces, layout);
  uLong adler = 1;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (!piece.ok) return {};
    const auto length = static_cast<z_off_t>(rowBytes * static_cast<size_t>(piece.rows));
    adler = i == 0 ? piece.adler : adler32_combine(adler, piece.adler, length);
  }
  if (adler != expectedAdler) return {};
  return image;
}

}  // namespace calvane
