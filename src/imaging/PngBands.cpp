#include "imaging/PngBands.h"

#include "imaging/BandWork.h"

#include <QBuffer>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <vector>

#include <zlib.h>

namespace calvane {

namespace {

// Below this much raw data a band is not worth a thread of its own.
constexpr size_t kMinimumBandBytes = 256 * 1024;
// Above it a band is split, so that no chunk comes near PNG's 2^31 limit and memory stays modest.
constexpr size_t kMaximumBandBytes = 64 * 1024 * 1024;
// Rows are filtered into a buffer of about this size before each deflate call.
constexpr size_t kFilterBufferBytes = 64 * 1024;

struct Band {
  int firstRow = 0;
  int rows = 0;
  // Not a vector: its resize would write zeros over the whole bound, pages that deflate never needs.
  QByteArray deflated;
  uLong adler = 1;
  size_t rawBytes = 0;
  bool ok = false;
};

// One filtered row: the filter type (1, Sub), then each byte minus the same channel's byte one pixel
// to the left. `source` holds the picture's 32-bit pixels (0xAARRGGBB).
void subFilterRow(const QRgb* source, int width, bool alpha, unsigned char* out) {
  *out++ = 1;
  unsigned char pr = 0, pg = 0, pb = 0, pa = 0;
  if (alpha) {
    for (int x = 0; x < width; ++x) {
      const QRgb p = source[x];
      const auto r = static_cast<unsigned char>(p >> 16), g = static_cast<unsigned char>(p >> 8),
                 b = static_cast<unsigned char>(p), a = static_cast<unsigned char>(p >> 24);
      out[0] = static_cast<unsigned char>(r - pr);
      out[1] = static_cast<unsigned char>(g - pg);
      out[2] = static_cast<unsigned char>(b - pb);
      out[3] = static_cast<unsigned char>(a - pa);
      out += 4;
      pr = r, pg = g, pb = b, pa = a;
    }
  } else {
    for (int x = 0; x < width; ++x) {
      const QRgb p = source[x];
      const auto r = static_cast<unsigned char>(p >> 16), g = static_cast<unsigned char>(p >> 8),
                 b = static_cast<unsigned char>(p);
      out[0] = static_cast<unsigned char>(r - pr);
      out[1] = static_cast<unsigned char>(g - pg);
      out[2] = static_cast<unsigned char>(b - pb);
      out += 3;
      pr = r, pg = g, pb = b;
    }
  }
}

// Runs `z` until its input is used up (and, for a flush, until the flush is written), growing the
// output as needed.
bool pump(z_stream& z, QByteArray& out, size_t& used, int flush) {
  for (;;) {
    if (static_cast<size_t>(out.size()) - used < 64) out.resize(out.size() + out.size() / 2 + 4096);
    z.next_out = reinterpret_cast<Bytef*>(out.data()) + used;
    z.avail_out = static_cast<uInt>(static_cast<size_t>(out.size()) - used);
    const int status = deflate(&z, flush);
    used = static_cast<size_t>(out.size()) - z.avail_out;
    if (status == Z_STREAM_ERROR) return false;
    if (flush == Z_FINISH) {
      if (status == Z_STREAM_END) return true;
    } else if (z.avail_in == 0 && z.avail_out > 0) {
      return true;
    }
  }
}

// A pool thread's deflate state and row buffer, kept from one picture to the next: setting them up
// anew touched a quarter of a megabyte of fresh pages per band, and in the application every first
// touch of a page waits for its other threads.
struct Workspace {
  z_stream z{};
  int level = -1;
  std::vector<unsigned char> filtered;
  ~Workspace() {
    if (level >= 0) deflateEnd(&z);
  }
  z_stream* stream(int wanted) {
    if (level == wanted) {
      if (deflateReset(&z) == Z_OK) return &z;
      deflateEnd(&z);
      level = -1;
    }
    if (level >= 0) deflateEnd(&z);
    z = z_stream{};
    level = -1;
    // Raw deflate: the zlib header and the Adler-32 sum are written once for the whole stream.
    if (deflateInit2(&z, wanted, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    level = wanted;
    return &z;
  }
};

void encodeBand(const QImage& image, bool alpha, int level, bool last, Band& band) {
  const int width = image.width();
  const size_t rowBytes = 1 + static_cast<size_t>(width) * (alpha ? 4 : 3);
  band.rawBytes = rowBytes * static_cast<size_t>(band.rows);
  thread_local Workspace workspace;
  z_stream* stream = workspace.stream(level);
  if (!stream) return;
  z_stream& z = *stream;
  band.deflated.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(band.rawBytes)) + 64));
  size_t used = 0;
  const int rowsPerCall = static_cast<int>(std::max<size_t>(1, kFilterBufferBytes / rowBytes));
  std::vector<unsigned char>& filtered = workspace.filtered;
  if (filtered.size() < rowBytes * static_cast<size_t>(rowsPerCall)) filtered.resize(rowBytes * static_cast<size_t>(rowsPerCall));
  bool ok = true;
  for (int row = 0; ok && row < band.rows; row += rowsPerCall) {
    const int count = std::min(rowsPerCall, band.rows - row);
    for (int i = 0; i < count; ++i) {
      const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(band.firstRow + row + i));
      subFilterRow(source, width, alpha, filtered.data() + rowBytes * static_cast<size_t>(i));
    }
    const auto length = static_cast<uInt>(rowBytes * static_cast<size_t>(count));
    band.adler = adler32(band.adler, filtered.data(), length);
    z.next_in = filtered.data();
    z.avail_in = length;
    ok = pump(z, band.deflated, used, Z_NO_FLUSH);
  }
  // A sync flush ends the band on a byte boundary with no final block, so the next band's blocks can
  // follow it in the same stream.
  if (ok) ok = pump(z, band.deflated, used, last ? Z_FINISH : Z_SYNC_FLUSH);
  band.deflated.resize(static_cast<qsizetype>(used));
  band.ok = ok;
}

