/*
 * Drives a GalleryPageController over a real gallery service and checks it from three sides: the
 * page's own lists, the stored gallery state, and what the seams recorded. Setup upserts six
 * pictures, each with an empty file on disk, and only then builds the page, because a page takes
 * up the remembered filter when it is built. The tests act through taps, long presses, filter
 * choices and flows. Flows and gallery dispatches are coroutines, so test::run finishes them
 * before anything is checked, and effects that settle later are polled for.
 */
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "gallery/GalleryService.h"
#include "security/FavoritesNotifier.h"
#include "ui/controls/GalleryItemsModel.h"
#include "ui/gallery/GalleryPageController.h"
#include "ui/shell/HomeTab.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// Near the real time: the trash chip purges by the gallery's own clock.
const QDateTime kNow = QDateTime::currentDateTimeUtc().addSecs(-60);

// No fingerprint stands for a picture from this computer, and it then has no alias either. The
// timestamps are all equal, so the orders the tests expect come from insertion and, in the trash,
// from whenDeleted.
GalleryItem picture(const QString& id, std::optional<QString> fingerprint,
                    std::optional<QDateTime> whenDeleted = std::nullopt) {
  GalleryItem item;
  item.id = id;
  item.fileName = id + u".png"_s;
  item.timestamp = kNow;
  item.fingerprint = fingerprint;
  item.alias = fingerprint ? std::optional<QString>(u"Peer "_s + *fingerprint) : std::nullopt;
  item.whenDeleted = std::move(whenDeleted);
  return item;
}

QStringList ids(const QList<GalleryItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.id;
  return out;
}

// A page over a gallery of two senders and this computer, with seams that record what it asked for.
class GalleryPageControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This memory outlives a page and so would carry one test's filter into the next. It has to be
    // cleared before the page is built below.
    galleryFilterMemory() = {};
    auto& gallery = fixture.container->read(galleryProvider);
    // Opening a file for writing creates the file but not its folder, so the folder must be there
    // before the loop.
    QDir().mkpath(gallery.galleryDirectory());
    // Oldest first: each upsert puts its item in front.
    for (const auto& item : {picture(u"own"_s, std::nullopt), picture(u"b1"_s, u"b"_s),
                             picture(u"old-trash"_s, u"a"_s, kNow.addDays(-3)), picture(u"a1"_s, u"a"_s),
                             picture(u"new-trash"_s, u"b"_s, kNow.addDays(-1)), picture(u"a2"_s, u"a"_s)}) {
      // Each upsert runs to its end before the next one starts, which fixes the order: own goes in
      // first and ends last, a2 goes in last and ends at row 0.
      test::run(gallery.dispatch(UpsertGalleryItemAction(item)));
      QFile file(gallery.itemPath(item));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    GalleryPageSeams seams;
    seams.shown = [this] { return shown; };
    seams.confirm = [this](QString title, QString message) -> QCoro::Task<bool> {
      // A question adds two entries, title then message, so asked.value(1) is the message of the
      // first question since the last clear.
      asked << title << message;
      co_return confirmAnswer;
    };
    seams.showInfo = [this](const QString& text) { infos << text; };
    seams.showError = [this](const QString& text) { errors << text; };
    seams.openViewer = [this](QList<GalleryItem> items, int index) {
      viewerItems = ids(items);
      viewerIndex = index;
    };
    seams.share = [this](QStringList paths, QRect) -> QCoro::Task<ShareOutcome> {
      // Names are recorded before the throw, so a failed share still shows what was offered.
      // Without its suffix "b1.png" gives "b1", which is the id, since picture() names files after
      // ids.
      for (const auto& p : paths) shared << QFileInfo(p).completeBaseName();
      if (shareError) throw std::runtime_error("No share target");
      co_return shareOutcome;
    };
    // With a fixed clock the tests can compare a deletion time with kNow exactly.
    seams.now = [] { return kNow; };
    page = std::make_unique<GalleryPageController>(*fixture.container, seams);
  }

  GalleryService& gallery() { return fixture.container->read(galleryProvider); }
  // Rows count within the filter now shown, and -1 means the picture is not visible there. Look a
  // row up again after any change of filter or gallery.
  int row(const QString& id) const {
    const auto visible = page->visibleItems();
    for (int i = 0; i < visible.size(); ++i)
      if (visible[i].id == id) return i;
    return -1;
  }
  // Points into the gallery's list, or is null when the id is not stored. Fetch it again after a
  // dispatch instead of keeping it.
  const GalleryItem* stored(const QString& id) {
    for (const auto& i : gallery().state())
      if (i.id == id) return &i;
    return nullptr;
  }

  test::ShellFixture fixture;
  // Declared after the fixture so that it is destroyed first, while the container it was built on
  // still exists.
  std::unique_ptr<GalleryPageController> page;
  bool shown = true;
  bool confirmAnswer = true;
  bool shareError = false;
  ShareOutcome shareOutcome = ShareOutcome::shared;
  QStringList asked, infos, errors, shared, viewerItems;
  int viewerIndex = -1;
};

