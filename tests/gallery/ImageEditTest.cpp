/*
 * Follows an edited picture from the choice of its format to its place in the gallery. The file
 * extension decides the output format and whether the name can stay, the operations turn, flip and
 * crop the image, and the encoder turns the result into bytes that are stored under the kept or
 * the new name with a raised version. The first tests work on images in memory, while the fixture
 * at the end uses a real gallery service and folder to check the files, the record, and what is
 * left when storing is refused or fails.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "gallery/GalleryService.h"
#include "gallery/ImageEdit.h"
#include "model/FileNaming.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsTestSupport.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// Bytes that cannot be decoded give a null image, not an error, so a caller that compares pixels
// should check for that first.
QImage decode(const QByteArray& bytes) {
  QImage image;
  image.loadFromData(bytes);
  return image;
}

// Four colours in the corners of a 4x2 picture: red top-left, green top-right, blue bottom-left, white
// bottom-right.
QImage corners() {
  // Width and height differ, so a quarter turn shows in the size. The two middle columns stay
  // black, which is the colour the crop cases look for.
  QImage image(4, 2, QImage::Format_ARGB32);
  image.fill(Qt::black);
  image.setPixelColor(0, 0, Qt::red);
  image.setPixelColor(3, 0, Qt::green);
  image.setPixelColor(0, 1, Qt::blue);
  image.setPixelColor(3, 1, Qt::white);
  return image;
}

TEST(ImageEditTargetTest, FormatAndNameFollowTheExtension) {
  struct Case { const char* path; ImageOutputFormat format; bool keepsName; };
  // The extension is matched in any case. Formats other than PNG and JPEG are written as JPEG, so
  // their name cannot stay. In dir.png/file.bmp the dot in the folder's name must not count.
  const Case cases[] = {
      {"shot.png", ImageOutputFormat::png, true},     {"shot.PNG", ImageOutputFormat::png, true},
      {"a.jpg", ImageOutputFormat::jpeg, true},       {"a.JPEG", ImageOutputFormat::jpeg, true},
      {"photo.webp", ImageOutputFormat::jpeg, false}, {"photo.heic", ImageOutputFormat::jpeg, false},
      {"noextension", ImageOutputFormat::jpeg, false}, {"dir.png/file.bmp", ImageOutputFormat::jpeg, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(imageEditTarget(QString::fromUtf8(c.path)), (ImageEditTarget{c.format, c.keepsName}));
  }
}

TEST(ImageEditTest, TurnsThenFlipsThenCrops) {
  struct Case {
    const char* name;
    ImageEditOperations op;
    QSize size;
    QColor topLeft;
  };
  // The last two fields are traced from the corner picture. A clockwise quarter turn brings the
  // bottom-left blue to the top left with red beside it, and mirroring that puts red first;
  // mirroring before turning would give white. The crop is a fraction of the turned image: the
  // right half starts at column 2, which is black, and the lower half of the 2x4 picture starts at
  // row 2, also black.
  const Case cases[] = {
      {"nothing", {}, {4, 2}, Qt::red},
      {"a quarter clockwise", {1, false, false}, {2, 4}, Qt::blue},
      {"half a turn", {2, false, false}, {4, 2}, Qt::white},
      {"three quarters", {3, false, false}, {2, 4}, Qt::green},
      {"mirrored left to right", {0, true, false}, {4, 2}, Qt::green},
      {"mirrored top to bottom", {0, false, true}, {4, 2}, Qt::blue},
      {"turned, then mirrored on the turned axes", {1, true, false}, {2, 4}, Qt::red},
      {"the right half", {0, false, false, QRectF(0.5, 0, 0.5, 1)}, {2, 2}, Qt::black},
      {"turned, then its bottom half", {1, false, false, QRectF(0, 0.5, 1, 0.5)}, {2, 2}, Qt::black},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out = applyImageEdit(corners(), c.op);
    EXPECT_EQ(out.size(), c.size);
    EXPECT_EQ(out.pixelColor(0, 0), c.topLeft);
  }
  // A crop without area gives a null image instead of a picture of some minimum size; a null input
  // stays null.
  EXPECT_TRUE(applyImageEdit(corners(), {0, false, false, QRectF(0.2, 0.2, 0, 0)}).isNull());
  EXPECT_TRUE(applyImageEdit(QImage(), {}).isNull());
}

TEST(ImageEditTest, TransparencyCountsEveryPixel) {
  QImage opaque(1000, 1000, QImage::Format_ARGB32);
  opaque.fill(Qt::white);
  EXPECT_FALSE(hasTransparentPixels(opaque));
  // One pixel between any sampling grid's points.
  QImage onePixel = opaque;
  // Alpha 254 is the smallest step away from opaque, on a single pixel out of a million.
  onePixel.setPixelColor(377, 611, QColor(255, 255, 255, 254));
  EXPECT_TRUE(hasTransparentPixels(onePixel));
  // This format has no alpha channel, so the answer is no whatever the pixels hold.
  QImage grey(64, 64, QImage::Format_RGB32);
  grey.fill(Qt::gray);
  EXPECT_FALSE(hasTransparentPixels(grey));
  EXPECT_FALSE(hasTransparentPixels(QImage()));

  // The overload that takes a path has to agree with the one for images; a file that cannot be
  // read counts as not transparent.
  QTemporaryDir dir;
  ASSERT_TRUE(onePixel.save(dir.filePath(u"one.png"_s)));
  ASSERT_TRUE(opaque.save(dir.filePath(u"opaque.png"_s)));
  EXPECT_TRUE(hasTransparentPixels(dir.filePath(u"one.png"_s)));
  EXPECT_FALSE(hasTransparentPixels(dir.filePath(u"opaque.png"_s)));
  EXPECT_FALSE(hasTransparentPixels(dir.filePath(u"missing.png"_s)));
}

TEST(ImageEditTest, EncodingKeepsAlphaOnlyForTransparentPng) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(QColor(10, 20, 30, 100));
  struct Case { const char* name; bool opaque; ImageOutputFormat format; const char* fileFormat; int alpha; };
  // Alpha 100 survives only when the target is PNG and the caller has not declared the image
  // opaque. Both other combinations read back as 255.
  const Case cases[] = {
      {"transparent png", false, ImageOutputFormat::png, "png", 100},
      {"opaque png", true, ImageOutputFormat::png, "png", 255},
      {"jpeg never keeps transparency", false, ImageOutputFormat::jpeg, "jpeg", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = encodeEditedImage(image, c.opaque, c.format);
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader is given bytes without a file name, so the format comes from the content itself.
    EXPECT_EQ(QImageReader(&buffer).format(), QByteArray(c.fileFormat));
    EXPECT_EQ(decode(bytes).pixelColor(3, 3).alpha(), c.alpha);
  }
  EXPECT_TRUE(encodeEditedImage(QImage(), true, ImageOutputFormat::png).isEmpty());
}

// A PNG edit reads back as exactly the pixels it was given, over many rows (several bands of the
// encoder) and with alpha from transparent to opaque: straight alpha, no premultiplied rounding.
TEST(ImageEditTest, PngEditKeepsEveryPixel) {
  // Alpha runs independently of the colours, so some fully transparent pixels have colour: at x 1,
  // y 255 alpha is 256 & 255 = 0, while red is 7, green 253 and blue 254. A premultiplied step on
  // the way would turn those to 0.
  QImage image(301, 517, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgba((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255, (x + y) & 255));
  struct Case { const char* name; bool opaque; QImage::Format expected; };
  const Case cases[] = {
      {"transparent", false, QImage::Format_ARGB32},
      {"opaque", true, QImage::Format_RGB32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage read = decode(encodeEditedImage(image, c.opaque, ImageOutputFormat::png));
    ASSERT_FALSE(read.isNull());
    // In the opaque case both sides are converted to RGB32, which leaves alpha out, so the test
    // asks for the original colours, not for colours blended with a background.
    EXPECT_EQ(read.convertToFormat(c.expected), image.convertToFormat(c.expected));
  }
}

// Keeps a gallery service over a temporary store, with pictures that exist both as a file and as a
// record, which is the state storeEditedImage starts from.
class StoreEditedImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistence = store.init();
    gallery = std::make_shared<GalleryService>(persistence);
    // The folder's path comes from the persistence object, so it can be created only after the
    // store is set up.
    QDir().mkpath(folder());
  }
  QString folder() const { return persistence->galleryDirectory(); }
  QString file(const QString& name) const { return QDir(folder()).filePath(name); }
  GalleryItem add(const QString& name, const QByteArray& bytes = "old") {
    QFile f(file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Version 2 is a starting value other than the default 0, so the expected 3 shows that the old
    // version was counted up and not set anew.
    GalleryItem item = GalleryItem::create(name, QDateTime::currentDateTimeUtc()).withVersion(2);
    test::run(gallery->dispatch(UpsertGalleryItemAction(item)));
    return item;
  }
  QByteArray read(const QString& name) {
    QFile f(file(name));
    // A missing file reads as empty bytes; the tests compare with non-empty text, so the two
    // cannot be confused.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  test::StoreFixture store;
  std::shared_ptr<PersistenceService> persistence;
  std::shared_ptr<GalleryService> gallery;
};

TEST_F(StoreEditedImageTest, NameVersionAndFilesByFormat) {
  struct Case {
    const char* name;
    const char* taken;  // a file already in the folder
    const char* storedAs;
  };
  // PNG and JPEG names stay as they are, even in their case. A webp picture becomes .jpg, and if
  // that name is taken a number is added, so other.webp ends as other-2.jpg.
  const Case cases[] = {
      {"shot.PNG", nullptr, "shot.PNG"},
      {"a.jpeg", nullptr, "a.jpeg"},
      {"photo.webp", nullptr, "photo.jpg"},
      {"other.webp", "other.jpg", "other-2.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromUtf8(c.name);
    if (c.taken) add(QString::fromUtf8(c.taken), "someone else's");
    const GalleryItem item = add(name);
    const ImageEditTarget target = imageEditTarget(file(name));
    const GalleryItem stored = test::run(storeEditedImage(gallery, item, "edited", target));
    // A new name is passed only when the old one could not be kept, so the expected item differs
    // from the original in version and, for the webp cases, in file name.
    EXPECT_EQ(stored, editedGalleryItem(item, target.keepsName ? std::nullopt : std::optional<QString>(QString::fromUtf8(c.storedAs))));
    EXPECT_EQ(stored.version, 3);
    EXPECT_EQ(stored.fileName, QString::fromUtf8(c.storedAs));
    EXPECT_EQ(read(stored.fileName), "edited");
    // A renamed picture's old file is gone; the store holds the new item in the old one's place.
    EXPECT_EQ(QFileInfo::exists(file(name)), target.keepsName);
    EXPECT_TRUE(gallery->state().contains(stored));
    if (c.taken) {
      // The picture that already had the wanted name must keep its own bytes.
      EXPECT_EQ(read(QString::fromUtf8(c.taken)), "someone else's");
    }
  }
}

TEST_F(StoreEditedImageTest, ANameOutsideTheGalleryIsNeverWritten) {
  // Lies right beside the gallery folder, so ../outside.png in the record below leads exactly
  // here.
  const QString outside = QFileInfo(folder()).absolutePath() + u"/outside.png"_s;
  QFile f(outside);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("precious");
  f.close();
  const GalleryItem item = GalleryItem::create(u"../outside.png"_s, QDateTime::currentDateTimeUtc());
  // The .png target keeps its name, so if the path were accepted the edit would overwrite this
  // very file. The error has to come before any byte is written.
  EXPECT_THROW(test::run(storeEditedImage(gallery, item, "edited", imageEditTarget(outside))), FileSystemError);
  QFile check(outside);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), "precious");
}

TEST_F(StoreEditedImageTest, AFailedStoreKeepsTheOldPictureAndDropsTheNewFile) {
  // Added before the paths are blocked, because recording the item is itself a write to the store.
  const GalleryItem item = add(u"photo.webp"_s);
  // Every write of the store's files fails from now on.
  for (const QString& path : {store.path, store.dir.filePath(QString::fromLatin1(kGalleryJournalFileName))}) {
    QFile::remove(path);
    QDir().mkpath(path + u"/occupied"_s);
  }
  // The webp picture would be stored as photo.jpg. Since the record could not be changed, that new
  // file must not stay behind, and the old picture and its record have to remain together.
  EXPECT_ANY_THROW(test::run(storeEditedImage(gallery, item, "edited", imageEditTarget(file(u"photo.webp"_s)))));
  EXPECT_EQ(read(u"photo.webp"_s), "old");
  EXPECT_FALSE(QFileInfo::exists(file(u"photo.jpg"_s)));
  EXPECT_TRUE(gallery->state().contains(item));
}

}  // namespace
}  // namespace calvane