std::vector<Band> bandsFor(int height, size_t rowBytes) {
  const size_t raw = rowBytes * static_cast<size_t>(height);
  const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
  size_t count = std::clamp<size_t>(raw / kMinimumBandBytes, 1, static_cast<size_t>(threads));
  count = std::max(count, (raw + kMaximumBandBytes - 1) / kMaximumBandBytes);
  count = std::min(count, static_cast<size_t>(height));
  std::vector<Band> bands(count);
  int row = 0;
  for (size_t i = 0; i < count; ++i) {
    bands[i].firstRow = row;
    bands[i].rows = static_cast<int>((static_cast<size_t>(height) * (i + 1)) / count) - row;
    row += bands[i].rows;
  }
  return bands;
}

// The two bytes that open a zlib stream: deflate with a 32 KiB window, the level's class, the check.
std::array<unsigned char, 2> zlibHeader(int level) {
  const int levelClass = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  const int cmf = 0x78;
  int flg = levelClass << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  return {static_cast<unsigned char>(cmf), static_cast<unsigned char>(flg)};
}

class ChunkWriter {
 public:
  explicit ChunkWriter(QIODevice& device) : m_device(device) {}
  void begin(const char type[4], size_t length) {
    unsigned char head[8];
    qToBigEndian(static_cast<quint32>(length), head);
    std::copy(type, type + 4, head + 4);
    m_crc = crc32(0, head + 4, 4);
    put(head, 8);
  }
  void data(const void* bytes, size_t length) {
    if (length == 0) return;
    m_crc = crc32_z(m_crc, static_cast<const Bytef*>(bytes), length);
    put(bytes, length);
  }
  void end() {
    unsigned char crc[4];
    qToBigEndian(static_cast<quint32>(m_crc), crc);
    put(crc, 4);
  }
  bool ok() const { return m_ok; }

 private:
  void put(const void* bytes, size_t length) {
    if (m_ok) m_ok = m_device.write(static_cast<const char*>(bytes), static_cast<qint64>(length)) == static_cast<qint64>(length);
  }
  QIODevice& m_device;
  uLong m_crc = 0;
  bool m_ok = true;
};

}  // namespace

bool writePngBands(const QImage& source, int zlibLevel, QIODevice& device, QString* error) {
  const auto fail = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  if (source.isNull()) return fail(QStringLiteral("No picture to write"));
  const bool alpha = source.hasAlphaChannel();
  // Both formats hold 0xAARRGGBB pixels; the screen grabs arrive as RGB32 already.
  const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  const QImage image = source.format() == format ? source : source.convertToFormat(format);
  if (image.isNull()) return fail(QStringLiteral("No memory to convert the picture"));
  const int level = std::clamp(zlibLevel, 0, 9);
  const size_t rowBytes = 1 + static_cast<size_t>(image.width()) * (alpha ? 4 : 3);

  std::vector<Band> bands = bandsFor(image.height(), rowBytes);
  const Band* lastBand = &bands.back();
  // Never a blocking map: an encode runs on a pool thread itself, and two of them waiting for the
  // pool's other threads deadlocked a two-core machine.
  forEachBand(bands.size(), [&bands, &image, alpha, level, lastBand](std::size_t i) {
    encodeBand(image, alpha, level, &bands[i] == lastBand, bands[i]);
  });
  if (!std::all_of(bands.begin(), bands.end(), [](const Band& b) { return b.ok; }))
    return fail(QStringLiteral("Compressing the picture failed"));
  uLong adler = bands.front().adler;
  for (size_t i = 1; i < bands.size(); ++i)
    adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bands[i].rawBytes));

  ChunkWriter png(device);
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (device.write(reinterpret_cast<const char*>(signature), 8) != 8)
    return fail(device.errorString());
  unsigned char header[13];
  qToBigEndian(static_cast<quint32>(image.width()), header);
  qToBigEndian(static_cast<quint32>(image.height()), header + 4);
  header[8] = 8;                 // bits per channel
  header[9] = alpha ? 6 : 2;     // RGBA or RGB
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  png.begin("IHDR", sizeof header);
  png.data(header, sizeof header);
  png.end();
  // One IDAT chunk for each band: the first opens the zlib stream, the last closes it with the sum.
  const auto zlib = zlibHeader(level);
  unsigned char sum[4];
  qToBigEndian(static_cast<quint32>(adler), sum);
  for (size_t i = 0; i < bands.size(); ++i) {
    const bool first = i == 0, last = i + 1 == bands.size();
    const auto length = static_cast<size_t>(bands[i].deflated.size());
    png.begin("IDAT", length + (first ? 2 : 0) + (last ? 4 : 0));
    if (first) png.data(zlib.data(), 2);
    png.data(bands[i].deflated.constData(), length);
    if (last) png.data(sum, 4);
    png.end();
  }
  png.begin("IEND", 0);
  png.end();
  if (!png.ok()) return fail(device.errorString());
  return true;
}

QByteArray encodePngBands(const QImage& image, int zlibLevel) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!writePngBands(image, zlibLevel, buffer)) return {};
  return bytes;
}

}  // namespace calvane
