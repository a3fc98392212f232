/*
 * Drives the viewer's controller without any view, over a real navigator and snack bar presenter,
 * and checks that the shown list, the stored gallery and the notices stay in step as pictures are
 * trashed, restored, deleted and paged. open() fills the gallery, swaps the animation time, clock,
 * preloading and confirmation for fakes, and ties the viewer to a dialog route whose closing value
 * lands in `result`. Flows that return a task are run to their end with test::run; those started
 * by a key or a notice button return nothing to await, so the tests turn the event loop until the
 * effect shows. The last two tests call free functions on plain data.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QTest>

#include <gtest/gtest.h>

#include "gallery/GalleryService.h"
#include "ui/viewer/ImageViewerController.h"
#include "ui/controls/GalleryItemsModel.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

// A fixed clock, handed to the viewer as its current time, lets the trash stamp be compared for
// equality and makes day counts exact.
const QDateTime kNow = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());

// item("A") gets id "id-A", file "A.png" and alias "Peer A"; ids() and stored() rely on that id
// prefix. Without `whenDeleted` the picture is not in the trash.
GalleryItem item(const QString& name, std::optional<QDateTime> whenDeleted = std::nullopt) {
  GalleryItem i;
  i.id = QStringLiteral("id-") + name;
  i.fileName = name + QStringLiteral(".png");
  i.timestamp = kNow.addDays(-1);
  i.alias = QStringLiteral("Peer ") + name;
  i.whenDeleted = whenDeleted;
  return i;
}

// Cuts the three characters of "id-", so lists compare as bare names.
QStringList ids(const QList<GalleryItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.id.mid(3);
  return out;
}

class ImageViewerControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { presenter.install(); }

  // The gallery holds `stored`; the viewer opens on `shown` at `index`, as a route of the navigator.
  std::unique_ptr<ImageViewerController> open(const QList<GalleryItem>& shown, int index,
                                              const QList<GalleryItem>& stored = {}) {
    auto& gallery = fixture.container->read(galleryProvider);
    // An empty `stored` means the gallery gets the same pictures as `shown`.
    for (const auto& i : (stored.isEmpty() ? shown : stored)) test::run(gallery.dispatch(UpsertGalleryItemAction(i)));
    ImageViewerData data;
    data.items = shown;
    data.initialIndex = index;
    auto viewer = std::make_unique<ImageViewerController>(*fixture.container, navigator, data);
    auto& seams = viewer->seams();
    seams.pageAnimationMs = 0;
    seams.nowUtc = [] { return kNow; };
    // The path is reduced to its base name, so expectations can list "A" and "C" without the
    // gallery folder.
    seams.preload = [this](const QString& path) { preloaded << QFileInfo(path).completeBaseName(); };
    // Each question adds two entries, title then message. The answer is read when the question
    // comes, so a test can change it between two flows.
    seams.confirm = [this](QString title, QString message) -> QCoro::Task<bool> {
      asked << title << message;
      co_return confirmAnswer;
    };
    // Three outcomes stay distinct: "(open)" while the route lives, "(none)" when it closes
    // without a value, otherwise the value itself.
    result = QStringLiteral("(open)");
    const int id = navigator.open(RouteKind::dialog, QUrl(QStringLiteral("qrc:/viewer.qml")), {},
                                  [this](std::optional<QVariant> r) { result = r ? r->toString() : QStringLiteral("(none)"); });
    // The id exists only once the route is open, so the viewer learns it here, before any flow
    // runs.
    viewer->setRouteId(id);
    return viewer;
  }

  // Gives nullptr when the gallery no longer holds the picture. Tests call it again after each
  // flow instead of keeping the pointer across a change of state.
  const GalleryItem* stored(const QString& name) {
    for (const auto& i : fixture.container->read(galleryProvider).state())
      if (i.id == QStringLiteral("id-") + name) return &i;
    return nullptr;
  }

  // The viewer is a local of each test and so is destroyed before these members, which its seams
  // reach through `this`.
  test::ShellFixture fixture;
  Navigator navigator;
  SnackBarPresenter presenter;
  QStringList preloaded, asked;
  bool confirmAnswer = true;
  QString result;
};

// Taking away the single picture leaves nothing to show, so the viewer closes its route and passes
// the notice text on as the route's value.
TEST_F(ImageViewerControllerTest, ActingOnTheOnlyPictureClosesTheViewerWithTheNotice) {
  struct Case {
    const char* name;
    std::optional<QDateTime> whenDeleted;
    std::function<QCoro::Task<>(ImageViewerController&)> act;
    QString notice;
  };
  const Case cases[] = {
      {"move to trash", std::nullopt, [](ImageViewerController& v) { return v.moveToTrashInViewer(); }, "Moved to Trash"},
      {"restore", kNow.addDays(-2), [](ImageViewerController& v) { return v.restoreInViewer(); }, "Restored"},
      {"delete", kNow.addDays(-2), [](ImageViewerController& v) { return v.deletePermanentlyInViewer(); },
       "Deleted permanently"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The id is the same in each case, so the upsert overwrites what the case before left: the
    // freshly trashed picture comes back as one deleted two days ago.
    auto viewer = open({item(QStringLiteral("A"), c.whenDeleted)}, 0);
    test::run(c.act(*viewer));
    EXPECT_EQ(result, c.notice);
    EXPECT_EQ(navigator.depth(), 0);
    // The opener shows the notice: nothing shows inside the viewer, so there is no Undo.
    EXPECT_FALSE(presenter.hasAction());
  }
  EXPECT_EQ(stored(QStringLiteral("A")), nullptr);  // the last case deleted it
}

// With index 2 gone there is no next picture, so the view falls back to index 1; undo puts C back
// at 2 and returns there.
TEST_F(ImageViewerControllerTest, TrashingTheLastOfSeveralShowsThePreviousAndUndoBringsItBack) {
  auto viewer = open({item("A"), item("B"), item("C")}, 2);
  test::run(viewer->moveToTrashInViewer());
  EXPECT_EQ(ids(viewer->data().items), QStringList({"A", "B"}));
  EXPECT_EQ(viewer->currentIndex(), 1);
  // Trashing only stamps the stored picture with the time; the gallery keeps it.
  EXPECT_EQ(stored("C")->whenDeleted, kNow);
  QTest::qWait(0);  // the notice comes after this frame's work
  EXPECT_EQ(presenter.message(), QStringLiteral("Moved to Trash"));
  EXPECT_EQ(presenter.actionLabel(), QStringLiteral("Undo"));
  EXPECT_EQ(presenter.marginBottom(), 80);

  presenter.triggerAction();  // Undo
  // The button gives no task to await, so the loop turns until the undo's own notice appears, for
  // 5 seconds at most.
  EXPECT_TRUE(QTest::qWaitFor([&] { return presenter.message() == QStringLiteral("Restored"); }, 5000));
  EXPECT_EQ(ids(viewer->data().items), QStringList({"A", "B", "C"}));
  EXPECT_EQ(viewer->currentIndex(), 2);
  EXPECT_EQ(viewer->model().count(), 3);
  EXPECT_EQ(stored("C")->whenDeleted, std::nullopt);
  EXPECT_EQ(presenter.message(), QStringLiteral("Restored"));

  // The Undo memory is used up: a second undo changes nothing.
  test::run(viewer->undoFlow());
  EXPECT_EQ(ids(viewer->data().items), QStringList({"A", "B", "C"}));
}

// C slides into the freed index 1, so the index stays the same and only the title shows the
// change. Undo puts B back at 1 and pushes C to 2.
TEST_F(ImageViewerControllerTest, TrashingAMiddlePictureShowsTheNextOnTheSamePage) {
  auto viewer = open({item("A"), item("B"), item("C")}, 1);
  viewer->seams().pageAnimationMs = 20;  // the flow waits for the page animation as the view runs it
  test::run(viewer->moveToTrashInViewer());
  EXPECT_EQ(ids(viewer->data().items), QStringList({"A", "C"}));
  EXPECT_EQ(viewer->currentIndex(), 1);
  EXPECT_EQ(viewer->title(), QStringLiteral("Peer C"));
  test::run(viewer->undoFlow());
  EXPECT_EQ(ids(viewer->data().items), QStringList({"A", "B", "C"}));
  EXPECT_EQ(viewer->currentIndex(), 1);
  EXPECT_EQ(viewer->title(), QStringLiteral("Peer B"));
}

TEST_F(ImageViewerControllerTest, DeletePermanentlyAsksFirstAndRemovesTheFile) {
  auto a = item("A", kNow.addDays(-3));
  auto b = item("B", kNow.addDays(-3));
  auto viewer = open({a, b}, 0);
  // The gallery holds only the record, so an empty file is created at its path to make the removal
  // on disk visible.
  const QString path = fixture.container->read(galleryProvider).itemPath(a);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  // A refusal leaves the record in place, and the same viewer can ask again afterwards.
  confirmAnswer = false;
  test::run(viewer->deletePermanentlyInViewer());
  EXPECT_EQ(asked, QStringList({"Delete permanently?", "File: A.png"}));
  EXPECT_NE(stored("A"), nullptr);

  confirmAnswer = true;
  test::run(viewer->deletePermanentlyInViewer());
  EXPECT_EQ(stored("A"), nullptr);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(ids(viewer->data().items), QStringList({"B"}));
  EXPECT_EQ(presenter.message(), QStringLiteral("Deleted permanently"));
  EXPECT_FALSE(presenter.hasAction());
  // The Delete key in the Trash also asks.
  confirmAnswer = false;
  // Both earlier questions are still recorded; without clearing them the wait below would succeed
  // at once.
  asked.clear();
  viewer->deleteKey();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
  EXPECT_EQ(asked.value(0), QStringLiteral("Delete permanently?"));
}

TEST_F(ImageViewerControllerTest, PagingLoadsTheNeighboursAheadAndStopsAtTheEnds) {
  auto viewer = open({item("A"), item("B"), item("C"), item("D")}, 1);
  // Opening at index 1 loads both neighbours, 0 and 2.
  viewer->onShown();
  EXPECT_EQ(preloaded, QStringList({"A", "C"}));
  preloaded.clear();
  viewer->onPageChanged(2);  // forward: only the one beyond
  EXPECT_EQ(preloaded, QStringList({"D"}));
  preloaded.clear();
  viewer->onPageChanged(1);  // back: only the one before
  EXPECT_EQ(preloaded, QStringList({"A"}));
  preloaded.clear();
  // Going from 1 to 3 is more than one step, so both sides are due; index 4 does not exist, which
  // leaves C.
  viewer->onPageChanged(3);  // a jump: both sides
  EXPECT_EQ(preloaded, QStringList({"C"}));

  EXPECT_TRUE(viewer->canPrevious());
  EXPECT_FALSE(viewer->canNext());
  viewer->previous();
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->currentIndex() == 2; }, 5000));

  viewer->onScaleChanged(2.5);
  EXPECT_TRUE(viewer->zoomedIn());
  viewer->onScaleChanged(1.0);
  EXPECT_FALSE(viewer->zoomedIn());
}

// The result is 30 minus the whole days passed, with no floor at zero: one millisecond short of a
// day still gives 30, a full day 29, and 45 days and 5 ms give 30 - 45 = -15. A picture not in the
// trash gives 30.
TEST(ImageViewerData, DaysLeftCountWholeDaysAndMayGoBelowZero) {
  struct Case {
    std::optional<qint64> deletedMsAgo;
    int expected;
  };
  const qint64 day = 86'400'000;
  const Case cases[] = {{std::nullopt, 30}, {0, 30},  {day - 1, 30}, {day, 29},
                        {30 * day, 0},      {45 * day + 5, -15}};
  for (const auto& c : cases) {
    auto i = item("A");
    if (c.deletedMsAgo) i.whenDeleted = kNow.addMSecs(-*c.deletedMsAgo);
    // In the failure text -1 stands for the case without a deletion time.
    EXPECT_EQ(daysLeftInTrash(i, kNow), c.expected) << (c.deletedMsAgo ? *c.deletedMsAgo : -1);
  }
}

// -2 is the answer when no trashing is remembered, and the list stays untouched.
TEST(ImageViewerData, UndoWithoutMemoryGivesMinusTwo) {
  test::ShellFixture fixture;
  auto data = std::make_shared<ImageViewerData>();
  data->items = {item("A")};
  EXPECT_EQ(test::run(undoMoveToTrash(fixture.container->readShared(galleryProvider), data)), -2);
  EXPECT_EQ(data->items.size(), 1);
}

}  // namespace
}  // namespace calvane
