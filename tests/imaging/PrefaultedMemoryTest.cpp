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

// A screenshot's inflated rows fit its picture's buffer too: each takes the buffer of its own size,
// or the picture would find none and take fresh memory.
TEST(PrefaultedMemory, EachBufferGoesToTheSizeItFitsBest) {
  const size_t rowsBytes = (size_t(1920) * 3 + 1) * 1080;
  const uchar* rows = nullptr;
  const uchar* picture = nullptr;
  {
    const KeptBuffer rowsBuffer = keptBuffer(rowsBytes);
    const QImage pictureImage = prefaultedImage(1920, 1080, QImage::Format_RGB32);
    ASSERT_TRUE(rowsBuffer);
    rows = rowsBuffer->data();
    picture = pictureImage.constBits();
  }  // the picture is let go first, the rows last: the rows' buffer is the last one kept
  {
    const QImage pictureImage = prefaultedImage(1920, 1080, QImage::Format_RGB32);
    const KeptBuffer rowsBuffer = keptBuffer(rowsBytes);
    EXPECT_EQ(pictureImage.constBits(), picture);
    EXPECT_EQ(rowsBuffer->data(), rows);
  }  // now the rows' buffer goes back first and the picture's last
  const KeptBuffer rowsBuffer = keptBuffer(rowsBytes);
  const QImage pictureImage = prefaultedImage(1920, 1080, QImage::Format_RGB32);
  EXPECT_EQ(rowsBuffer->data(), rows);
  EXPECT_EQ(pictureImage.constBits(), picture);
}

}  // namespace
}  // namespace calvane
