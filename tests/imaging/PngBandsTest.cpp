#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <chrono>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "imaging/PngBands.h"

#include <png.h>
#include <zlib.h>

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// A desktop: flat panels, lines of text, a few colours.
QImage flatUi(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(245, 245, 245));
  QPainter painter(&image);
  painter.fillRect(0, 0, width, std::min(height, 40), QColor(33, 150, 243));
  painter.fillRect(width / 5, height / 4, width / 2, height / 2, Qt::white);
  painter.setPen(Qt::black);
  for (int y = 60; y < height; y += 18) painter.drawText(12, y, u"Screenshot_2026-01-01_00.00.00.png 0123456789"_s);
  return image;
}

// A photograph's worth of entropy: gradients under noise.
QImage photo(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int noise = static_cast<int>(random.bounded(40));
      line[x] = qRgb((x * 255 / std::max(1, width - 1) + noise) % 256, (y * 255 / std::max(1, height - 1) + noise) % 256,
                     (x + y + noise) % 256);
    }
  }
  return image;
}

QImage withAlpha(int width, int height, QImage::Format format) {
  QImage image(width, height, QImage::Format_ARGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = qRgba(x % 256, y % 256, static_cast<int>(random.bounded(256)), (x * 7 + y * 3) % 256);
  }
  return image.convertToFormat(format);
}

struct Picture {
  const char* name;
  std::function<QImage()> make;
};

const std::vector<Picture>& pictures() {
  static const std::vector<Picture> table = {
      {"flat UI 1920x1080", [] { return flatUi(1920, 1080); }},
      {"photo 1280x720", [] { return photo(1280, 720); }},
      {"1x1", [] { return flatUi(1, 1); }},
      {"odd width 1001x37", [] { return photo(1001, 37); }},
      {"odd width 3x7", [] { return photo(3, 7); }},
      // Tall and narrow: more bands than a screen of the same size would have rows per band.
      {"tall 33x30000", [] { return photo(33, 30000); }},
      {"alpha 517x300", [] { return withAlpha(517, 300, QImage::Format_ARGB32); }},
      {"premultiplied alpha 640x480", [] { return withAlpha(640, 480, QImage::Format_ARGB32_Premultiplied); }},
      {"grey 8-bit 300x200", [] { return photo(300, 200).convertToFormat(QImage::Format_Grayscale8); }},
  };
  return table;
}

// The pixels a decoder should give back, as straight ARGB.
QImage expected(const QImage& source) { return source.convertToFormat(QImage::Format_ARGB32); }

// libpng's own decode (its simplified API), as BGRA bytes: Qt's ARGB32 layout on this machine.
QImage decodeWithLibpng(const QByteArray& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.constData(), static_cast<size_t>(bytes.size()))) return {};
  image.format = PNG_FORMAT_BGRA;
  QImage out(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_ARGB32);
  if (!png_image_finish_read(&image, nullptr, out.bits(), static_cast<png_int_32>(out.bytesPerLine()), nullptr)) {
    png_image_free(&image);
    return {};
  }
  return out;
}

// The number of IDAT chunks: the bands of the file.
int idatChunks(const QByteArray& png) {
  int count = 0;
  for (int pos = 8; pos + 12 <= png.size();) {
    const auto length = static_cast<int>(qFromBigEndian<quint32>(png.constData() + pos));
    if (png.mid(pos + 4, 4) == "IDAT") ++count;
    pos += 12 + length;
  }
  return count;
}

// Every chunk's CRC right, and the IDAT payloads one zlib stream whose Adler-32 holds.
void expectSoundStream(const QByteArray& png, const QImage& source) {
  ASSERT_GT(png.size(), 8);
  QByteArray stream;
  QByteArray header;
  int pos = 8;
  bool ended = false;
  while (pos + 12 <= png.size()) {
    const auto length = static_cast<int>(qFromBigEndian<quint32>(png.constData() + pos));
    const QByteArray type = png.mid(pos + 4, 4);
    ASSERT_LE(pos + 12 + length, png.size());
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + pos + 4), static_cast<uInt>(4 + length));
    EXPECT_EQ(crc, qFromBigEndian<quint32>(png.constData() + pos + 8 + length)) << type.constData();
    if (type == "IHDR") header = png.mid(pos + 8, length);
    if (type == "IDAT") stream += png.mid(pos + 8, length);
    if (type == "IEND") ended = true;
    pos += 12 + length;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(pos, png.size());
  ASSERT_EQ(header.size(), 13);
  const bool alpha = source.hasAlphaChannel();
  EXPECT_EQ(static_cast<unsigned char>(header[9]), alpha ? 6 : 2);
  const auto raw = static_cast<uLongf>(source.height()) * (1 + static_cast<uLongf>(source.width()) * (alpha ? 4 : 3));
  std::vector<Bytef> inflated(raw + 1);
  uLongf size = static_cast<uLongf>(inflated.size());
  // uncompress checks the header, that the stream ends, and its Adler-32.
  EXPECT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(stream.constData()),
                       static_cast<uLong>(stream.size())),
            Z_OK);
  EXPECT_EQ(size, raw);
}

