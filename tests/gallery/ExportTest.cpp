/*
 * Checks copying, sharing and saving pictures with files in a temporary folder. saveImageCopy
 * works on the disk and throws FileSystemError, while copyPicture, sharePictures and savePictureAs
 * go through the functions in ExportSeams and report an ExportResult, turning exceptions into a
 * failed result. Clipboard, sharing and the save dialog are lambdas here, so no desktop is needed.
 * The info text and the two clipboard payload formats are checked directly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "gallery/GalleryExports.h"
#include "model/FileNaming.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// A file that cannot be opened reads as empty, so comparing with a non-empty text fails for a
// missing file too.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces earlier contents. The file is closed on return, so
// the bytes are written out before a test reads them. A failed ASSERT_TRUE leaves only this
// function; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Each test gets a new folder, which is removed with its contents when the test ends.
class ExportTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(ExportTest, SaveCopyReplacesTheTargetAndRefusesThePictureItself) {
  const QString source = path(u"Gallery/shot.png"_s);
  writeFile(source, "new picture");
  const QString target = path(u"out/copy.png"_s);
  // Longer than the new picture, so bytes of the old file would remain at the end if it were
  // overwritten without being cut.
  writeFile(target, "old contents that are longer");

  saveImageCopy(source, target);
  EXPECT_EQ(readAll(target), "new picture");

  // The picture's own file, by any spelling or through a link, is never written.
  ASSERT_TRUE(QFile::link(source, path(u"out/alias.png"_s)));
  // The plain path, one with ".." in it and a symbolic link all lead to the same file. A
  // comparison of path texts would catch only the first, and writing through either of the others
  // would destroy the picture.
  for (const QString& self : {source, path(u"Gallery/../Gallery/shot.png"_s), path(u"out/alias.png"_s)}) {
    SCOPED_TRACE(self.toStdString());
    EXPECT_THROW(saveImageCopy(source, self), FileSystemError);
    EXPECT_EQ(readAll(source), "new picture");
  }
}

TEST_F(ExportTest, AFailedSaveLeavesTheTargetAsItWas) {
  const QString target = path(u"out/copy.png"_s);
  writeFile(target, "kept");
  // A missing source, and a target folder that cannot be written.
  EXPECT_THROW(saveImageCopy(path(u"missing.png"_s), target), FileSystemError);
  EXPECT_EQ(readAll(target), "kept");
  writeFile(path(u"shot.png"_s), "picture");
  // Saving does not create missing folders; the check below confirms that nothing appeared at that
  // path.
  EXPECT_THROW(saveImageCopy(path(u"shot.png"_s), path(u"no/such/folder/copy.png"_s)), FileSystemError);
  EXPECT_FALSE(QFileInfo::exists(path(u"no/such/folder/copy.png"_s)));
  // No temporary file is left beside the target.
  EXPECT_EQ(QDir(path(u"out"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"copy.png"_s});
}

TEST_F(ExportTest, ExportOutcomesFollowTheSeams) {
  writeFile(path(u"shot.png"_s), "picture");
  ExportSeams seams;
  QStringList shared;
  // Stands for the user's choice in the save dialog. The lambda holds it by reference, so later
  // assignments count, and while it is empty the dialog is cancelled.
  std::optional<QString> answer;
  // Returns true for shot.png alone, so the copy of other.png fails by a plain false, without an
  // exception.
  seams.copyImage = [](QString p) -> QCoro::Task<bool> { co_return p.endsWith(u"shot.png"_s); };
  seams.shareFiles = [&](const QStringList& paths) { shared = paths; return true; };
  seams.chooseSavePath = [&](QString) -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(answer); };

  EXPECT_EQ(test::run(copyPicture(seams, path(u"shot.png"_s))).kind, ExportResult::Kind::done);
  EXPECT_EQ(test::run(copyPicture(seams, path(u"other.png"_s))).kind, ExportResult::Kind::failed);
  seams.copyImage = [](QString) -> QCoro::Task<bool> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore stored in the task and raised when that is awaited, not at the call.
    throw std::runtime_error("no clipboard");
    co_return false;
  };
  // The exception's text ends up in the result's error, and the path stays empty.
  EXPECT_EQ(test::run(copyPicture(seams, path(u"shot.png"_s))),
            (ExportResult{ExportResult::Kind::failed, {}, u"no clipboard"_s}));
  EXPECT_EQ(test::run(copyPicture(ExportSeams{}, path(u"shot.png"_s))).kind, ExportResult::Kind::failed);

  // b.png was never created: sharing passes the paths on without requiring the files to exist. An
  // empty list, in contrast, is a failure.
  EXPECT_EQ(sharePictures(seams, {path(u"shot.png"_s), path(u"b.png"_s)}).kind, ExportResult::Kind::done);
  EXPECT_EQ(shared.size(), 2);
  EXPECT_EQ(sharePictures(seams, {}).kind, ExportResult::Kind::failed);

  EXPECT_EQ(test::run(savePictureAs(seams, path(u"shot.png"_s), u"shot.png"_s)).kind, ExportResult::Kind::cancelled);
  answer = path(u"saved.png"_s);
  const ExportResult saved = test::run(savePictureAs(seams, path(u"shot.png"_s), u"shot.png"_s));
  // A finished save reports the chosen path, so the caller can tell where the copy went.
  EXPECT_EQ(saved, (ExportResult{ExportResult::Kind::done, path(u"saved.png"_s), {}}));
  EXPECT_EQ(readAll(path(u"saved.png"_s)), "picture");
  // The dialog now returns the picture's own path. The refusal by saveImageCopy arrives as a
  // failed result with an error text, not as an exception.
  answer = path(u"shot.png"_s);
  const ExportResult overItself = test::run(savePictureAs(seams, path(u"shot.png"_s), u"shot.png"_s));
  EXPECT_EQ(overItself.kind, ExportResult::Kind::failed);
  EXPECT_FALSE(overItself.error.isEmpty());
}

TEST_F(ExportTest, InfoTextGivesPixelsAndLengthOrNothing) {
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(path(u"wide.png"_s)));
  // Only the start and the closing bracket are fixed, because the part between them depends on how
  // large the encoded PNG turns out.
  EXPECT_TRUE(imageInfoText(path(u"wide.png"_s)).startsWith(u"1920x1080 ("_s)) << imageInfoText(path(u"wide.png"_s)).toStdString();
  EXPECT_TRUE(imageInfoText(path(u"wide.png"_s)).endsWith(u")"_s));
  // Has the suffix of a picture but no picture data. It gives the same empty text as a file that
  // does not exist.
  writeFile(path(u"garbage.png"_s), "not a picture");
  EXPECT_EQ(imageInfoText(path(u"garbage.png"_s)), QString());
  EXPECT_EQ(imageInfoText(path(u"missing.png"_s)), QString());
}

TEST_F(ExportTest, SharedFilesAreOfferedAsFileUris) {
  const QStringList paths{u"/tmp/a b.png"_s, u"/tmp/c.png"_s};
  // In both formats the space becomes %20. The URI list ends every line with CR LF, the last one
  // included; the file manager format begins with the line "copy", separates with LF alone and has
  // no line end after the last file.
  EXPECT_EQ(uriListPayload(paths), QByteArray("file:///tmp/a%20b.png\r\nfile:///tmp/c.png\r\n"));
  EXPECT_EQ(fileManagerCopyPayload(paths), QByteArray("copy\nfile:///tmp/a%20b.png\nfile:///tmp/c.png"));
}

}  // namespace
}  // namespace calvane
