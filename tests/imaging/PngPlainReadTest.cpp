/*
 * Compares readPlainPng with Qt's own PNG reader on the same bytes. sample draws a picture,
 * writePng or encodePngBands turns it into PNG data, and qtRead gives the expected image. For
 * layouts or damage that readPlainPng must refuse, it has to return a null image, and
 * decodePicture must then end as Qt does. The chunk helpers find and patch pieces of the finished
 * bytes, so damage can be placed exactly. The memory test compares keptBytes before and after each
 * step, so the order of its steps and the lifetimes of its images are part of the check.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <random>
#include <vector>

#include "imaging/PictureDecode.h"
#include "imaging/PngBands.h"
#include "imaging/PngPlainRead.h"
#include "imaging/PrefaultedMemory.h"

namespace calvane {
namespace {

// Pixels that every filter changes: noise over a gradient, so no row is like the one above it.
QImage sample(int width, int height, bool alpha) {
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Seeded from the size, so a case draws the same pixels on every run: 97 by 61 gives the seed 97
  // * 7919 + 61 = 768204.
  std::mt19937 random(width * 7919 + height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int noise = int(random() % 24);
      // Alpha runs from 0 in the first column to 255 in the last. The max keeps a one-column
      // picture from dividing by zero; its single column gets alpha 0.
      const int a = alpha ? int((x * 255) / std::max(1, width - 1)) : 255;
      image.setPixel(x, y, qRgba((x * 3 + noise) & 255, (y * 5 + noise) & 255, (x + y + noise) & 255, a));
    }
  }
  return image;
}

// The cases fill this by position, so the order of the fields matters: in {PNG_ALL_FILTERS,
// PNG_COLOR_TYPE_RGB, 8, false, false, 7} the 7 lands in idatBytes. Fields left out keep the
// defaults given here.
struct PngOptions {
  int filter = PNG_ALL_FILTERS;  // libpng's PNG_FILTER_* mask
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  bool text = false;
  size_t idatBytes = 8192;  // libpng's chunk size for the data
};

// libpng's write callback. The io pointer is the `out` array that writePng registers with
// png_set_write_fn, so the file grows in memory piece by piece.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// `image` written by libpng as told; grey and palette pictures take the green channel.
QByteArray writePng(const QImage& image, const PngOptions& options) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so it is set up before the calls that
  // write. The test is then marked failed and gets an empty array.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng failed";
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_compression_buffer_size(png, options.idatBytes);
  // A mask with one bit forces that filter on the rows; with several bits libpng chooses among
  // them row by row.
  png_set_filter(png, 0, options.filter);
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), options.bitDepth,
               options.colourType, options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(256);
  if (options.colourType == PNG_COLOR_TYPE_PALETTE) {
    // Blue runs against red and green, so an entry is not a plain grey: a green value of 10 is
    // written as index 10 and reads back as (10, 10, 245).
    for (int i = 0; i < 256; ++i) palette[size_t(i)] = {png_byte(i), png_byte(i), png_byte(255 - i)};
    png_set_PLTE(png, info, palette.data(), 256);
  }
  png_text text{};
  // Set before png_write_info, which writes the text chunk ahead of the pixel data.
  if (options.text) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("written by the test");
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  if (options.interlaced) png_set_interlace_handling(png);
  const int channels = options.colourType == PNG_COLOR_TYPE_RGB ? 3 : options.colourType == PNG_COLOR_TYPE_RGBA ? 4 : 1;
  const int bytes = options.bitDepth / 8;
  std::vector<std::vector<png_byte>> rows(size_t(image.height()), std::vector<png_byte>(size_t(image.width() * channels * bytes)));
  for (int y = 0; y < image.height(); ++y) {
    png_byte* row = rows[size_t(y)].data();
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int values[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
      for (int c = 0; c < channels; ++c) {
        const int v = channels == 1 ? qGreen(p) : values[c];
        // At 16 bits the same byte is written twice, which scales 0..255 exactly to 0..65535: 100
        // becomes 100 * 257 = 25700. Both bytes being equal, their order does not matter.
        for (int b = 0; b < bytes; ++b) row[(x * channels + c) * bytes + b] = png_byte(v);
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Takes its own copy because QBuffer needs an array it may modify. Gives a null image when Qt
// refuses the data, which the damage test counts as a valid expectation.
QImage qtRead(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  return reader.read();
}

QSize declared(const QByteArray& png) {
  // Width and height follow the 8-byte signature and the header chunk's 4-byte length and 4-byte
  // type, so they sit at 16 and 20, big-endian.
  return QSize(int(qFromBigEndian<quint32>(png.constData() + 16)), int(qFromBigEndian<quint32>(png.constData() + 20)));
}

// Where each chunk of `type` starts (its length field).
std::vector<qsizetype> chunkOffsets(const QByteArray& png, const char* type) {
  std::vector<qsizetype> found;
  // A chunk is length, type, data and check sum, so 12 bytes plus its data. The header chunk at 8
  // carries 13 bytes, which puts the next one at 8 + 12 + 13 = 33. A tail shorter than 12 bytes
  // ends the walk.
  for (qsizetype pos = 8; pos + 12 <= png.size();) {
    if (png.mid(pos + 4, 4) == type) found.push_back(pos);
    pos += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + pos));
  }
  return found;
}

qsizetype chunkOffset(const QByteArray& png, const char* type) {
  const auto found = chunkOffsets(png, type);
  return found.empty() ? -1 : found.front();
}

void fixCrc(QByteArray& png, qsizetype chunk) {
  const quint32 length = qFromBigEndian<quint32>(png.constData() + chunk);
  // The sum covers the type and the data but not the length field, hence the start at +4 and the 4
  // extra bytes. The length must already be right, since it also decides where the sum is stored.
  const auto sum = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + chunk + 4), length + 4);
  qToBigEndian<quint32>(quint32(sum), png.data() + chunk + 8 + length);
}

TEST(PngPlainRead, GivesQtsPictureForEveryFilterAndLayout) {
  struct Case {
    const char* name;
    QSize size;
    bool alpha;
    PngOptions options;
    bool bands = false;  // our own encoder instead of libpng
  };
  const Case cases[] = {
      {"RGB, None", {97, 61}, false, {PNG_FILTER_NONE}},
      {"RGB, Sub", {97, 61}, false, {PNG_FILTER_SUB}},
      {"RGB, Up", {97, 61}, false, {PNG_FILTER_UP}},
      {"RGB, Average", {97, 61}, false, {PNG_FILTER_AVG}},
      {"RGB, Paeth", {97, 61}, false, {PNG_FILTER_PAETH}},
      {"RGB, each row its best filter", {333, 250}, false, {}},
      {"RGBA, Average", {97, 61}, true, {PNG_FILTER_AVG, PNG_COLOR_TYPE_RGBA}},
      {"RGBA, Paeth", {97, 61}, true, {PNG_FILTER_PAETH, PNG_COLOR_TYPE_RGBA}},
      {"RGBA, each row its best filter", {333, 250}, true, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_RGBA}},
      // Tall enough to be undone in bands, which may start only where a row does not look above it.
      {"Up on every row, tall", {97, 700}, false, {PNG_FILTER_UP}},
      {"Sub and Paeth mixed, tall", {200, 900}, true, {PNG_FILTER_SUB | PNG_FILTER_PAETH, PNG_COLOR_TYPE_RGBA}},
      {"one pixel", {1, 1}, false, {}},
      {"one column, taller than the row window", {1, 3000}, true, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_RGBA}},
      {"rows wider than the row window", {30000, 3}, false, {PNG_FILTER_PAETH}},
      {"a data chunk of a few bytes each", {64, 64}, false, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_RGB, 8, false, false, 7}},
      {"the screenshot encoder's bands", {1920, 1080}, false, {}, true},
      {"the screenshot encoder with alpha", {640, 480}, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage picture = sample(c.size.width(), c.size.height(), c.alpha);
    const QByteArray png = c.bands ? encodePngBands(picture, 1) : writePng(picture, c.options);
    // Expected pixels come from Qt reading the same bytes, not from `picture`, so format and
    // metadata are held to Qt's result too.
    const QImage expected = qtRead(png);
    ASSERT_FALSE(expected.isNull());
    const QImage read = readPlainPng(png, c.size);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.format(), expected.format());
    EXPECT_EQ(read.colorSpace(), expected.colorSpace());
    EXPECT_EQ(read.dotsPerMeterX(), expected.dotsPerMeterX());
    EXPECT_TRUE(read == expected);
  }
}

// A screenshot on its way finds its decode's memory readied, for the size of the last one read and
// while that one is still shown; readied again with everything kept, it takes no more memory.
TEST(PngPlainRead, ReadiesTheMemoryOfTheNextPictureOfTheLastSize) {
  const QImage picture = sample(1280, 800, false);
  const QByteArray png = encodePngBands(picture, 1);
  // `shown` stays alive to the end of the test, so its pixels cannot be lent to the next picture.
  const QImage shown = readPlainPng(png, picture.size());
  ASSERT_FALSE(shown.isNull());
  const size_t rowsKept = keptBytes();
  readyPlainPngMemory();
  // The readied buffer must hold at least 1280 * 800 * 4 = 4096000 bytes, four for each pixel.
  EXPECT_GE(keptBytes() - rowsKept, size_t(1280) * 800 * 4);
  {
    const QImage next = readPlainPng(png, picture.size());
    EXPECT_TRUE(next == shown);
    EXPECT_EQ(keptBytes(), rowsKept);  // it took the readied picture, not fresh memory
  }
  // `next` has left its scope, so its buffer counts as kept again; measured any earlier, the
  // comparison below would start from too little.
  const size_t allKept = keptBytes();
  readyPlainPngMemory();
  EXPECT_EQ(keptBytes(), allKept);
}

TEST(PngPlainRead, LeavesOtherPngsAndDamagedOnesToQtsReader) {
  const QImage picture = sample(120, 80, false);
  const QByteArray plain = writePng(picture, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_RGB, 8, false, false, 512});
  // With several data chunks, dropping the last one further down still leaves a stream that begins
  // properly.
  ASSERT_GT(chunkOffsets(plain, "IDAT").size(), 2u);
  QByteArray badSum = plain;
  // Eight bytes of length and type come first, so this changes data byte 12. The stored sum is
  // left alone and no longer matches.
  badSum[chunkOffset(plain, "IDAT") + 20] = char(badSum[chunkOffset(plain, "IDAT") + 20] ^ 0x55);
  // The stream's own damage, its chunk's sum put right: a row's filter that PNG does not have.
  QByteArray badFilter = writePng(picture, {PNG_FILTER_NONE, PNG_COLOR_TYPE_RGB, 8, false, false, 1 << 20});
  {
    const qsizetype idat = chunkOffset(badFilter, "IDAT");
    z_stream zs{};
    inflateInit(&zs);
    // Each row is one filter byte and 120 * 3 colour bytes, 361 in all, so 80 rows inflate to
    // 28880 bytes. The 1 << 20 buffer above exceeds that, which keeps the stream in a single
    // chunk.
    std::vector<unsigned char> raw(size_t(120 * 3 + 1) * 80);
    zs.next_in = reinterpret_cast<Bytef*>(badFilter.data() + idat + 8);
    zs.avail_in = qFromBigEndian<quint32>(badFilter.constData() + idat);
    zs.next_out = raw.data();
    zs.avail_out = uInt(raw.size());
    ASSERT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    inflateEnd(&zs);
    // Row 40 starts at 361 * 40 = 14440 with its filter byte; PNG defines 0 to 4.
    raw[(120 * 3 + 1) * 40] = 7;
    // `length` goes into compress as the room available and comes out as the bytes used, hence the
    // truncate afterwards.
    uLongf length = compressBound(uLong(raw.size()));
    QByteArray deflated(qsizetype(length), '\0');
    compress(reinterpret_cast<Bytef*>(deflated.data()), &length, raw.data(), uLong(raw.size()));
    deflated.truncate(qsizetype(length));
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(length), chunk.data());
    // The four zero bytes hold the place of the check sum until fixCrc fills it in.
    chunk += "IDAT" + deflated + QByteArray(4, '\0');
    // Worked out from the old length field, so it has to come before the chunk is replaced.
    const qsizetype end = idat + 12 + qFromBigEndian<quint32>(badFilter.constData() + idat);
    badFilter = badFilter.left(idat) + chunk + badFilter.mid(end);
    fixCrc(badFilter, idat);
  }
  const qsizetype iend = chunkOffset(plain, "IEND");
  // The remaining chunks keep correct sums; what is wrong is that the compressed stream stops
  // early.
  const QByteArray lastDataChunkLost = plain.left(chunkOffsets(plain, "IDAT").back()) + plain.mid(iend);
  struct Case {
    const char* name;
    QByteArray png;
  };
  const Case cases[] = {
      {"palette", writePng(picture, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_PALETTE})},
      {"grey", writePng(picture, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_GRAY})},
      {"16 bits a channel", writePng(picture, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_RGB, 16})},
      {"interlaced", writePng(picture, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_RGB, 8, true})},
      {"a text chunk", writePng(picture, {PNG_ALL_FILTERS, PNG_COLOR_TYPE_RGB, 8, false, true})},
      {"a wrong check sum", badSum},
      {"a filter PNG does not have", badFilter},
      {"the last data chunk lost", lastDataChunkLost},
      {"no end chunk", plain.left(iend)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.png.isEmpty());
    // The size is read from the picture's own header, so a refusal cannot come from a size
    // mismatch.
    EXPECT_TRUE(readPlainPng(c.png, declared(c.png)).isNull());
    // The decode every reader uses then gives what Qt's reader gives, picture or refusal.
    QByteArray bytes = c.png;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const DecodedPicture decoded = decodePicture(buffer);
    const QImage expected = qtRead(c.png);
    EXPECT_EQ(decoded.ok(), !expected.isNull());
    if (decoded.ok()) {
      EXPECT_TRUE(decoded.image == expected);
    }
  }
  // A header that says another size than the one checked against the limit.
  EXPECT_TRUE(readPlainPng(plain, QSize(120, 79)).isNull());
  // The same bytes with the right size are accepted, which shows that the refusal above came from
  // the size alone.
  EXPECT_FALSE(readPlainPng(plain, QSize(120, 80)).isNull());
}

}  // namespace
}  // namespace calvane