// A picture put in front of the gallery reaches the grid as one inserted row where it belongs to the
// filter shown, and the page then shows what a page built anew on the same gallery shows.
TEST_F(GalleryPageControllerTest, ANewPictureIsInsertedAndTheViewAgreesWithAFreshBuild) {
  // The cases run on one gallery and build on each other: a picture added by one case is still
  // there in the next.
  const struct {
    const char* name;
    const char* filter;  // chosen before the picture arrives: "all", "trash" or a sender's fingerprint
    GalleryItem item;
    int insertedRows;  // -1: any change will do, as long as the view agrees
  } cases[] = {
      {"to all, from a known sender", "all", picture(u"n1"_s, u"b"_s), 1},
      {"to all, from this computer", "all", picture(u"n2"_s, std::nullopt), 1},
      {"to all, from a new sender", "all", picture(u"n3"_s, u"c"_s), 1},
      {"to its sender's filter", "a", picture(u"n4"_s, u"a"_s), 1},
      {"to another sender's filter", "a", picture(u"n5"_s, u"b"_s), 0},
      {"to the trash", "trash", picture(u"n6"_s, u"a"_s), 0},
      {"already in the trash", "trash", picture(u"n7"_s, u"b"_s, kNow), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString filter = QString::fromUtf8(c.filter);
    // -1 is all and -2 is the trash; a fingerprint starts at -2 and is replaced by its index in
    // the loop. The index is looked up each time because senders are listed as first found: "a"
    // starts at 0, but once n1 from b and n3 from c are in front it is at 2.
    int chosen = filter == u"all"_s ? -1 : -2;
    for (int i = 0; i < page->senderList().size(); ++i)
      if (page->senderList()[i].fingerprint == filter) chosen = i;
    page->chooseFilter(chosen);
    int inserted = 0, resets = 0, removed = 0;
    // Ends with each pass and takes the connections with it. Without it, the lambdas of earlier
    // passes would write to counters that no longer exist.
    QObject context;
    auto& rows = page->rows();
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, &context,
                     [&](const QModelIndex&, int first, int last) {
                       EXPECT_EQ(first, 0);
                       // Both ends of the range are inclusive, so first 0 and last 0 count as one
                       // row.
                       inserted += last - first + 1;
                     });
    QObject::connect(&rows, &QAbstractItemModel::modelReset, &context, [&] { ++resets; });
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, &context, [&] { ++removed; });

    test::run(gallery().dispatch(UpsertGalleryItemAction(c.item)));

    // A model reset would also give the right view, so the absence of resets and removals is what
    // proves the insertion was incremental. The picture already in the trash is exempt because the
    // trash is ordered by deletion time.
    if (c.insertedRows >= 0) {
      EXPECT_EQ(inserted, c.insertedRows);
      EXPECT_EQ(resets + removed, 0);
    }
    // Built on the same filter memory, so it resolves the same choice from scratch and serves as
    // the reference for the page that was updated step by step.
    GalleryPageController fresh(*fixture.container, page->seams());
    EXPECT_EQ(ids(page->visibleItems()), ids(fresh.visibleItems()));
    EXPECT_EQ(page->senderList(), fresh.senderList());
    EXPECT_EQ(page->filter(), fresh.filter());
    EXPECT_EQ(page->rows().count(), page->visibleCount());
    if (c.insertedRows > 0) {
      EXPECT_EQ(page->rows().get(0).value(u"itemId"_s).toString(), c.item.id);
    }
  }
}

