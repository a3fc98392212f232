#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include "imaging/PrefaultedMemory.h"

namespace calvane {
namespace {

// The next picture from the same screen finds the last one's memory: its pages are in place. A
// mapping is made of whole large pages, which must not keep a picture from taking it again.
TEST(PrefaultedMemory, APictureLetGoLendsItsMemoryToTheNextOfAboutItsSize) {
  for (const QSize size : {QSize(1920, 1080), QSize(1920, 864), QSize(3840, 2160), QSize(1280, 800)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    const uchar* first = nullptr;
    {
      QImage picture = prefaultedImage(size.width(), size.height(), QImage::Format_RGB32);
      ASSERT_FALSE(picture.isNull());
      picture.fill(Qt::red);  // every pixel writable
      first = picture.constBits();
    }
    const QImage again = prefaultedImage(size.width(), size.height(), QImage::Format_RGB32);
    EXPECT_EQ(again.constBits(), first);
    // Held, it is not lent: a second picture meanwhile gets memory of its own.
    const QImage beside = prefaultedImage(size.width(), size.height(), QImage::Format_RGB32);
    EXPECT_NE(beside.constBits(), again.constBits());
  }
  // Much smaller pictures do not take a screen's memory.
  const uchar* large = nullptr;
  {
    const QImage picture = prefaultedImage(3840, 2160, QImage::Format_RGB32);
    large = picture.constBits();
  }
  const QImage small = prefaultedImage(1280, 720, QImage::Format_RGB32);
  EXPECT_NE(small.constBits(), large);
}

}  // namespace
}  // namespace calvane
