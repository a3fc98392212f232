/*
 * Runs copy, share, save, edit and file info over real image files, while the clipboard, share,
 * save dialog, opener and editor are fakes that record calls and give preset answers. picture()
 * writes a file and stores its record, and open() builds a viewer on such records with a route of
 * its own. A test then sets an answer, runs an action and checks the recorded calls, the notice,
 * the stored record or the bytes on disk. In an edit only the user's choice is faked: turning,
 * cropping and encoding really happen.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

#include "gallery/GalleryService.h"
#include "security/FavoritesNotifier.h"
#include "ui/controls/GalleryItemsModel.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/viewer/FileInfoController.h"
#include "ui/viewer/ImageViewerController.h"
#include "ui/viewer/PictureActions.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// The viewer over pictures written into the fixture's gallery folder, with every system seam faked.
class PictureActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter.install();
    // Saving an image does not create missing folders, so the gallery's folder must exist before
    // picture() is used.
    QDir().mkpath(gallery().galleryDirectory());
  }

  GalleryService& gallery() { return fixture.container->read(galleryProvider); }
  QString pathOf(const QString& name) { return QDir(gallery().galleryDirectory()).filePath(name); }

  // One red pixel in the top left corner of a green picture shows where that corner ends up after
  // an edit. A null `format` lets Qt choose the encoder from the file name's suffix.
  GalleryItem picture(const QString& name, QSize size = QSize(64, 32), const char* format = nullptr) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    image.setPixelColor(0, 0, Qt::red);
    // EXPECT, since a gtest ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(image.save(pathOf(name), format));
    GalleryItem item = GalleryItem::create(name, QDateTime::currentDateTimeUtc(), u"fp"_s, u"Peer"_s);
    test::run(gallery().dispatch(UpsertGalleryItemAction(item)));
    return item;
  }

  // Two sets of seams are replaced: the viewer's own for paging and preloading, and the one its
  // picture actions use.
  std::unique_ptr<ImageViewerController> open(const QList<GalleryItem>& items, int index = 0) {
    ImageViewerData data;
    data.items = items;
    data.initialIndex = index;
    auto viewer = std::make_unique<ImageViewerController>(*fixture.container, navigator, data);
    viewer->seams().pageAnimationMs = 0;
    viewer->seams().preload = [](const QString&) {};
    auto& seams = viewer->actionSeams();
    // The fakes read their answers when called, so one viewer can meet success first and failure
    // next.
    seams.exports.copyImage = [this](QString path) -> QCoro::Task<bool> {
      copied << path;
      co_return copyAnswer;
    };
    seams.exports.shareFiles = [this](const QStringList& paths) { shared << paths; return true; };
    seams.exports.chooseSavePath = [this](QString suggested) -> QCoro::Task<std::optional<QString>> {
      suggestions << suggested;
      co_return std::optional<QString>(saveAnswer);
    };
    seams.openFile = [this](const QString& path) { opened << path; return true; };
    seams.preload = [](const QString&) {};
    // An empty optional means the user cancelled; a value, even a default one, means the edit was
    // confirmed.
    seams.editor = [this](GalleryItem, QString, QString) -> QCoro::Task<std::optional<ImageEditOperations>> {
      ++editorOpenings;
      co_return std::optional<ImageEditOperations>(editAnswer);
    };
    const int id = navigator.open(RouteKind::dialog, QUrl(u"qrc:/viewer.qml"_s));
    // Notices depend on this route: once it is popped, the actions show none.
    viewer->setRouteId(id);
    return viewer;
  }

  const GalleryItem* stored(const QString& id) {
    for (const auto& i : gallery().state())
      if (i.id == id) return &i;
    return nullptr;
  }

  // edit() returns nothing to await, so the loop turns until editing is possible again, the sign
  // that the editor and any save have ended. The ASSERT returns only from this helper, not from
  // the calling test.
  void waitForEdit(ImageViewerController& viewer) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.canEdit(); }, 10000));
  }

  test::ShellFixture fixture;
  Navigator navigator;
  SnackBarPresenter presenter;
  QStringList copied, suggestions, opened;
  QList<QStringList> shared;
  bool copyAnswer = true;
  // Left empty, this and `editAnswer` act as a cancelled dialog, which is the default for each
  // test.
  std::optional<QString> saveAnswer;
  std::optional<ImageEditOperations> editAnswer;
  int editorOpenings = 0;
};

TEST_F(PictureActionsTest, CopyAndShareReportOnTheViewersNoticeArea) {
  const auto item = picture(u"a.png"_s);
  auto viewer = open({item});
  struct Case { const char* name; bool answer; const char* notice; const char* background; };
  const Case cases[] = {
      {"copied", true, "Copied to clipboard", "default"},
      {"refused", false, "Failed to copy", "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    copyAnswer = c.answer;
    test::run(viewer->actions().copyImageToClipboard(0));
    EXPECT_EQ(presenter.message(), QString::fromUtf8(c.notice));
    EXPECT_EQ(presenter.backgroundRole(), QString::fromUtf8(c.background));
    EXPECT_EQ(presenter.marginBottom(), 80);
  }
  // Both runs reached the clipboard with the same path, so the failure notice comes from the
  // refused answer.
  EXPECT_EQ(copied, QStringList({pathOf(u"a.png"_s), pathOf(u"a.png"_s)}));

  // The last notice reported the failed copy; with it dismissed, the success text expected below
  // must come from the share.
  presenter.dismiss(presenter.serial());
  test::run(viewer->actions().shareImage(0));
  EXPECT_EQ(shared, QList<QStringList>{{pathOf(u"a.png"_s)}});
  EXPECT_EQ(presenter.message(), u"Copied to clipboard"_s);
}

TEST_F(PictureActionsTest, SaveAsCancelledSavedOrRefused) {
  const auto item = picture(u"a.png"_s);
  auto viewer = open({item});
  // Comparing serials shows that no new notice came, which comparing texts could miss if the same
  // text were shown twice.
  const int before = presenter.serial();
  test::run(viewer->actions().saveImageAs(0));  // cancelled
  EXPECT_EQ(suggestions, QStringList{u"a.png"_s});
  EXPECT_EQ(presenter.serial(), before);

  saveAnswer = fixture.dir.filePath(u"copy.png"_s);
  test::run(viewer->actions().saveImageAs(0));
  EXPECT_EQ(presenter.message(), u"Image saved"_s);
  EXPECT_EQ(presenter.actionLabel(), u"Open"_s);
  // The saved picture must match byte for byte: it is a copy of the file, not a new encoding.
  QFile a(pathOf(u"a.png"_s)), b(*saveAnswer);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  // The notice's button hands the saved path, not the gallery's, to the opener.
  presenter.triggerAction();
  EXPECT_EQ(opened, QStringList{*saveAnswer});

  // Saving onto the source is refused with an error notice, and without a saved file there is no
  // Open button.
  saveAnswer = pathOf(u"a.png"_s);  // the picture's own file
  test::run(viewer->actions().saveImageAs(0));
  EXPECT_EQ(presenter.backgroundRole(), u"error"_s);
  EXPECT_FALSE(presenter.hasAction());
}

// The controller still lives and its actions can still run; only its route is gone, and that alone
// must silence the notices.
TEST_F(PictureActionsTest, NoNoticeOnceTheViewerIsGone) {
  const auto item = picture(u"a.png"_s);
  auto viewer = open({item});
  navigator.popRoute(viewer->routeId());
  const int before = presenter.serial();
  test::run(viewer->actions().copyImageToClipboard(0));
  test::run(viewer->actions().shareImage(0));
  EXPECT_EQ(presenter.serial(), before);
}

TEST_F(PictureActionsTest, EditTurnsAndCropsThePngAndRaisesItsVersion) {
  const auto item = picture(u"shot.png"_s, QSize(200, 100));
  auto viewer = open({item});
  // The crop is given in fractions of the turned picture: 200x100 becomes 100x200 after one
  // quarter turn, and the upper half of that is 100x100.
  editAnswer = ImageEditOperations{1, false, false, QRectF(0, 0, 1, 0.5)};
  viewer->edit();
  // One save at a time: a second Edit while it runs opens nothing.
  viewer->edit();
  waitForEdit(*viewer);
  EXPECT_EQ(editorOpenings, 1);
  // -1 means that no picture is being edited.
  EXPECT_EQ(viewer->editingIndex(), -1);
  ASSERT_NE(stored(item.id), nullptr);
  // A PNG keeps its name, so the raised version is what marks the new content, both in the gallery
  // and in the viewer's own list.
  EXPECT_EQ(stored(item.id)->version, 1);
  EXPECT_EQ(stored(item.id)->fileName, u"shot.png"_s);
  EXPECT_EQ(viewer->data().items.at(0).version, 1);
  // Loaded again from disk, so the check covers what was written and not a picture held in memory.
  const QImage result(pathOf(u"shot.png"_s));
  EXPECT_EQ(result.size(), QSize(100, 100));
  // The red corner pixel (top-left) is top-right after a clockwise turn, inside the kept top half.
  EXPECT_EQ(result.pixelColor(99, 0), QColor(Qt::red));
  EXPECT_TRUE(viewer->model().count() == 1);
}

// The record keeps its id while the file name changes suffix, so the picture is found by id
// afterwards. Writing the WebP source needs Qt's WebP image plugin.
TEST_F(PictureActionsTest, EditOfAWebpWritesAJpgAndRemovesTheOldFile) {
  const auto item = picture(u"photo.webp"_s, QSize(80, 60), "webp");
  auto viewer = open({item});
  // Default operations change nothing in the picture, yet they count as confirmed, so the file is
  // still written anew and the size stays 80x60.
  editAnswer = ImageEditOperations{};
  viewer->edit();
  waitForEdit(*viewer);
  ASSERT_NE(stored(item.id), nullptr);
  EXPECT_EQ(stored(item.id)->fileName, u"photo.jpg"_s);
  EXPECT_EQ(stored(item.id)->version, 1);
  EXPECT_FALSE(QFileInfo::exists(pathOf(u"photo.webp"_s)));
  // Name and data must agree: the .jpg has to hold JPEG data, not the old bytes under a new name.
  QImageReader reader(pathOf(u"photo.jpg"_s));
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  EXPECT_EQ(reader.size(), QSize(80, 60));
}

TEST_F(PictureActionsTest, CancellingTheEditorChangesNothing) {
  const auto item = picture(u"shot.png"_s);
  auto viewer = open({item});
  const int before = presenter.serial();
  viewer->edit();
  waitForEdit(*viewer);
  // The whole record is compared, so a raised version or a changed name would fail here too.
  EXPECT_EQ(*stored(item.id), item);
  EXPECT_EQ(presenter.serial(), before);
}

TEST_F(PictureActionsTest, FileInfoFollowsTheFavouritesName) {
  const auto item = picture(u"a.png"_s, QSize(1920, 1080));
  FileInfoController info;
  // Here the item comes before attach(), and further down after it; both orders must work.
  info.setItem(item);
  info.attach(*fixture.container);
  // The size text is filled in later than the call, so it is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !info.sizeText().isEmpty(); }, 5000));
  EXPECT_TRUE(info.sizeText().startsWith(u"1920x1080 "_s)) << info.sizeText().toStdString();
  EXPECT_EQ(info.fileName(), u"a.png"_s);
  EXPECT_FALSE(info.dateText().isEmpty());
  EXPECT_EQ(info.senderText(), u"Peer"_s);  // never stored as a favourite

  FavoriteDevice favourite;
  favourite.id = u"f1"_s;
  // The sender is matched by fingerprint, the "fp" that picture() stores; the favourite's id "f1"
  // appears nowhere in the picture.
  favourite.fingerprint = u"fp"_s;
  favourite.alias = u"Office PC"_s;
  favourite.deviceType = DeviceType::mac;
  auto& favourites = fixture.container->read(favoritesProvider);
  test::run(favourites.dispatch(AddOrReplaceFavoriteAction(favourite)));
  // The same controller follows the new favourite without being attached or given its item again.
  EXPECT_EQ(info.senderText(), u"Office PC"_s);
  EXPECT_EQ(info.senderIcon(), deviceTypeIcon(DeviceType::mac).unicode());
  // A name edited by the user wins over the device's own alias.
  favourite.editedAlias = u"Renamed"_s;
  test::run(favourites.dispatch(AddOrReplaceFavoriteAction(favourite)));
  EXPECT_EQ(info.senderText(), u"Renamed"_s);

  // A picture of this computer, and one whose file is gone.
  FileInfoController own;
  own.attach(*fixture.container);
  // Created without fingerprint and alias, the picture counts as this computer's own, and no file
  // is written for it.
  own.setItem(GalleryItem::create(u"missing.png"_s, QDateTime::currentDateTimeUtc()));
  // The size text is expected to stay empty, so there is no change to wait for; the pause gives a
  // late result time to show up.
  QTest::qWait(50);
  EXPECT_EQ(own.sizeText(), QString());
  EXPECT_EQ(own.senderText(), u"This Device"_s);
}

}  // namespace
}  // namespace calvane