TEST_F(GalleryPageControllerTest, ShowsAllOutsideTheTrashAndFiltersBySender) {
  EXPECT_EQ(page->filter(), -1);
  EXPECT_EQ(ids(page->visibleItems()), (QStringList{u"a2"_s, u"a1"_s, u"b1"_s, u"own"_s}));
  // Sender a, sender b and this computer, in that order; the two trashed pictures add no entry of
  // their own.
  ASSERT_EQ(page->senderList().size(), 3);
  EXPECT_TRUE(page->showAllChip());
  page->chooseFilter(1);  // b
  EXPECT_EQ(ids(page->visibleItems()), QStringList{u"b1"_s});
  EXPECT_EQ(page->rows().count(), 1);
  // Remembered for the next page.
  GalleryPageController next(*fixture.container, page->seams());
  EXPECT_EQ(next.filter(), 1);
  // The trash goes by deletion time, not by gallery order: new-trash was deleted one day ago and
  // old-trash three.
  page->chooseFilter(-2);
  EXPECT_EQ(ids(page->visibleItems()), (QStringList{u"new-trash"_s, u"old-trash"_s}));
}

TEST_F(GalleryPageControllerTest, TheTrashChipPurgesExpiredPictures) {
  test::run(gallery().dispatch(UpsertGalleryItemAction(picture(u"expired"_s, u"a"_s, QDateTime::currentDateTimeUtc().addDays(-31)))));
  page->chooseFilter(-2);
  // Choosing the chip only starts the purge, so the result is polled for. A picture deleted 31
  // days ago goes, while those deleted one and three days ago stay.
  QTRY_VERIFY(stored(u"expired"_s) == nullptr);
  EXPECT_FALSE(page->visibleItems().isEmpty());
  EXPECT_EQ(row(u"expired"_s), -1);
}

TEST_F(GalleryPageControllerTest, TapOpensTheViewerOnTheVisibleItemsOrTogglesInSelectionMode) {
  page->tapCell(2);
  EXPECT_EQ(viewerItems, (QStringList{u"a2"_s, u"a1"_s, u"b1"_s, u"own"_s}));
  EXPECT_EQ(viewerIndex, 2);

  page->longPressCell(1);
  EXPECT_TRUE(page->selecting());
  EXPECT_EQ(page->selection(), QStringList{u"a1"_s});
  page->longPressCell(1);  // a long press never removes
  EXPECT_EQ(page->selection(), QStringList{u"a1"_s});
  // The selection keeps the order of choosing, not of rows: a1 from row 1 comes before a2 from row
  // 0.
  page->tapCell(0);
  EXPECT_EQ(page->selection(), (QStringList{u"a1"_s, u"a2"_s}));
  EXPECT_TRUE(page->rows().get(0).value(u"selected"_s).toBool());
  page->tapCell(1);
  page->tapCell(0);  // the last one removed ends selection mode
  EXPECT_FALSE(page->selecting());
  EXPECT_TRUE(page->selection().isEmpty());
}

TEST_F(GalleryPageControllerTest, SelectAllInvertAndTheirEnds) {
  // An empty selection is allowed when the mode is entered this way. What ends the mode is a
  // selection that becomes empty, as the last inversion below shows.
  page->startSelecting();
  EXPECT_TRUE(page->selecting());
  EXPECT_TRUE(page->selection().isEmpty());
  EXPECT_TRUE(page->canSelectAll());
  page->longPressCell(0);
  // Row 0 is a2, so inverting within the four visible pictures leaves the other three, in row
  // order.
  page->invertSelection();
  EXPECT_EQ(page->selection(), (QStringList{u"a1"_s, u"b1"_s, u"own"_s}));
  page->selectAll();
  EXPECT_FALSE(page->canSelectAll());
  page->invertSelection();  // nothing left: selection mode ends
  EXPECT_FALSE(page->selecting());
}

TEST_F(GalleryPageControllerTest, SelectionModeEndsOnAFilterChoiceAndOnLeavingTheTab) {
  auto& tabs = fixture.container->read(homeTabProvider);
  // The gallery tab is set first so that the later switch to devices is a real departure from it.
  tabs.dispatch(SetHomeTabAction{HomeTab::gallery});
  page->longPressCell(0);
  page->chooseFilter(0);
  EXPECT_FALSE(page->selecting());
  page->longPressCell(0);
  tabs.dispatch(SetHomeTabAction{HomeTab::devices});
  EXPECT_FALSE(page->selecting());
}

