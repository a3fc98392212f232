#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <vector>

#include "imaging/PngBands.h"
#include "imaging/PictureDecode.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray bigEndian32(quint32 value) {
  QByteArray out(4, '\0');
  qToBigEndian(value, out.data());
  return out;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()));
  return bigEndian32(static_cast<quint32>(data.size())) + body + bigEndian32(static_cast<quint32>(crc));
}

// A complete black RGB picture laid out as the screenshots are: one zlib stream over `bands` IDAT
// chunks, every one but the last ending on a flush. Made from one deflated band repeated (a full flush
// leaves nothing for the next band to refer back to), so a picture of a gigabyte of pixels is made
// without ever holding them.
QByteArray bandedBlackPng(int width, int height, int bands) {
  const int rows = height / bands;
  const QByteArray row = QByteArray(1, '\x01') + QByteArray(qsizetype(width) * 3, '\0');  // Sub filter
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  QByteArray band;
  std::vector<unsigned char> out(1 << 16);
  uLong bandAdler = adler32(0, nullptr, 0);
  for (int y = 0; y < rows; ++y) {
    bandAdler =
        adler32(bandAdler, reinterpret_cast<const Bytef*>(row.constData()), static_cast<uInt>(row.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    zs.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == rows ? Z_FULL_FLUSH : Z_NO_FLUSH;
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, flush);
      band.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - zs.avail_out));
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  const auto bandBytes = static_cast<z_off_t>(row.size()) * rows;
  uLong adler = bandAdler;
  for (int i = 1; i < bands; ++i) adler = adler32_combine(adler, bandAdler, bandBytes);

  QByteArray header =
      bigEndian32(static_cast<quint32>(width)) + bigEndian32(static_cast<quint32>(rows * bands));
  header += QByteArray("\x08\x02\x00\x00\x00", 5);
  QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
  for (int i = 0; i < bands; ++i) png += pngChunk("IDAT", i == 0 ? QByteArray("\x78\x01", 2) + band : band);
  // The last block: empty, fixed codes, final; then the sum of every row.
  png += pngChunk("IDAT", QByteArray("\x03\x00", 2) + bigEndian32(static_cast<quint32>(adler)));
  return png + pngChunk("IEND", {});
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
  return bytes;
}

DecodedPicture decodeBytes(QByteArray bytes, QSize bounding = {}) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return decodePicture(buffer, bounding);
}

long peakResidentKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Left half red, right half blue: whichever way a decode turns it shows.
QImage halves(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

bool reddish(QRgb pixel) { return qRed(pixel) > 200 && qBlue(pixel) < 60; }

TEST(PictureDecode, EveryFormatTheGalleryKeepsDecodesWholeAndFitted) {
  const QImage source = halves(120, 60);
  for (const char* format : {"png", "jpeg", "bmp", "webp", "tiff"}) {
    SCOPED_TRACE(format);
    const QByteArray bytes = encoded(source, format);
    const DecodedPicture whole = decodeBytes(bytes);
    ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
    EXPECT_TRUE(whole.error.isEmpty());
    EXPECT_EQ(whole.image.size(), QSize(120, 60));
    EXPECT_EQ(whole.sourceSize, QSize(120, 60));
    EXPECT_TRUE(reddish(whole.image.pixel(10, 30)));
    // Fitted to a box, to a width, to a height; never made larger than the file.
    for (const auto& [bounding, expected] : std::vector<std::pair<QSize, QSize>>{
             {{30, 30}, {30, 15}}, {{40, 0}, {40, 20}}, {{0, 15}, {30, 15}}, {{500, 500}, {120, 60}}}) {
      const DecodedPicture fitted = decodeBytes(bytes, bounding);
      ASSERT_TRUE(fitted.ok()) << fitted.error.toStdString();
      EXPECT_EQ(fitted.image.size(), expected) << bounding.width() << "x" << bounding.height();
      EXPECT_EQ(fitted.sourceSize, QSize(120, 60));
    }
  }
  // The screenshots' own encoder, and a file read by its path.
  QTemporaryDir dir;
  const QString path = dir.filePath(u"shot.png"_s);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(writePngBands(source, 1, file));
  file.close();
  const DecodedPicture shot = decodePicture(path, QSize(60, 0));
  ASSERT_TRUE(shot.ok()) << shot.error.toStdString();
  EXPECT_EQ(shot.image.size(), QSize(60, 30));
  EXPECT_TRUE(reddish(shot.image.pixel(5, 15)));
}

TEST(PictureDecode, APictureLargerThanItsHeaderSaidIsFittedByWhatWasDecoded) {
  // A GIF of a 4x30000 screen whose one frame declares 4x1: the reader tells the frame's size and
  // gives the screen.
  const QByteArray gif = QByteArray::fromHex(
      "47494638396104003075800000c81e1e1e1ec82c000000000400010000020a0412001100110008a100003b");
  const DecodedPicture decoded = decodeBytes(gif, QSize(64, 64));
  ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
  EXPECT_EQ(decoded.sourceSize, QSize(4, 1));
  EXPECT_EQ(decoded.image.size(), QSize(1, 64));
}

// An APP1 segment whose EXIF says "turn 90 degrees clockwise to show".
QByteArray withOrientationSix(const QByteArray& jpeg) {
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  tiff += QByteArray("\x01\x00", 2);                                           // one entry
  tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00", 12);  // Orientation = 6
  tiff += QByteArray(4, '\0');                                                 // no next directory
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xff\xe1", 2);
  const auto length = static_cast<quint16>(payload.size() + 2);
  segment += char(length >> 8);
  segment += char(length & 0xff);
  return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

TEST(PictureDecode, TurnsAPictureAsItsMetadataSaysBeforeFittingIt) {
  const QByteArray jpeg = withOrientationSix(encoded(halves(80, 40), "jpeg"));
  // Shown upright: 40 wide, 80 high, the red half (the stored left) on top.
  const DecodedPicture whole = decodeBytes(jpeg);
  ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
  EXPECT_EQ(whole.sourceSize, QSize(40, 80));
  EXPECT_EQ(whole.image.size(), QSize(40, 80));
  EXPECT_TRUE(reddish(whole.image.pixel(20, 10)));
  EXPECT_FALSE(reddish(whole.image.pixel(20, 70)));
  // A width alone bounds the shown picture, not the stored one (which would come out squashed).
  const DecodedPicture fitted = decodeBytes(jpeg, QSize(20, 0));
  ASSERT_TRUE(fitted.ok()) << fitted.error.toStdString();
  EXPECT_EQ(fitted.image.size(), QSize(20, 40));
  EXPECT_TRUE(reddish(fitted.image.pixel(10, 5)));

  QTemporaryDir dir;
  const QString path = dir.filePath(u"turned.jpg"_s);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(jpeg);
  file.close();
  EXPECT_EQ(readPictureSize(path), QSize(40, 80));
  EXPECT_EQ(readPictureSize(dir.filePath(u"missing.jpg"_s)), QSize());
}

TEST(PictureDecode, BandedPngsDeclaringMoreThanTheLimitAreRefusedBeforeTheirPixelsAreAllocated) {
  // The same generator's small picture decodes: what is refused below is a sound file.
  const DecodedPicture small = decodeBytes(bandedBlackPng(300, 200, 4));
  ASSERT_TRUE(small.ok()) << small.error.toStdString();
  EXPECT_EQ(small.image.size(), QSize(300, 200));
  EXPECT_EQ(small.image.pixel(150, 199), qRgb(0, 0, 0));

  QFile fixture(test::fixturePath(u"pictures/declares-50000x50000.png"_s));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray declaresHuge = fixture.readAll();
  ASSERT_EQ(declaresHuge.size(), 82);
  const QByteArray complete = bandedBlackPng(16000, 16000, 32);  // 1 GB of pixels
  EXPECT_LT(complete.size(), 1'000'000);

  const long before = peakResidentKib();
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;
  };
  for (const Case& c : {Case{"two IDATs, 50000x50000", declaresHuge, {50000, 50000}},
                        Case{"complete 16000x16000", complete, {16000, 16000}}}) {
    SCOPED_TRACE(c.name);
    for (const QSize bounding : {QSize(), QSize(500, 500)}) {
      const DecodedPicture decoded = decodeBytes(c.bytes, bounding);
      EXPECT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.sourceSize, c.size);
      EXPECT_TRUE(decoded.error.contains(u"more than the 128 MiB"_s)) << decoded.error.toStdString();
    }
  }
  EXPECT_LT(peakResidentKib() - before, 32 * 1024) << "KiB more at the peak";
}

// A small file of each format with the size it declares raised past the limit (a gigabyte of pixels,
// within what each format's reader takes for a sane header); the pixels after the header stay those
// of the small picture, so only a check of the header stops the reader.
constexpr quint16 kHugeSide = 16000;

