/*
 * Dispatches actions to a FavoritesNotifier over a temporary store and checks both the list in
 * memory and the list read back from the reopened store. Each test first writes a starting list,
 * then builds the notifier on it. Entries are matched by fingerprint, and a changed list must
 * reach the store, while a failed write must leave the state as it was. The later tests cover
 * actions dispatched together and actions built inside a coroutine.
 */
#include <gtest/gtest.h>

#include "security/FavoritesNotifier.h"
#include "security/PeerTestServer.h"
#include "security/TempPersistence.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

// The id and fingerprint derive from the name, so two favorites with the same name count as the
// same device: "A" gives "fp-A".
FavoriteDevice favorite(const QString& name) {
  FavoriteDevice f;
  f.id = QStringLiteral("id-") + name;
  f.fingerprint = QStringLiteral("fp-") + name;
  f.ip = QStringLiteral("10.0.0.1");
  f.port = 41283;
  f.alias = name;
  f.deviceType = DeviceType::windows;
  return f;
}

QStringList aliases(const QList<FavoriteDevice>& list) {
  QStringList out;
  for (const auto& f : list) out << f.alias;
  return out;
}

class FavoritesNotifierTest : public ::testing::Test {
 protected:
  // The list is stored before the notifier is built, so the notifier starts from what the store
  // holds. A second call replaces the notifier, which lets one test start over.
  void fill(const QStringList& names) {
    QList<FavoriteDevice> list;
    for (const auto& n : names) list << favorite(n);
    test::run(writeFavoriteDevices(*store.service, list));
    notifier = std::make_unique<FavoritesNotifier>(store.service);
  }
  // Declared before the notifier so that it is destroyed after it.
  test::TempPersistence store{test::identityA()};
  std::unique_ptr<FavoritesNotifier> notifier;
};

TEST_F(FavoritesNotifierTest, AddReplacesInPlaceOrAppendsAndPersists) {
  fill({"A", "B", "C"});
  // B differs from the stored entry only by its pair id and takes over index 1; D has an unknown
  // fingerprint and goes to the end.
  test::run(notifier->dispatch(AddOrReplaceFavoriteAction{favorite("B").withPairId(QStringLiteral("p"))}));
  test::run(notifier->dispatch(AddOrReplaceFavoriteAction{favorite("D")}));
  EXPECT_EQ(aliases(notifier->state()), QStringList({"A", "B", "C", "D"}));
  EXPECT_EQ(notifier->state()[1].pairId, QStringLiteral("p"));
  // Reading through a reopened store shows that the change was written, not just held in memory.
  EXPECT_EQ(readFavoriteDevices(*store.reopen()), notifier->state());
}

TEST_F(FavoritesNotifierTest, EndpointUpdateChangesOnlyAddressAndAlias) {
  fill({"A"});
  auto edited = favorite("A").withEditedAlias(QStringLiteral("Office")).withPairId(QStringLiteral("p"));
  test::run(notifier->dispatch(AddOrReplaceFavoriteAction{edited}));
  const auto before = notifier->state();
  int changes = 0;
  notifier->listen([&](const auto&, const auto&) { ++changes; });

  // Unknown fingerprint, or nothing new: the very same list stays.
  test::run(notifier->dispatch(UpdateFavoriteEndpointAction{QStringLiteral("fp-X"), "X", "10.0.0.9", 1}));
  test::run(notifier->dispatch(UpdateFavoriteEndpointAction{edited.fingerprint, "A", "10.0.0.1", 41283}));
  // Copies of a QList share their data, so equal pointers prove that no new list was put in place,
  // which equal contents would not.
  EXPECT_EQ(notifier->state().constData(), before.constData());
  EXPECT_EQ(changes, 0);

  test::run(notifier->dispatch(UpdateFavoriteEndpointAction{edited.fingerprint, "A2", "10.0.0.2", 5000}));
  const FavoriteDevice& now = notifier->state().first();
  // The pair id and the edited alias must survive an update that brings a new alias, address and
  // port.
  EXPECT_EQ(now, edited.withAlias("A2").withIp("10.0.0.2").withPort(5000));
  EXPECT_EQ(now.editedAlias, QStringLiteral("Office"));
  EXPECT_EQ(changes, 1);
}

