/*
 * Drops real files from a temporary directory on the gallery import and checks what was copied,
 * which notice came up and whether the gallery was opened. The import first collects the pictures
 * from the dropped URLs, asks when there are very many, copies them and then reports through the
 * seams. The seams read the fixture's flags when called, so a test sets shown and confirmAnswer,
 * or replaces a seam, before it drops.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "gallery/GalleryService.h"
#include "ui/gallery/GalleryDropImport.h"
#include "ui/shell/HomeTab.h"
#include "ui/shell/Navigator.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// A drop on the home page, with seams that record what the import asked for.
class GalleryDropImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(gallery().galleryDirectory());
    seams.shown = [this] { return shown; };
    // The parameters are taken by value, so the coroutine's frame owns them even if the caller's
    // lists go away.
    seams.collect = [](QList<QUrl> urls, QString folder) -> QCoro::Task<DroppedPictures> {
      co_return collectDroppedPictures(urls, folder);
    };
    // A coroutine lambda reaches its captures through the closure object, so the closure must live
    // until the task has finished.
    seams.confirmMany = [this](int count) -> QCoro::Task<bool> {
      asked << count;
      co_return confirmAnswer;
    };
    seams.showInfo = [this](const QString& text) { infos << text; };
    seams.showError = [this](const QString& text) { errors << text; };
    seams.showGallery = [this] { ++galleryShown; };
  }

  GalleryService& gallery() { return fixture.container->read(galleryProvider); }
  // Creates the file with its parent folders and returns its URL. The content is no real image,
  // which suffices because pictures are picked by name. EXPECT is used since ASSERT would return
  // without a value, which a function returning QUrl cannot do.
  QUrl file(const QString& relative) {
    const QString path = source.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picture");
    return QUrl::fromLocalFile(path);
  }
  void drop(const QList<QUrl>& urls) {
    test::run(addDroppedFilesToGallery(fixture.container->readShared(galleryProvider), seams, urls));
  }

  test::ShellFixture fixture;
  QTemporaryDir source;
  DropImportSeams seams;
  bool shown = true;
  bool confirmAnswer = true;
  QList<int> asked;
  QStringList infos, errors;
  int galleryShown = 0;
};

// Subfolders are searched and the suffix is matched without regard to case, while hidden files and
// other types are left out, so two of the four files count.
TEST_F(GalleryDropImportTest, AFolderAddsItsPicturesWithTheCountedNoticeAndShowsTheGallery) {
  file(u"folder/a.png"_s);
  file(u"folder/sub/b.JPG"_s);
  file(u"folder/.hidden.png"_s);
  file(u"folder/readme.txt"_s);
  drop({QUrl::fromLocalFile(source.filePath(u"folder"_s))});
  EXPECT_EQ(gallery().state().size(), 2);
  EXPECT_EQ(infos, QStringList{u"2 images added to Gallery"_s});
  EXPECT_EQ(galleryShown, 1);
  EXPECT_TRUE(errors.isEmpty());
}

// A hidden file is taken when it is dropped itself, unlike one found inside a dropped folder.
TEST_F(GalleryDropImportTest, OnePictureHasItsOwnNotice) {
  drop({file(u".lone.png"_s)});
  EXPECT_EQ(infos, QStringList{u"Image added to Gallery"_s});
}

TEST_F(GalleryDropImportTest, NoPictureMeansFailure) {
  struct Case {
    const char* name;
    QList<QUrl> urls;
  };
  // The folder in the third row holds notes.txt from the first, so a folder counts as a failure
  // when nothing in it is a picture.
  const Case cases[] = {{"a text file alone", {file(u"notes.txt"_s)}},
                        {"a file that has gone", {QUrl::fromLocalFile(source.filePath(u"gone.png"_s))}},
                        {"an empty folder", {QUrl::fromLocalFile(source.path())}}};
  for (const auto& c : cases) {
    errors.clear();
    drop(c.urls);
    EXPECT_EQ(errors, QStringList{u"Failed to add images to Gallery"_s}) << c.name;
  }
  EXPECT_TRUE(gallery().state().isEmpty());
  EXPECT_EQ(galleryShown, 0);
}

TEST_F(GalleryDropImportTest, TheNoticeCountsOnlyThePicturesThatArrived) {
  const QUrl good = file(u"good.png"_s);
  // Named like a picture but no regular file: the gallery cannot copy it.
  const QString pipe = source.filePath(u"pipe.png"_s);
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  drop({good, QUrl::fromLocalFile(pipe)});
  // Two files pass the check by name but one is copied, so the notice is the singular one.
  EXPECT_EQ(infos, QStringList{u"Image added to Gallery"_s});
}

TEST_F(GalleryDropImportTest, ADropOverTheViewerOrADialogImportsAndClosesThemForTheGallery) {
  // The navigator as the window has it: the home page under the viewer, a dialog over both, and a
  // pairing request's page, which an import never closes.
  Navigator& navigator = Navigator::instance();
  const QUrl viewer(u"qrc:/qt/qml/Calvane/ImageViewer.qml"_s);
  const QUrl dialog(u"qrc:/qt/qml/Calvane/ConfirmDialog.qml"_s);
  const QUrl pairing(u"qrc:/qt/qml/Calvane/PairingRequestPage.qml"_s);
  const int pairingRoute = navigator.open(RouteKind::page, pairing, {});
  // Without this mark, going back to the home page for the gallery would close the pairing page
  // too.
  navigator.setKeptOnPopToFirst(pairingRoute, true);
  navigator.open(RouteKind::page, viewer, {});
  navigator.open(RouteKind::dialog, dialog, {});
  DropImportSeams real = defaultDropImportSeams(*fixture.container, navigator);
  // Counts the call and then runs the real navigation. It refers to the local real, so the drop
  // has to finish within this test.
  seams.showGallery = [&] {
    ++galleryShown;
    real.showGallery();
  };
  drop({file(u"a.png"_s), file(u"b.png"_s)});
  EXPECT_EQ(gallery().state().size(), 2);
  EXPECT_EQ(infos, QStringList{u"2 images added to Gallery"_s});
  EXPECT_EQ(galleryShown, 1);
  EXPECT_EQ(navigator.topRoute(), pairingRoute);
  EXPECT_EQ(fixture.container->read(homeTabProvider).state(), HomeTab::gallery);
  // The navigator is shared by the whole process, so the page kept open has to be removed for
  // later tests.
  navigator.popRoute(pairingRoute);
}

// The page goes away while the pictures are being collected, so the import has to look at shown
// again afterwards, before it copies anything.
TEST_F(GalleryDropImportTest, NothingIsShownOnceTheHomePageHasGone) {
  const QUrl picture = file(u"a.png"_s);
  seams.collect = [this](QList<QUrl> urls, QString folder) -> QCoro::Task<DroppedPictures> {
    shown = false;
    co_return collectDroppedPictures(urls, folder);
  };
  drop({picture});
  EXPECT_TRUE(gallery().state().isEmpty());
  EXPECT_TRUE(infos.isEmpty());
  EXPECT_EQ(galleryShown, 0);
}

TEST_F(GalleryDropImportTest, VeryManyFilesAskFirst) {
  QList<QUrl> urls;
  // The bound is inclusive, which makes one file more than the threshold.
  for (int i = 0; i <= kDropConfirmThreshold; ++i) urls << file(u"many/%1.png"_s.arg(i));
  confirmAnswer = false;
  drop(urls);
  EXPECT_EQ(asked, QList<int>{kDropConfirmThreshold + 1});
  EXPECT_TRUE(gallery().state().isEmpty());
  EXPECT_TRUE(infos.isEmpty());
  confirmAnswer = true;
  // One URL this time: the pictures found inside the folder count, not the dropped items.
  drop({QUrl::fromLocalFile(source.filePath(u"many"_s))});
  EXPECT_EQ(gallery().state().size(), kDropConfirmThreshold + 1);
  EXPECT_EQ(infos, QStringList{u"%1 images added to Gallery"_s.arg(kDropConfirmThreshold + 1)});
  // Exactly the threshold does not ask.
  asked.clear();
  urls.removeLast();
  drop(urls);
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
}  // namespace calvane
