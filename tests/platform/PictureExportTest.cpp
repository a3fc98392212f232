#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/PictureExport.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// A JPEG as a phone writes it: the pixels stored on their side, with an EXIF orientation tag that
// tells a viewer to turn them. `orientation` 6: turn 90 degrees clockwise to show it upright.
QByteArray jpegWithOrientation(const QImage& stored, quint16 orientation) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(stored.save(&buffer, "JPG", 95));
  // APP1 "Exif": a little-endian TIFF header and one IFD with the orientation entry alone.
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  auto u16 = [&tiff](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&u16](quint32 v) { u16(quint16(v & 0xFFFF)), u16(quint16(v >> 16)); };
  u16(1);                          // one entry
  u16(0x0112), u16(3), u32(1);     // Orientation, SHORT, one value
  u16(orientation), u16(0);        // the value, padded to four bytes
  u32(0);                          // no next IFD
  QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  const quint16 length = quint16(app1.size() + 2);
  segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app1);
  return jpeg.left(2) + segment + jpeg.mid(2);
}

bool near(QRgb a, QColor b) {
  return qAbs(qRed(a) - b.red()) < 40 && qAbs(qGreen(a) - b.green()) < 40 && qAbs(qBlue(a) - b.blue()) < 40;
}

TEST(PictureExportTest, CopyPutsAPhoneJpegUprightOnTheClipboard) {
  // Stored 32x16: red on the left, blue on the right. Upright (turned clockwise) it is 16x32, red on top.
  QImage stored(32, 16, QImage::Format_RGB32);
  stored.fill(Qt::blue);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
  QTemporaryDir dir;
  const QString path = dir.filePath(u"phone.jpg"_s);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(jpegWithOrientation(stored, 6));
  file.close();

  ASSERT_TRUE(test::run(copyImageFileToClipboard(path)));
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(16, 32));
  EXPECT_TRUE(near(copied.pixel(8, 4), Qt::red));
  EXPECT_TRUE(near(copied.pixel(8, 28), Qt::blue));

  EXPECT_FALSE(test::run(copyImageFileToClipboard(dir.filePath(u"missing.jpg"_s))));
}

}  // namespace
}  // namespace calvane