TEST_F(GalleryPageControllerTest, ASelectedPictureThatLeavesTheViewEndsSelectionMode) {
  page->longPressCell(row(u"b1"_s));
  // The deletion is stored when this returns, but the page drops the vanished picture from its
  // selection only once its view has been rebuilt, hence the check before and the polling after.
  test::run(gallery().dispatch(SetWhenDeletedAction([](const GalleryItem& i) { return i.id == u"b1"_s; }, kNow)));
  EXPECT_TRUE(page->selecting());  // until the build is over
  QTRY_VERIFY(!page->selecting());
}

// A single picture gives a notice without a number, while two or more put the count in front.
TEST_F(GalleryPageControllerTest, MoveToTrashAndRestoreCountTheirNotices) {
  page->longPressCell(row(u"a2"_s));
  test::run(page->moveToTrashFlow());
  EXPECT_EQ(infos.takeLast(), u"Moved to Trash"_s);
  EXPECT_FALSE(page->selecting());
  ASSERT_TRUE(stored(u"a2"_s)->whenDeleted);
  EXPECT_EQ(*stored(u"a2"_s)->whenDeleted, kNow);

  // The rows are looked up again because a2 has left the view and the others have moved up.
  page->longPressCell(row(u"a1"_s));
  page->tapCell(row(u"b1"_s));
  test::run(page->moveToTrashFlow());
  EXPECT_EQ(infos.takeLast(), u"(2) Moved to Trash"_s);

  page->chooseFilter(-2);
  // a2, a1 and b1 were all trashed at kNow, ahead of new-trash a day earlier. Within that tie a2
  // leads, as it did in the gallery.
  EXPECT_EQ(page->visibleItems().first().id, u"a2"_s);  // latest trashed first
  page->startSelecting();
  page->selectAll();
  // Read before the flow, which ends the selection. It is 5 here: the three just trashed and the
  // two from the setup.
  const int n = page->selectedCount();
  test::run(page->restoreFlow());
  EXPECT_EQ(infos.takeLast(), u"(%1) Restored"_s.arg(n));
  EXPECT_TRUE(page->visibleItems().isEmpty());
}

