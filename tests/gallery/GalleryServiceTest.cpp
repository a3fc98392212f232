/*
 * Drives the gallery service against a real store and real picture files in a temporary folder. A
 * typical test seeds the stored list, dispatches actions, then compares the service's state with
 * what a fresh reader finds in the store and with the files in the gallery folder. The stored list
 * has to be written before the service is built, and write failures are provoked only after that,
 * since seeding is itself a write. Other tests cover the trash cutoff, access through the provider
 * container, how file names resolve inside the gallery folder, and the repair that matches folder
 * and list at start.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <functional>

#include "gallery/GalleryFiles.h"
#include "gallery/GalleryFolderRepair.h"
#include "gallery/GalleryService.h"
#include "gallery/GalleryTrash.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsTestSupport.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// The zone is fixed to UTC so that stored and compared times are the same on a machine in any time
// zone.
QDateTime utc(int year, int month, int day, int h, int m, int s, int ms = 0) {
  return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), QTimeZone::utc());
}

// Without a file name the item gets its id plus ".png", so item(u"a"_s) stands for a.png. The
// constant timestamp makes two calls with equal arguments give equal items, which the whole-list
// comparisons rely on.
GalleryItem item(const QString& id, const QString& fileName = {}) {
  return GalleryItem{id, fileName.isEmpty() ? id + u".png"_s : fileName, utc(2024, 1, 1, 12, 0, 0)};
}

// Keeps the list order and repeated ids, so comparing the result checks both position and count.
QStringList ids(const GalleryList& items) {
  QStringList result;
  for (const auto& i : items) result << i.id;
  return result;
}

// A store in a temporary folder, a gallery folder beside it, and a clock the test sets.
class GalleryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistence = store.init();
    // Tests open files directly in this folder, and QFile creates no parent folders, so it has to
    // exist beforehand.
    QDir().mkpath(galleryDir());
  }

  QString galleryDir() const { return store.dir.filePath(u"Gallery"_s); }
  QString galleryFile(const QString& name) const { return QDir(galleryDir()).filePath(name); }

  // A service over the given stored list.
  GalleryService& start(const QList<GalleryItem>& stored = {},
                        std::optional<QString> pickerPrefix = std::nullopt) {
    // Written before the service is constructed, so that the service finds this list as its first
    // state.
    test::run(writeGalleryItems(*persistence, stored));
    GalleryOptions options;
    // The lambda reads the member when it is called, so a test may change the time after the
    // service has started.
    options.clock = [this] { return now; };
    options.photoPickerPrefix = std::move(pickerPrefix);
    // A second call replaces the earlier service with one over the current persistence object. The
    // failed-write test uses this to start over for each case.
    service = std::make_unique<GalleryService>(persistence, options);
    // Records the ids of each list passed to the listener. Tests that expect silence clear the
    // record just before they act, so publications from their own setup do not count.
    service->listen([this](const auto&, const auto& next) { published << ids(next); });
    return *service;
  }

  // What a fresh reader of the preference file sees.
  QList<GalleryItem> storedItems() { return readGalleryItems(*store.open()); }

  // Every later write fails: the places of the store's files are taken by folders that cannot be
  // replaced.
  void breakWrites() {
    // Both paths are blocked because a change may be appended to the journal as well as written to
    // the main file. The inner folder keeps the path from being an empty folder, which a plain
    // removal could clear away.
    for (const QString& path : {store.path, journalPath()}) {
      QFile::remove(path);
      QDir().mkpath(path + u"/occupied"_s);
    }
  }
  QString journalPath() const { return store.dir.filePath(QString::fromLatin1(kGalleryJournalFileName)); }

  // Sources lie in a folder beside the gallery, so a test can tell a copied source from a moved
  // one and a file outside the gallery from one inside.
  QString writeSource(const QString& name, const QByteArray& bytes = "picture") {
    const QString path = store.dir.filePath(u"outside/"_s + name);
    QDir().mkpath(QFileInfo(path).path());
    // The destructor flushes and closes the file on return, so an action that reads the path
    // afterwards finds all the bytes.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Members are destroyed in reverse order: the service goes before the persistence object it
  // works on, and the temporary folder goes after both.
  test::StoreFixture store;
  std::shared_ptr<PersistenceService> persistence;
  std::unique_ptr<GalleryService> service;
  QDateTime now = utc(2024, 5, 7, 9, 4, 3);
  QList<QStringList> published;
};

TEST_F(GalleryServiceTest, TheFirstStateIsTheStoredList) {
  EXPECT_EQ(ids(start({item(u"b"_s), item(u"a"_s)}).state()), (QStringList{u"b"_s, u"a"_s}));
}

TEST_F(GalleryServiceTest, UpsertReplacesInPlaceOrPutsTheItemFirst) {
  auto& gallery = start({item(u"b"_s), item(u"a"_s)});
  // The id stays the same while version and file name change, so a match can come from the id
  // alone.
  const GalleryItem edited = item(u"a"_s).withVersion(1).withFileName(u"a-edit.png"_s);
  test::run(gallery.dispatch(UpsertGalleryItemAction{edited}));
  EXPECT_EQ(gallery.state(), (QList<GalleryItem>{item(u"b"_s), edited}));
  // No item has the id c, so this one is inserted at the front: b, a becomes c, b, a.
  test::run(gallery.dispatch(UpsertGalleryItemAction{item(u"c"_s)}));
  EXPECT_EQ(ids(gallery.state()), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
  EXPECT_EQ(storedItems(), gallery.state());
}

// Whatever brought an id into the list (the store, an import, an upsert), an upsert of it replaces that
// item in place, also in the trash; once deleted, the id goes first again. Of twins (a list written with
// one id twice) deleting one leaves the id with the other.
TEST_F(GalleryServiceTest, UpsertReplacesEveryIdInTheListAndNoneThatLeftIt) {
  const QString source = writeSource(u"imported.png"_s);
  // The twins share an id but differ in file name, which is the one thing a predicate can use
  // later to pick a single one of them.
  auto& gallery =
      start({item(u"stored"_s), item(u"twin"_s, u"twin-1.png"_s), item(u"twin"_s, u"twin-2.png"_s)});
  test::run(gallery.dispatch(AddGalleryFilesAction{galleryDir(), {source}}));
  // The service makes up the id of an imported file, so it has to be read back; new files go
  // first, hence index 0.
  const QString imported = gallery.state()[0].id;
  test::run(gallery.dispatch(UpsertGalleryItemAction{item(u"upserted"_s)}));
  const auto isStored = [](const GalleryItem& i) { return i.id == u"stored"_s; };
  test::run(gallery.dispatch(SetWhenDeletedAction{isStored, now}));
  test::run(gallery.dispatch(
      DeleteGalleryItemsAction{[](const GalleryItem& i) { return i.fileName == u"twin-1.png"_s; }}));
  // The list began as stored, twin, twin. The import and then the upsert each went to the front,
  // trashing left stored in its place, and deleting twin-1.png left the second twin.
  const QStringList order{u"upserted"_s, imported, u"stored"_s, u"twin"_s};
  ASSERT_EQ(ids(gallery.state()), order);

  for (qsizetype at = 0; at < order.size(); ++at) {
    // The edit is a copy of the current item, so the trash mark on stored travels with it, and the
    // check after the loop still finds it.
    const GalleryItem edited = gallery.state()[at].withVersion(7);
    test::run(gallery.dispatch(UpsertGalleryItemAction{edited}));
    EXPECT_EQ(ids(gallery.state()), order) << order[at].toStdString();
    EXPECT_EQ(gallery.state()[at], edited) << order[at].toStdString();
  }
  EXPECT_EQ(gallery.state()[2].whenDeleted, now);

  const auto isUpsertedOrTwin = [](const GalleryItem& i) {
    return i.id == u"upserted"_s || i.id == u"twin"_s;
  };
  // This leaves imported, stored. The next two upserts each go first, so twin and then upserted
  // end up in front of them in reverse order of dispatch.
  test::run(gallery.dispatch(DeleteGalleryItemsAction{isUpsertedOrTwin}));
  test::run(gallery.dispatch(UpsertGalleryItemAction{item(u"twin"_s)}));
  test::run(gallery.dispatch(UpsertGalleryItemAction{item(u"upserted"_s)}));
  EXPECT_EQ(ids(gallery.state()), (QStringList{u"upserted"_s, u"twin"_s, imported, u"stored"_s}));
  EXPECT_EQ(storedItems(), gallery.state());
}

TEST_F(GalleryServiceTest, ActionsDispatchedTogetherAllSurvive) {
  auto& gallery = start();
  // Both actions are dispatched before either task is awaited. The second has to build on the
  // result of the first: if it started from the empty list, one of the two items would be lost.
  auto first = gallery.dispatch(UpsertGalleryItemAction{item(u"a"_s)});
  auto second = gallery.dispatch(UpsertGalleryItemAction{item(u"b"_s)});
  // The lambda captures nothing and takes the tasks as parameters. Coroutine parameters are moved
  // into the coroutine's frame, so they stay alive across a suspension, while captures would live
  // only as long as the lambda object.
  test::run([](auto a, auto b) -> QCoro::Task<> {
    co_await std::move(a);
    co_await std::move(b);
  }(std::move(first), std::move(second)));
  EXPECT_EQ(ids(gallery.state()), (QStringList{u"b"_s, u"a"_s}));
  EXPECT_EQ(storedItems(), gallery.state());
}

// The form the upload route and the capture job use: the action built inside the awaited expression.
TEST_F(GalleryServiceTest, ActionsBuiltInsideAnAwaitKeepTheirItems) {
  auto& gallery = start();
  test::run([](GalleryService& g, QDateTime when) -> QCoro::Task<> {
    co_await g.dispatch(
        UpsertGalleryItemAction{GalleryItem::create(u"shot.png"_s, when, u"fp"_s, u"Peer"_s)});
    // Depends on the await before it having finished: the predicate accepts any item, so the new
    // picture is marked only if it is already in the list.
    co_await g.dispatch(SetWhenDeletedAction{[](const GalleryItem&) { return true; }, when});
  }(gallery, now));
  ASSERT_EQ(gallery.state().size(), 1);
  EXPECT_EQ(gallery.state()[0].fileName, u"shot.png"_s);
  EXPECT_EQ(gallery.state()[0].alias, u"Peer"_s);
  EXPECT_EQ(gallery.state()[0].whenDeleted, now);
  EXPECT_EQ(storedItems(), gallery.state());
}

TEST_F(GalleryServiceTest, TrashAndRestoreKeepTheOrderAndMatchingNothingWritesNothing) {
  auto& gallery = start({item(u"c"_s), item(u"b"_s), item(u"a"_s)});
  // Written as "not b", which in this three-item list picks the first and the last and leaves an
  // untouched one between them.
  const auto isAorC = [](const GalleryItem& i) { return i.id != u"b"_s; };
  test::run(gallery.dispatch(SetWhenDeletedAction{isAorC, now}));
  EXPECT_EQ(ids(gallery.state()), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
  EXPECT_EQ(gallery.state()[0].whenDeleted, now);
  EXPECT_EQ(gallery.state()[1].whenDeleted, std::nullopt);
  EXPECT_EQ(storedItems(), gallery.state());

  // An empty time takes items out of the trash. Comparing with freshly built items shows that the
  // mark is gone and that nothing else in the records changed.
  test::run(gallery.dispatch(SetWhenDeletedAction{isAorC, std::nullopt}));
  EXPECT_EQ(gallery.state(), (QList<GalleryItem>{item(u"c"_s), item(u"b"_s), item(u"a"_s)}));

  breakWrites();  // a write now would fail the action
  // Cleared after the real changes above, so that anything recorded from here on comes from the
  // three actions that match nothing.
  published.clear();
  test::run(gallery.dispatch(SetWhenDeletedAction{[](const GalleryItem&) { return false; }, now}));
  test::run(gallery.dispatch(DeleteGalleryItemsAction{[](const GalleryItem&) { return false; }}));
  // A source that does not exist yields no item, so this add has nothing to record and completes
  // even though writing is blocked.
  test::run(gallery.dispatch(AddGalleryFilesAction{galleryDir(), {store.dir.filePath(u"missing.png"_s)}}));
  EXPECT_TRUE(published.isEmpty());
}

TEST_F(GalleryServiceTest, DeleteRemovesTheRecordsThenTheirFiles) {
  auto& gallery = start({item(u"c"_s), item(u"b"_s), item(u"a"_s)});
  // Opening for writing creates an empty file, and the temporary QFile closes it at the end of the
  // statement. Only the existence of the file matters here.
  QFile(galleryFile(u"a.png"_s)).open(QIODevice::WriteOnly);
  QFile(galleryFile(u"b.png"_s)).open(QIODevice::WriteOnly);
  // c.png was never there: the missing file does not stop the deletion.
  test::run(gallery.dispatch(DeleteGalleryItemsAction{[](const GalleryItem& i) { return i.id != u"b"_s; }}));
  EXPECT_EQ(ids(gallery.state()), QStringList{u"b"_s});
  EXPECT_EQ(ids(storedItems()), QStringList{u"b"_s});
  EXPECT_FALSE(QFile::exists(galleryFile(u"a.png"_s)));
  EXPECT_TRUE(QFile::exists(galleryFile(u"b.png"_s)));
}

TEST_F(GalleryServiceTest, AFailedWritePublishesNothingAndDeletesNoFile) {
  struct Case {
    // Names the case in failure messages, since the same checks run for four different actions.
    const char* name;
    std::function<QCoro::Task<>(GalleryService&)> act;
  };
  const QString source = writeSource(u"new.png"_s);
  const Case cases[] = {
      {"add",
       [&](GalleryService& g) {
         // The task is returned without being awaited, so the caller runs it inside EXPECT_THROW.
         // Captures by reference are fine because the cases run while the enclosing test's
         // variables are still alive.
         return g.dispatch(AddGalleryFilesAction{galleryDir(), {source}});
       }},
      {"upsert", [](GalleryService& g) { return g.dispatch(UpsertGalleryItemAction{item(u"z"_s)}); }},
      {"trash",
       [&](GalleryService& g) {
         return g.dispatch(SetWhenDeletedAction{[](const GalleryItem&) { return true; }, now});
       }},
      {"delete",
       [](GalleryService& g) {
         return g.dispatch(DeleteGalleryItemsAction{[](const GalleryItem&) { return true; }});
       }},
  };
  const QList<GalleryItem> before{item(u"a"_s)};
  for (const auto& c : cases) {
    // Each case gets a new store file, persistence object and service, so no state from a failed
    // action carries over into the next one.
    store.writeFile({});
    persistence = store.init();
    auto& gallery = start(before);
    QFile(galleryFile(u"a.png"_s)).open(QIODevice::WriteOnly);
    // Has to come after start, which writes the seed list and would fail on the blocked paths.
    breakWrites();
    published.clear();
    EXPECT_THROW(test::run(c.act(gallery)), PreferenceStoreError) << c.name;
    // A change may become visible only once it is stored: the state must still be the old list,
    // and the listener must have heard nothing.
    EXPECT_EQ(gallery.state(), before) << c.name;
    EXPECT_TRUE(published.isEmpty()) << c.name;
    // For the delete case this pins the order of work: the record goes first and the file after
    // it, so a failed write leaves both and no record points at a picture that is gone.
    EXPECT_TRUE(QFile::exists(galleryFile(u"a.png"_s))) << c.name;
    // The blocking folders have to go before the next round, which writes a plain file at the
    // store's path.
    QDir(store.path).removeRecursively();
    QDir(journalPath()).removeRecursively();
  }
}

TEST_F(GalleryServiceTest, AddedFilesComeFirstInTheGivenOrderWithOneTimestamp) {
  auto& gallery = start({item(u"old"_s)});
  QFile(galleryFile(u"b.png"_s)).open(QIODevice::WriteOnly);  // taken: the copy is numbered
  const QString a = writeSource(u"a.png"_s, "A");
  const QString b = writeSource(u"b.png"_s, "B");
  // A different extension from the others, to show that the copy keeps the source's own.
  const QString c = writeSource(u"c.jpg"_s, "C");
  const QString folder = store.dir.filePath(u"outside"_s);
  // Five paths are given but three arrive: gone.png does not exist and the fourth-from-last
  // position's neighbour, the folder, is no file. Both are skipped without failing the action or
  // disturbing the order of the rest.
  test::run(gallery.dispatch(
      AddGalleryFilesAction{galleryDir(), {a, store.dir.filePath(u"gone.png"_s), folder, b, c}}));

  const auto& items = gallery.state();
  ASSERT_EQ(items.size(), 4);
  QStringList names;
  // The three new items stand before old, and they share the one clock value although they were
  // copied one after another.
  for (int i = 0; i < 3; ++i) {
    names << items[i].fileName;
    EXPECT_EQ(items[i].timestamp, now);
    EXPECT_EQ(items[i].fingerprint, std::nullopt);
    EXPECT_EQ(items[i].alias, std::nullopt);
    EXPECT_EQ(items[i].version, 0);
  }
  EXPECT_EQ(names, (QStringList{u"a.png"_s, u"b-2.png"_s, u"c.jpg"_s}));
  EXPECT_EQ(items[3].id, u"old"_s);
  EXPECT_EQ(storedItems(), items);
  // The record is b-2.png. Reading its path back shows that the numbered copy holds the new bytes
  // and that the record points to it and not to the empty b.png that held the name.
  QFile copied(gallery.itemPath(items[1]));
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), "B");
  EXPECT_TRUE(QFile::exists(b)) << "a copy leaves the source";
}

TEST_F(GalleryServiceTest, EachBatchIsRecordedAsItLandsAndACancelKeepsThem) {
  auto& gallery = start();
  QStringList sources;
  for (int i = 0; i < 5; ++i) sources << writeSource(u"p%1.png"_s.arg(i));
  AddGalleryFilesAction action(galleryDir(), sources);
  action.batchMs = 0;  // one file a batch
  // Shared between the test and the action, so setting it in the progress callback is seen by the
  // import that is already running.
  const auto cancel = std::make_shared<std::atomic_bool>(false);
  action.cancelled = cancel;
  QList<std::pair<int, int>> reports;
  QList<qsizetype> storedWhenReported;
  // Runs during the import. It reads the store anew at that moment, so the sizes show what was
  // already on disk when the progress was reported.
  action.progress = [&](int done, int total) {
    reports << std::make_pair(done, total);
    storedWhenReported << storedItems().size();
    if (done == 2) cancel->store(true);
  };
  // The flag is set while the second file is reported, so p0 and p1 stay in the list and in the
  // folder, and p2 is not copied. A cancel gives the count so far, here 2, and does not throw.
  EXPECT_EQ(test::run(gallery.dispatchCounted(std::move(action))), 2);
  EXPECT_EQ(reports, (QList<std::pair<int, int>>{{1, 5}, {2, 5}}));
  EXPECT_EQ(storedWhenReported, (QList<qsizetype>{1, 2})) << "each copied picture is stored before the next";
  EXPECT_EQ(gallery.state().size(), 2);
  EXPECT_TRUE(QFile::exists(galleryFile(u"p1.png"_s)));
  EXPECT_FALSE(QFile::exists(galleryFile(u"p2.png"_s)));
}

TEST_F(GalleryServiceTest, MovingTakesTheSourceAway) {
  auto& gallery = start();
  const QString source = writeSource(u"moved.png"_s);
  // The last field asks for a move instead of the default copy.
  test::run(gallery.dispatch(AddGalleryFilesAction{galleryDir(), {source}, true}));
  ASSERT_EQ(gallery.state().size(), 1);
  EXPECT_FALSE(QFile::exists(source));
  EXPECT_TRUE(QFile::exists(galleryFile(u"moved.png"_s)));
}

TEST_F(GalleryServiceTest, PhotoPickerCopiesAreNamedAfterTheLocalTime) {
  // The prefix marks sources that came from the photo picker; both names below begin with it, so
  // their own names are not kept.
  auto& gallery = start({}, u"picked_"_s);
  const QString first = writeSource(u"picked_1234.JPG"_s);
  const QString second = writeSource(u"picked_5678.JPG"_s);
  test::run(gallery.dispatch(AddGalleryFilesAction{galleryDir(), {first, second}}));
  // The expected name is built from the machine's own zone, as the service does. With local time
  // equal to UTC it is IMG_2024-05-07_09.04.03. Both files share that second, so the second one
  // gets -2, and the extension JPG becomes lower case.
  const QString stem = u"IMG_"_s + now.toLocalTime().toString(u"yyyy-MM-dd_HH.mm.ss"_s);
  ASSERT_EQ(gallery.state().size(), 2);
  EXPECT_EQ(gallery.state()[0].fileName, stem + u".jpg"_s);
  EXPECT_EQ(gallery.state()[1].fileName, stem + u"-2.jpg"_s);
}

TEST_F(GalleryServiceTest, PurgeDeletesOnlyWhatIsInTheTrashForLongerThanThirtyDays) {
  // The clock stands at 7 May 2024, 09:04:03, so the cutoff is 7 April at the same time. An item
  // trashed exactly then stays, and one trashed a millisecond earlier goes: the comparison is
  // strict.
  const QDateTime cutoff = now.addDays(-30);
  struct Case {
    const char* id;
    std::optional<QDateTime> whenDeleted;
    bool kept;
  };
  const Case cases[] = {
      {"never-trashed", std::nullopt, true},
      {"exactly-at-cutoff", cutoff, true},
      {"one-ms-older", cutoff.addMSecs(-1), false},
      {"long-ago", utc(2020, 1, 1, 0, 0, 0), false},
      {"recent", now.addDays(-1), true},
  };
  QList<GalleryItem> stored;
  // Filled in table order, which is also the stored order, so the final comparison checks that
  // purging leaves the survivors in their places.
  QStringList kept;
  for (const auto& c : cases) {
    stored << item(QString::fromLatin1(c.id)).withWhenDeleted(c.whenDeleted);
    QFile(galleryFile(QString::fromLatin1(c.id) + u".png"_s)).open(QIODevice::WriteOnly);
    if (c.kept) kept << QString::fromLatin1(c.id);
  }
  auto& gallery = start(stored);
  test::run(gallery.purgeExpiredTrash());
  EXPECT_EQ(ids(gallery.state()), kept);
  EXPECT_FALSE(QFile::exists(galleryFile(u"one-ms-older.png"_s)));
  EXPECT_TRUE(QFile::exists(galleryFile(u"exactly-at-cutoff.png"_s)));
}

TEST(GalleryTrash, TheCutoffIsThirtyDaysOfTwentyFourHours) {
  // Across the change to summer time in Central Europe: still exactly 720 hours.
  const QTimeZone berlin("Europe/Berlin");
  // Falls back to UTC where the system has no data for the zone; the 720 hours hold there too.
  const QDateTime time(QDate(2024, 4, 15), QTime(12, 0), berlin.isValid() ? berlin : QTimeZone::utc());
  // 30 x 24 x 3600 x 1000 ms is 2,592,000,000. Going back 30 calendar days in local time would
  // cross the change of 31 March 2024 and give 719 hours, an hour short.
  EXPECT_EQ(time.msecsTo(trashRetentionCutoff(time)), -2'592'000'000LL);
  // An item without a deletion time is not in the trash and so cannot expire, however old its own
  // timestamp is.
  EXPECT_FALSE(isExpiredTrashItem(time)(item(u"a"_s)));
}

TEST(GalleryProvider, ReadsTheStoreThroughPersistenceProvider) {
  test::StoreFixture store;
  auto persistence = store.init();
  test::run(writeGalleryItems(*persistence, {item(u"a"_s)}));
  // The override puts the test's persistence object in place of the provider's own, so the gallery
  // made by the container starts from the list written just above.
  state::Container container({persistenceProvider.overrideWithShared(persistence)});
  test::run(container.dispatch(galleryProvider, UpsertGalleryItemAction{item(u"b"_s)}));
  EXPECT_EQ(ids(container.read(galleryProvider).state()), (QStringList{u"b"_s, u"a"_s}));
  EXPECT_EQ(container.read(galleryProvider).itemPath(item(u"a"_s)),
            QDir::toNativeSeparators(persistence->galleryDirectory() + u"/a.png"_s));
}

}  // namespace
}  // namespace calvane

namespace calvane {
namespace {

TEST_F(GalleryServiceTest, AStoredNameThatLeadsOutOfTheGalleryFolderIsNeverDeleted) {
  const QString outside = writeSource(u"precious.png"_s);
  // Seen from the gallery folder, this leads up one level and down to the same file as the
  // absolute path.
  const QString relativeEscape = u"../outside/precious.png"_s;
  auto& gallery = start({item(u"absolute"_s, outside), item(u"relative"_s, relativeEscape), item(u"kept"_s)});
  // An empty path is the sign that a name leads outside. The deletion below still removes such
  // records from the list, but has no file to remove for them.
  EXPECT_TRUE(gallery.itemPath(gallery.state()[0]).isEmpty());
  EXPECT_TRUE(gallery.itemPath(gallery.state()[1]).isEmpty());
  test::run(gallery.dispatch(DeleteGalleryItemsAction{[](const GalleryItem& i) { return i.id != u"kept"_s; }}));
  EXPECT_EQ(ids(gallery.state()), QStringList{u"kept"_s});
  EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(GalleryServiceTest, GalleryNamesResolveInsideTheFolderOnly) {
  QDir().mkpath(galleryDir());
  const QString secret = writeSource(u"secret.txt"_s, "outside");
  // The link's own name is harmless, so only following it to its target shows that it leads out of
  // the folder.
  ASSERT_TRUE(QFile::link(secret, galleryDir() + u"/link-out.png"_s));
  QFile inside(galleryDir() + u"/inside.png"_s);
  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  inside.close();
  ASSERT_TRUE(QFile::link(inside.fileName(), galleryDir() + u"/link-in.png"_s));
  struct Case {
    const char* name;
    bool inside;
  };
  // Names are judged by where they end up: sub/../a.png goes down and back and stays inside, while
  // sub/../../a.png ends one level above. Neither a.png nor sub exists here, so a name need not
  // belong to a present file to resolve. Drive letters and backslashes are refused on all
  // platforms.
  const Case cases[] = {{"a.png", true},          {"sub/a.png", true},      {"sub/../a.png", true},
                        {"link-in.png", true},    {"../a.png", false},      {"/etc/passwd", false},
                        {"C:/x.png", false},      {"C:x.png", false},       {"..\\a.png", false},
                        {"", false},              {"  ", false},            {"sub/../../a.png", false},
                        {"link-out.png", false}};
  for (const auto& c : cases) {
    const QString resolved = resolveGalleryFileName(galleryDir(), QString::fromUtf8(c.name));
    EXPECT_EQ(!resolved.isEmpty(), c.inside) << c.name << " -> " << resolved.toStdString();
    if (c.inside) {
      // The slash is part of the prefix, so a sibling folder whose name merely begins with the
      // gallery's name would not pass.
      EXPECT_TRUE(resolved.startsWith(galleryDir() + u'/')) << c.name;
    }
  }
}

TEST_F(GalleryServiceTest, TheCountedAddGivesTheNumberOfFilesThatArrived) {
  const QString a = writeSource(u"a.png"_s);
  const QString b = writeSource(u"b.png"_s);
  auto& gallery = start({item(u"old"_s)});
  // Three paths are given and one is missing, so the count is 2: it tells what arrived, not what
  // was asked for.
  const int added = test::run(gallery.dispatchCounted(
      AddGalleryFilesAction{galleryDir(), {a, store.dir.filePath(u"gone.png"_s), b}}));
  EXPECT_EQ(added, 2);
  EXPECT_EQ(gallery.state().size(), 3);
  // With nothing added the count is 0; a missing source is no error.
  EXPECT_EQ(test::run(gallery.dispatchCounted(AddGalleryFilesAction{galleryDir(), {store.dir.filePath(u"gone.png"_s)}})), 0);
}

TEST_F(GalleryServiceTest, AChangeAppendsItselfInsteadOfRewritingTheWholeList) {
  QList<GalleryItem> many;
  // A long list makes the difference plain: rewriting it would add or remove far more than the
  // three lines expected below.
  for (int i = 0; i < 2000; ++i) many << item(u"old%1"_s.arg(i));
  auto& gallery = start(many);
  // Counts line ends in the journal, one per entry; -1 means that the file could not be opened.
  const auto lines = [&] {
    QFile file(journalPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
  };
  const auto before = lines();
  test::run(gallery.dispatch(UpsertGalleryItemAction{item(u"new"_s)}));
  test::run(gallery.dispatch(SetWhenDeletedAction{[](const GalleryItem& i) { return i.id == u"old5"_s; }, now}));
  test::run(gallery.dispatch(DeleteGalleryItemsAction{[](const GalleryItem& i) { return i.id == u"old7"_s; }}));
  // An upsert, a trash mark and a deletion add one line each. The check after it shows that a
  // fresh reader arrives at the same list from the stored data and these three entries.
  EXPECT_EQ(lines(), before + 3);
  EXPECT_EQ(storedItems(), gallery.state());
  EXPECT_EQ(gallery.state().first().id, u"new"_s);
}

TEST_F(GalleryServiceTest, AtStartLeftoverUploadsGoAndUnrecordedPicturesAreRecorded) {
  auto& gallery = start({item(u"known"_s, u"known.png"_s)});
  // The age is set through the file's modification time, which QFile can change only while the
  // file is open. ASSERT_TRUE returns without a value, which works here because the lambda returns
  // nothing.
  const auto put = [&](const QString& name, const QByteArray& bytes, int ageSecs) {
    const QString path = galleryFile(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSecs), QFileDevice::FileModificationTime);
  };
  put(u"known.png"_s, "picture", 50);
  // Temporary uploads have a leading dot and end in .uploading. One lies in a subfolder, so the
  // repair has to look below the top level too.
  put(u".shot.png.session.0123.uploading"_s, "half", 10);
  put(u"sub/.deep.png.s.1.uploading"_s, "half", 10);
  put(u"orphan-old.png"_s, "picture", 40);
  put(u"sub/orphan-new.jpg"_s, "picture", 30);
  put(u"reserved.png"_s, "", 20);     // an empty name reservation: no picture yet
  put(u"notes.txt"_s, "text", 20);     // not a picture
  // Hidden like the temporary uploads but without their ending, so it is neither removed nor
  // recorded.
  put(u".hidden.png"_s, "picture", 20);

  // Has to exist before the repair runs, or the message checked below would not be caught.
  test::LogCapture log;
  const GalleryFolderRepair repair = test::run(repairGalleryFolder(gallery));
  EXPECT_EQ(repair.removedTemporaryFiles.size(), 2);
  EXPECT_FALSE(QFile::exists(galleryFile(u".shot.png.session.0123.uploading"_s)));
  EXPECT_FALSE(QFile::exists(galleryFile(u"sub/.deep.png.s.1.uploading"_s)));
  QStringList names;
  for (const auto& i : gallery.state()) names << i.fileName;
  // The unrecorded pictures go before the known one, the newer first: orphan-new is 30 seconds old
  // and orphan-old 40. The name of a picture in a subfolder is stored relative to the gallery
  // folder.
  EXPECT_EQ(names, (QStringList{u"sub/orphan-new.jpg"_s, u"orphan-old.png"_s, u"known.png"_s}));
  EXPECT_EQ(storedItems(), gallery.state());
  for (const char* kept : {"reserved.png", "notes.txt", ".hidden.png", "orphan-old.png"})
    EXPECT_TRUE(QFile::exists(galleryFile(QString::fromLatin1(kept)))) << kept;
  EXPECT_TRUE(log.contains(u"Recorded the picture orphan-old.png"_s));
  // A second start finds nothing more to do.
  const GalleryFolderRepair again = test::run(repairGalleryFolder(gallery));
  // The pictures recorded by the first run now count as known, so repeating the repair adds no
  // second record for them.
  EXPECT_TRUE(again.removedTemporaryFiles.isEmpty());
  EXPECT_TRUE(again.recordedPictures.isEmpty());
}

}  // namespace
}  // namespace calvane