TEST_F(FavoritesNotifierTest, ReorderMovesToTheFinalPosition) {
  struct Case {
    int from, to;
    QStringList expected;
  };
  // The target index counts after the entry has been taken out. For 0 to 2, removing A leaves B,
  // C, D, and inserting at 2 gives B, C, A, D.
  for (const Case& c : {Case{0, 2, {"B", "C", "A", "D"}}, Case{3, 1, {"A", "D", "B", "C"}}}) {
    fill({"A", "B", "C", "D"});
    test::run(notifier->dispatch(ReorderFavoritesAction{c.from, c.to}));
    EXPECT_EQ(aliases(notifier->state()), c.expected);
    EXPECT_EQ(aliases(readFavoriteDevices(*store.reopen())), c.expected);
  }
  // With four entries the last valid index is 3, so 4 is refused rather than taken as the end.
  EXPECT_THROW(test::run(notifier->dispatch(ReorderFavoritesAction{0, 4})), std::out_of_range);
  EXPECT_THROW(test::run(notifier->dispatch(ReorderFavoritesAction{-1, 0})), std::out_of_range);
}

TEST_F(FavoritesNotifierTest, RemoveTakesEveryEntryWithTheFingerprint) {
  // The starting list may hold duplicates; both A entries share "fp-A" and go with one action.
  fill({"A", "B", "A"});
  test::run(notifier->dispatch(RemoveFavoriteAction{QStringLiteral("fp-A")}));
  EXPECT_EQ(aliases(notifier->state()), QStringList({"B"}));
  EXPECT_EQ(aliases(readFavoriteDevices(*store.reopen())), QStringList({"B"}));
}

TEST_F(FavoritesNotifierTest, ActionsArrivingTogetherAllSurvive) {
  fill({"A", "B"});
  // All three actions are dispatched before the first is waited for. Each must build on the result
  // of the one before, or a later write would drop an earlier change.
  auto first = notifier->dispatch(UpdateFavoriteEndpointAction{QStringLiteral("fp-A"), "A", "10.0.0.7", 41283});
  auto second = notifier->dispatch(UpdateFavoriteEndpointAction{QStringLiteral("fp-B"), "B", "10.0.0.8", 41283});
  auto third = notifier->dispatch(AddOrReplaceFavoriteAction{favorite("C")});
  test::run(std::move(first));
  test::run(std::move(second));
  test::run(std::move(third));
  ASSERT_EQ(notifier->state().size(), 3);
  EXPECT_EQ(notifier->state()[0].ip, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(notifier->state()[1].ip, QStringLiteral("10.0.0.8"));
  EXPECT_EQ(readFavoriteDevices(*store.reopen()), notifier->state());
}

// Callers dispatch from coroutines with the action built in the co_await expression itself.
QCoro::Task<> dispatchFromACoroutine(FavoritesNotifier& notifier) {
  // Starting from A, the list becomes A, B, then A, B2, then B2, A, and finally B2 alone.
  co_await notifier.dispatch(AddOrReplaceFavoriteAction{favorite("B")});
  co_await notifier.dispatch(UpdateFavoriteEndpointAction{QStringLiteral("fp-B"), QStringLiteral("B2"), "10.0.0.2", 2});
  co_await notifier.dispatch(ReorderFavoritesAction{1, 0});
  co_await notifier.dispatch(RemoveFavoriteAction{QStringLiteral("fp-A")});
}

TEST_F(FavoritesNotifierTest, ActionsBuiltInsideACoAwaitSurvive) {
  fill({"A"});
  test::run(dispatchFromACoroutine(*notifier));
  ASSERT_EQ(aliases(notifier->state()), QStringList({"B2"}));
  const FavoriteDevice copy = notifier->state().first();  // touches every string the actions handed over
  EXPECT_EQ(copy.fingerprint, QStringLiteral("fp-B"));
  EXPECT_EQ(readFavoriteDevices(*store.reopen()), notifier->state());
}

TEST_F(FavoritesNotifierTest, FailedWriteFailsTheActionAndKeepsTheState) {
  fill({"A"});
  const auto before = notifier->state();
  // Comes after fill, which has to write the starting list itself.
  store.breakWrites();
  EXPECT_ANY_THROW(test::run(notifier->dispatch(AddOrReplaceFavoriteAction{favorite("B")})));
  EXPECT_EQ(notifier->state(), before);
}

}  // namespace
}  // namespace calvane