TEST_F(GalleryPageControllerTest, DeleteAsksFirstNamingTheFileOrTheCount) {
  page->chooseFilter(-2);
  page->longPressCell(row(u"old-trash"_s));
  confirmAnswer = false;
  test::run(page->deleteFlow(page->selection()));
  EXPECT_EQ(asked, (QStringList{u"Delete permanently?"_s, u"File: old-trash.png"_s}));
  EXPECT_TRUE(page->selecting());  // cancelled: as it was
  EXPECT_EQ(page->selection(), QStringList{u"old-trash"_s});
  EXPECT_TRUE(stored(u"old-trash"_s));

  confirmAnswer = true;
  asked.clear();
  page->selectAll();
  // The path has to be taken now: after the deletion stored() returns null and there is no item to
  // ask about.
  const QString file = gallery().itemPath(*stored(u"old-trash"_s));
  test::run(page->deleteFlow(page->selection()));
  EXPECT_EQ(asked.value(1), u"2 files selected"_s);
  EXPECT_EQ(infos.takeLast(), u"(2) Deleted permanently"_s);
  EXPECT_FALSE(page->selecting());
  EXPECT_FALSE(stored(u"old-trash"_s));
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(GalleryPageControllerTest, EmptyNowDeletesTheWholeTrashWithoutSelectionMode) {
  page->chooseFilter(-2);
  confirmAnswer = false;
  test::run(page->emptyTrashFlow());
  // The count covers the whole trash although nothing was selected, so the flow does not depend on
  // selection mode.
  EXPECT_EQ(asked.value(1), u"2 files selected"_s);
  EXPECT_FALSE(page->selecting());
  EXPECT_TRUE(page->selection().isEmpty());  // nothing highlighted after a cancel
  EXPECT_EQ(page->visibleCount(), 2);

  confirmAnswer = true;
  test::run(page->emptyTrashFlow());
  EXPECT_EQ(page->visibleCount(), 0);
  EXPECT_EQ(infos.takeLast(), u"(2) Deleted permanently"_s);
}

TEST_F(GalleryPageControllerTest, ShareEndsSelectionModeUnlessDismissed) {
  struct Case {
    const char* name;
    ShareOutcome outcome;
    bool error;
    bool stillSelecting;
    QStringList infos;
    QStringList errors;
  };
  // In the failed case the outcome is never reached, because the seam throws first. The
  // exception's text becomes the error shown, and the selection ends just as after a success.
  const Case cases[] = {
      {"shared", ShareOutcome::shared, false, false, {}, {}},
      {"dismissed", ShareOutcome::dismissed, false, true, {}, {}},
      {"on the clipboard", ShareOutcome::copiedToClipboard, false, false, {u"Copied to clipboard"_s}, {}},
      {"failed", ShareOutcome::shared, true, false, {}, {u"No share target"_s}},
  };
  for (const auto& c : cases) {
    // The dismissed case leaves its selection in place, and a long press only ever adds, so the
    // next case would otherwise start with leftovers.
    page->exitSelection();
    infos.clear();
    errors.clear();
    shared.clear();
    shareOutcome = c.outcome;
    shareError = c.error;
    page->longPressCell(row(u"b1"_s));
    page->tapCell(row(u"a2"_s));
    test::run(page->shareFlow({}));
    EXPECT_EQ(shared, (QStringList{u"b1"_s, u"a2"_s})) << c.name;  // in the order chosen
    EXPECT_EQ(page->selecting(), c.stillSelecting) << c.name;
    EXPECT_EQ(infos, c.infos) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
  }
}

TEST_F(GalleryPageControllerTest, NoNoticeOnceThePageHasGone) {
  page->longPressCell(0);
  // Changed after the long press, so the page goes away with a picture selected and a flow still
  // to run.
  shown = false;
  test::run(page->moveToTrashFlow());
  EXPECT_TRUE(infos.isEmpty());
  page->tapCell(0);
  EXPECT_TRUE(viewerItems.isEmpty());
}

TEST_F(GalleryPageControllerTest, ADragCarriesTheDraggedFileFirstThenTheOtherSelectedOnes) {
  const auto single = page->dragStarted(row(u"b1"_s));
  ASSERT_EQ(single.size(), 1);
  EXPECT_EQ(single[0], QUrl::fromLocalFile(gallery().itemPath(*stored(u"b1"_s))));
  page->longPressCell(row(u"a2"_s));
  page->tapCell(row(u"own"_s));
  // b1 is chosen last and so ends the selection, yet it leads the dragged files. The two orders
  // are checked separately below.
  const auto many = page->dragStarted(row(u"b1"_s));  // joins the selection
  EXPECT_EQ(page->selection(), (QStringList{u"a2"_s, u"own"_s, u"b1"_s}));
  QStringList names;
  for (const auto& url : many) names << QFileInfo(url.toLocalFile()).completeBaseName();
  EXPECT_EQ(names, (QStringList{u"b1"_s, u"a2"_s, u"own"_s}));
}

TEST_F(GalleryPageControllerTest, ADragsUriListIsPercentEncoded) {
  GalleryItem spaced = picture(u"spaced"_s, std::nullopt);
  // In UTF-8 é is the two bytes C3 A9, so it becomes %C3%A9, and each space becomes %20. The list
  // ends its line with CR LF.
  spaced.fileName = u"Café shot 1.png"_s;
  test::run(gallery().dispatch(UpsertGalleryItemAction(spaced)));
  const QString list = page->dragUriList(row(u"spaced"_s));
  EXPECT_TRUE(list.endsWith(u"/Caf%C3%A9%20shot%201.png\r\n"_s)) << list.toStdString();
  EXPECT_TRUE(list.startsWith(u"file:///"_s)) << list.toStdString();
  // Decoding must lead back to the very path the gallery uses. Latin-1 loses nothing here, since
  // an encoded URL is plain ASCII.
  EXPECT_EQ(QUrl::fromEncoded(list.trimmed().toLatin1()).toLocalFile(), gallery().itemPath(spaced));
}

TEST_F(GalleryPageControllerTest, RowsKeyThePictureByVersion) {
  const auto before = page->rows().get(0).value(u"source"_s).toString();
  EXPECT_TRUE(before.startsWith(u"image://pictures/"_s));
  EXPECT_TRUE(before.endsWith(u"?v=0"_s));
  // The id and the row stay the same and only the version moves from 0 to 3. The address changes
  // with it, so a view that caches pictures by address loads the new one.
  test::run(gallery().dispatch(UpsertGalleryItemAction(stored(u"a2"_s)->withVersion(3))));
  EXPECT_TRUE(page->rows().get(0).value(u"source"_s).toString().endsWith(u"?v=3"_s));
}

}  // namespace
}  // namespace calvane
