/*
 * Checks which files are collected when files, folders and links are dropped on the gallery. Each
 * test builds a small tree in a temporary folder, passes URLs and the gallery's path to the walk,
 * and compares the collected paths, relative to that folder, and the URLs reported as failed. The
 * order of the results is part of what is checked.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "gallery/ImportWalk.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

class ImportWalkTest : public ::testing::Test {
 protected:
  // Creates the missing parent folders first, so a test can describe a tree by its files alone.
  QString make(const QString& relative) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return path;
  }
  QString folder(const QString& relative) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(path);
    return path;
  }
  // Does not need the path to exist, which lets a test drop a URL that leads nowhere.
  QUrl url(const QString& relative) { return QUrl::fromLocalFile(dir.filePath(relative)); }
  // The collected paths relative to the temporary folder.
  QStringList relative(const DroppedPictures& found) {
    // Paths are shortened without resolving links, so a file found through a link shows up under
    // the link's name.
    QStringList out;
    for (const auto& path : found.paths) out << QDir(dir.path()).relativeFilePath(path);
    return out;
  }
  // Gives the path without creating the folder; in tests that put nothing there, the walk has to
  // cope with a gallery folder that does not exist.
  QString gallery() { return dir.filePath(u"home/Gallery"_s); }

  QTemporaryDir dir;
};

TEST_F(ImportWalkTest, PicturesByNameInAnyCase) {
  struct Case {
    const char* name;
    bool picture;
  };
  // The last extension decides, in any case: a.png.txt is text, and a bare "png" has no extension
  // at all.
  const Case cases[] = {{"a.png", true},   {"a.JPG", true},  {"a.jpeg", true}, {"a.webp", true},
                        {"a.tiff", true},  {"a.HeIc", true}, {"a.bmp", true},  {"a.gif", true},
                        {"a.txt", false},  {"png", false},   {"a.png.txt", false}, {"a.svg", false}};
  for (const auto& c : cases) EXPECT_EQ(isPictureName(QString::fromUtf8(c.name)), c.picture) << c.name;
}

TEST_F(ImportWalkTest, AFolderGivesItsPicturesBelowItSkippingHiddenFilesAndOtherFiles) {
  make(u"drop/b.png"_s);
  make(u"drop/a.jpg"_s);
  make(u"drop/notes.txt"_s);
  make(u"drop/.hidden.png"_s);
  make(u"drop/sub/deeper/c.WEBP"_s);
  // A hidden folder is walked; only a hidden file's own name keeps it out.
  make(u"drop/.cache/d.png"_s);
  make(u"drop/.cache/.e.png"_s);
  const auto found = collectDroppedPictures({url(u"drop"_s)}, gallery());
  // A folder's own files come first, sorted by name although b.png was made before a.jpg, followed
  // by those of its subfolders.
  EXPECT_EQ(relative(found), (QStringList{u"drop/a.jpg"_s, u"drop/b.png"_s, u"drop/.cache/d.png"_s,
                                          u"drop/sub/deeper/c.WEBP"_s}));
  EXPECT_TRUE(found.failedUrls.isEmpty());
}

TEST_F(ImportWalkTest, LinksInsideAFolderAreNotFollowed) {
  make(u"elsewhere/outside.png"_s);
  make(u"drop/own.png"_s);
  folder(u"drop"_s);
  ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere"_s), dir.filePath(u"drop/linked-folder"_s)));
  ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere/outside.png"_s), dir.filePath(u"drop/linked.png"_s)));
  // A loop would never end if links were followed.
  ASSERT_TRUE(QFile::link(dir.filePath(u"drop"_s), dir.filePath(u"drop/loop"_s)));
  // The linked folder, the linked picture and the loop are all passed over, leaving the one real
  // file.
  EXPECT_EQ(relative(collectDroppedPictures({url(u"drop"_s)}, gallery())), QStringList{u"drop/own.png"_s});
}

TEST_F(ImportWalkTest, ADroppedLinkToAFolderIsWalked) {
  make(u"elsewhere/outside.png"_s);
  make(u"elsewhere/sub/deeper.png"_s);
  // A link that is dropped itself is followed, unlike one met during the walk, and the paths keep
  // the link's name instead of the target's.
  ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere"_s), dir.filePath(u"link"_s)));
  // A link inside that leads back up stays a link: the walk ends, and nothing comes twice.
  ASSERT_TRUE(QFile::link(dir.filePath(u"link"_s), dir.filePath(u"elsewhere/sub/up"_s)));
  const auto found = collectDroppedPictures({url(u"link"_s)}, gallery());
  EXPECT_EQ(relative(found), (QStringList{u"link/outside.png"_s, u"link/sub/deeper.png"_s}));
  EXPECT_TRUE(found.failedUrls.isEmpty());
  // A link into the gallery is still the gallery.
  make(u"home/Gallery/already.png"_s);
  ASSERT_TRUE(QFile::link(gallery(), dir.filePath(u"to-gallery"_s)));
  EXPECT_TRUE(collectDroppedPictures({url(u"to-gallery"_s)}, gallery()).paths.isEmpty());
}

TEST_F(ImportWalkTest, TheGalleryFolderIsNeverWalked) {
  make(u"home/Gallery/already.png"_s);
  make(u"home/Pictures/new.png"_s);
  // The gallery is left out when the walk reaches it from a folder above, while its sibling is
  // still searched.
  EXPECT_EQ(relative(collectDroppedPictures({url(u"home"_s)}, gallery())), QStringList{u"home/Pictures/new.png"_s});
  EXPECT_TRUE(collectDroppedPictures({url(u"home/Gallery"_s)}, gallery()).paths.isEmpty());
}

TEST_F(ImportWalkTest, AFileDroppedAloneIsTakenWhenItIsAPictureEvenWhenHidden) {
  make(u".hidden.png"_s);
  make(u"notes.txt"_s);
  // Dropping a hidden file by itself is a direct choice, so its leading dot does not keep it out
  // as it does inside a folder.
  EXPECT_EQ(relative(collectDroppedPictures({url(u".hidden.png"_s)}, gallery())), QStringList{u".hidden.png"_s});
  EXPECT_TRUE(collectDroppedPictures({url(u"notes.txt"_s)}, gallery()).paths.isEmpty());
}

TEST_F(ImportWalkTest, UrisKeepTheirOrderAndOnesThatLeadNowhereAreReported) {
  make(u"one.png"_s);
  make(u"two/three.png"_s);
  const QUrl missing = url(u"gone.png"_s);
  const QUrl remote(u"https://example.invalid/x.png"_s);
  // Two of the five URLs give pictures, in the order dropped and not sorted by name. The missing
  // file and the remote address are reported as failed, and the empty URL appears in neither list.
  const auto found = collectDroppedPictures({url(u"two"_s), missing, url(u"one.png"_s), remote, QUrl()}, gallery());
  EXPECT_EQ(relative(found), (QStringList{u"two/three.png"_s, u"one.png"_s}));
  EXPECT_EQ(found.failedUrls, (QList<QUrl>{missing, remote}));
}

}  // namespace
}  // namespace calvane