TEST(PngBands, QtAndLibpngDecodeTheSamePixelsForEveryKindOfPicture) {
  for (const Picture& picture : pictures()) {
    SCOPED_TRACE(picture.name);
    const QImage source = picture.make();
    for (int level : {1, 6}) {
      SCOPED_TRACE(level);
      const QByteArray png = encodePngBands(source, level);
      ASSERT_FALSE(png.isEmpty());
      expectSoundStream(png, source);
      const QImage byQt = QImage::fromData(png, "png");
      ASSERT_EQ(byQt.size(), source.size());
      EXPECT_EQ(byQt.convertToFormat(QImage::Format_ARGB32), expected(source));
      const QImage byLibpng = decodeWithLibpng(png);
      ASSERT_EQ(byLibpng.size(), source.size());
      EXPECT_EQ(byLibpng, expected(source));
    }
  }
  EXPECT_GT(idatChunks(encodePngBands(flatUi(1920, 1080), 1)), 1) << "a screen comes in bands";
}

// Screen grabs leave the pad byte of RGB32 as the display server has it: the file must not depend on it.
TEST(PngBands, PadByteOfRgb32NeverReachesTheFile) {
  const QImage opaque = photo(640, 480);
  QImage padded = opaque;
  for (int y = 0; y < padded.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(padded.scanLine(y));
    for (int x = 0; x < padded.width(); ++x) line[x] = (line[x] & 0x00ffffffu) | (static_cast<QRgb>((x * 13 + y) & 255) << 24);
  }
  ASSERT_EQ(padded.format(), QImage::Format_RGB32);
  for (int level : {1, 6}) EXPECT_EQ(encodePngBands(padded, level), encodePngBands(opaque, level)) << level;
}

TEST(PngBands, BandedEncodeNeedsNoFreeThreadOfThePool) {
  const QImage screen = photo(1920, 1080);
  const QByteArray png = encodePngBands(screen, 1);
  // Every thread of the pool waits on work of its own (two encodes on a two-core machine wait on
  // each other so): a banded encode runs every band on the caller instead of waiting for a pool
  // thread.
  QThreadPool* pool = QThreadPool::globalInstance();
  QSemaphore release;
  for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([&release] { release.acquire(); });
  while (pool->activeThreadCount() < pool->maxThreadCount()) QThread::yieldCurrentThread();
  auto work = std::async(std::launch::async, [&screen] { return encodePngBands(screen, 1); });
  // Generous: both take well under a second; a wait for the pool would never end on its own.
  const bool done = work.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.release(pool->maxThreadCount());
  EXPECT_TRUE(done) << "the bands waited for a pool thread";
  const QByteArray encoded = work.get();
  pool->waitForDone();
  EXPECT_EQ(encoded, png);
}

TEST(PngBands, CompressesAFlatScreenWellAndRefusesWhatItCannotWrite) {
  const QImage screen = flatUi(1920, 1080);
  // A screen of flat panels shrinks to a small fraction of its 6 MB of pixels.
  EXPECT_LT(encodePngBands(screen, 1).size(), 6'220'800 / 20);

  EXPECT_TRUE(encodePngBands(QImage(), 1).isEmpty());
  QString error;
  QBuffer closed;
  EXPECT_FALSE(writePngBands(screen, 1, closed, &error));
  EXPECT_FALSE(error.isEmpty());
  QBuffer none;
  none.open(QIODevice::WriteOnly);
  EXPECT_FALSE(writePngBands(QImage(), 1, none, &error));
  EXPECT_EQ(error, u"No picture to write"_s);
}

}  // namespace
}  // namespace calvane