QByteArray declaringHugeSize(const char* format) {
  const QImage small = halves(16, 8);
  QByteArray bytes;
  const QByteArray name(format);
  if (name == "png") {
    bytes = encoded(small, "png");
    qToBigEndian<quint32>(kHugeSide, bytes.data() + 16);
    qToBigEndian<quint32>(kHugeSide, bytes.data() + 20);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    qToBigEndian<quint32>(static_cast<quint32>(crc), bytes.data() + 29);
  } else if (name == "jpeg") {
    bytes = encoded(small, "jpeg");
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(sof, 0);
    qToBigEndian<quint16>(kHugeSide, bytes.data() + sof + 5);
    qToBigEndian<quint16>(kHugeSide, bytes.data() + sof + 7);
  } else if (name == "bmp") {
    bytes = encoded(small, "bmp");
    qToLittleEndian<qint32>(kHugeSide, bytes.data() + 18);
    qToLittleEndian<qint32>(kHugeSide, bytes.data() + 22);
  } else if (name == "gif") {
    // No GIF writer: a one-pixel file by hand, its screen and its frame as large.
    bytes = QByteArray("GIF89a", 6);
    QByteArray side(2, '\0');
    qToLittleEndian<quint16>(kHugeSide, side.data());
    bytes += side + side + QByteArray("\x80\x00\x00", 3) + QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    bytes += QByteArray("\x2c\x00\x00\x00\x00", 5) + side + side + QByteArray("\x00", 1);
    bytes += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
  } else if (name == "webp") {
    bytes = encoded(small, "webp");
    // A lossy file's frame header: 14 bits of width and of height after the start code.
    const qsizetype code = bytes.indexOf(QByteArray("\x9d\x01\x2a", 3));
    EXPECT_GT(code, 0);
    qToLittleEndian<quint16>(16383, bytes.data() + code + 3);
    qToLittleEndian<quint16>(16383, bytes.data() + code + 5);
  } else if (name == "tiff") {
    bytes = encoded(small, "tiff");
    // Little-endian TIFF: the first directory's width (256) and length (257) entries.
    const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(bytes.constData() + ifd);
    for (quint16 i = 0; i < entries; ++i) {
      char* entry = bytes.data() + ifd + 2 + 12 * i;
      const quint16 tag = qFromLittleEndian<quint16>(entry);
      const quint16 type = qFromLittleEndian<quint16>(entry + 2);
      if (tag != 256 && tag != 257) continue;
      if (type == 3) {
        qToLittleEndian<quint16>(kHugeSide, entry + 8);
      } else {
        qToLittleEndian<quint32>(kHugeSide, entry + 8);
      }
    }
  }
  return bytes;
}

TEST(PictureDecode, EveryFormatIsCheckedAgainstTheLimitByTheSizeItDeclares) {
  const long before = peakResidentKib();
  for (const char* format : {"png", "jpeg", "bmp", "gif", "webp", "tiff"}) {
    SCOPED_TRACE(format);
    const QByteArray bytes = declaringHugeSize(format);
    ASSERT_FALSE(bytes.isEmpty());
    const DecodedPicture decoded = decodeBytes(bytes, QSize(500, 500));
    EXPECT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.sourceSize.width() >= kHugeSide && decoded.sourceSize.height() >= kHugeSide)
        << decoded.sourceSize.width() << "x" << decoded.sourceSize.height();
    EXPECT_TRUE(decoded.error.contains(u"more than the 128 MiB"_s)) << decoded.error.toStdString();
  }
  EXPECT_LT(peakResidentKib() - before, 32 * 1024) << "KiB more at the peak";
}

TEST(PictureDecode, TheLimitIsFourBytesAPixelWithinOneHundredAndTwentyEightMebibytes) {
  for (const auto& [size, allowed] : std::vector<std::pair<QSize, bool>>{{{1, 1}, true},
                                                                         {{8192, 4096}, true},
                                                                         {{7680, 4320}, true},
                                                                         {{8193, 4096}, false},
                                                                         {{16000, 16000}, false},
                                                                         {{65535, 65535}, false},
                                                                         {{0, 100}, false},
                                                                         {{-1, -1}, false}}) {
    EXPECT_EQ(pictureSizeAllowed(size), allowed) << size.width() << "x" << size.height();
  }
  // The toolkit's readers keep their own limit, at the same figure, once a picture has been decoded.
  QImageReader::setAllocationLimit(0);
  decodeBytes(encoded(halves(4, 4), "png"));
  EXPECT_EQ(QImageReader::allocationLimit(), kPictureAllocationLimitMiB);
}

TEST(PictureDecode, WhatCannotBeReadSaysWhy) {
  QTemporaryDir dir;
  const QString notAPicture = dir.filePath(u"notes.png"_s);
  QFile file(notAPicture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture at all");
  file.close();
  // Cut short after its header: the size is known, the pixels are not there.
  const QByteArray png = encoded(halves(64, 64), "png");
  for (const DecodedPicture& decoded :
       {decodePicture(dir.filePath(u"missing.png"_s)), decodePicture(notAPicture), decodeBytes(QByteArray()),
        decodeBytes(png.left(png.size() / 2))}) {
    EXPECT_FALSE(decoded.ok());
    EXPECT_FALSE(decoded.error.isEmpty());
  }
  EXPECT_EQ(decodeBytes(png.left(png.size() / 2)).sourceSize, QSize(64, 64));
}

}  // namespace
}  // namespace calvane
