/*
 * Tests the devices page's flows for reordering, editing, deleting and renaming, and the state
 * behind the dialog that edits a favourite. The page asks its questions through replaceable
 * functions, which here record the question and return an answer the test has set beforehand.
 * Favourites go through the notifier to storage and back into the page's list, so tests compare
 * all three. A rename reaches the server only through the settings follower, which runs as well
 * and has to settle before its effects are checked.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <chrono>
#include <stdexcept>

#include "discovery/SettingsFollower.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"
#include "ui/UiTestSupport.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/devices/DevicesPageController.h"
#include "ui/devices/EditFavoriteDialogState.h"
#include "ui/shell/Navigator.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;

// The id, fingerprint and pair id derive from the name, so favourites of different names stay
// distinct although they share one address and port. Calling it again with the same name gives an
// equal favourite, which the tests use for comparison and replacement.
FavoriteDevice favorite(const QString& name) {
  FavoriteDevice f;
  f.id = QStringLiteral("id-") + name;
  f.fingerprint = QStringLiteral("fp-") + name;
  f.ip = QStringLiteral("10.0.0.1");
  f.port = 41283;
  f.alias = name;
  f.deviceType = DeviceType::windows;
  f.pairId = QStringLiteral("pair-") + name;
  return f;
}

// The names as the page shows them, custom names included, while aliases() reads the device's own
// alias, which an edit leaves alone.
QStringList titles(const KeyedListModel& model) {
  QStringList out;
  for (const auto& row : model.rows()) out << row.value(QStringLiteral("title")).toString();
  return out;
}

QStringList aliases(const QList<FavoriteDevice>& list) {
  QStringList out;
  for (const auto& f : list) out << f.alias;
  return out;
}

// The fixture holds three stored favourites, the page and the running follower. Tests set the
// answer fields before they start a flow, since the replaced functions read them when called.
class DevicesPageControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The favourites are written before the page is created, so that the page starts with A, B and
    // C in this order.
    test::run(writeFavoriteDevices(*fixture.persistence, {favorite("A"), favorite("B"), favorite("C")}));
    page = std::make_unique<DevicesPageController>(*fixture.container, navigator);
    auto& seams = page->seams();
    seams.askText = [this](QString title, QString text) -> QCoro::Task<std::optional<QString>> {
      asked << title << text;
      co_return std::optional<QString>(textAnswer);  // a copy: co_return moves from an lvalue
    };
    seams.confirm = [this](QString title, QString message) -> QCoro::Task<bool> {
      asked << title << message;
      // The pause suspends the flow at its question. This gives a test the chance to destroy the
      // page before the answer arrives; without it the flow would run on at once.
      co_await QCoro::sleepFor(5ms);
      co_return confirmAnswer;
    };
    seams.editFavorite = [this](FavoriteDevice f) -> QCoro::Task<std::optional<FavoriteDevice>> {
      asked << f.alias;
      co_await QCoro::sleepFor(5ms);
      co_return std::optional<FavoriteDevice>(editAnswer);
    };
    // The settings follower as the application runs it, with the server and discovery recorded.
    SettingsFollowerSeams followerSeams;
    followerSeams.restartServer = [this](QString alias,
                                         int port) -> QCoro::Task<std::optional<std::pair<QString, int>>> {
      // Records name and port as "Studio:50000". The answer is the name and port the server came
      // back with, or nothing when it did not start.
      restarts << QStringLiteral("%1:%2").arg(alias).arg(port);
      co_return std::optional<std::pair<QString, int>>(restartAnswer);
    };
    followerSeams.clearNearbyDevices = [this] { ++clears; };
    followerSeams.restartMulticast = []() -> QCoro::Task<bool> { co_return true; };
    followerSeams.startLightSmartScan = [this] { ++scans; };
    followerSeams.greetPairedPeers = [] {};
    follower = std::make_unique<SettingsFollower>(*fixture.container, followerSeams);
    follower->start();
  }

  FavoritesNotifier& favorites() { return fixture.container->read(favoritesProvider); }
  SettingsNotifier& settings() { return fixture.container->read(settingsProvider); }

  // Declared first and so destroyed last: the page and the follower are both built on its
  // container.
  test::ShellFixture fixture;
  Navigator navigator;
  std::unique_ptr<DevicesPageController> page;
  std::unique_ptr<SettingsFollower> follower;
  QStringList asked, restarts;
  // In these optional answers an empty optional stands for a dismissed dialog, or for a server
  // that did not start.
  std::optional<QString> textAnswer;
  bool confirmAnswer = false;
  std::optional<FavoriteDevice> editAnswer;
  std::optional<std::pair<QString, int>> restartAnswer;
  int clears = 0, scans = 0;
};

TEST_F(DevicesPageControllerTest, DraggingTheFirstOfThreeToTheEndStoresTheNewOrder) {
  // A QCoro task starts running when it is created, so the page has already moved the row by the
  // time the call returns, and test::run() only waits for the rest. The second index is the final
  // place: A from 0 to 2 gives B, C, A.
  auto task = page->reorderFavoritesFlow(0, 2);
  // The list shows the drop before the store has published it.
  EXPECT_EQ(titles(page->model()), QStringList({"B", "C", "A"}));
  test::run(std::move(task));
  EXPECT_EQ(aliases(favorites().state()), QStringList({"B", "C", "A"}));
  EXPECT_EQ(aliases(readFavoriteDevices(*fixture.persistence)), QStringList({"B", "C", "A"}));
  EXPECT_EQ(titles(page->model()), QStringList({"B", "C", "A"}));
}

TEST_F(DevicesPageControllerTest, EditedFavouriteIsStoredAndShownUnderItsNewName) {
  editAnswer = favorite("B").withEditedAlias(QStringLiteral("Office")).withAllowCapture(false);
  test::run(page->editFavoriteFlow(1));
  EXPECT_EQ(asked, QStringList({"B"}));
  // The whole favourite is compared, so the capture setting must have been stored along with the
  // new name.
  EXPECT_EQ(favorites().state().at(1), *editAnswer);
  EXPECT_EQ(titles(page->model()), QStringList({"A", "Office", "C"}));

  // Cancelled: nothing changes.
  editAnswer.reset();
  // Compared in storage and not just in the list, so that a cancelled edit that still wrote
  // something would be noticed.
  const auto before = readFavoriteDevices(*fixture.persistence);
  test::run(page->editFavoriteFlow(0));
  EXPECT_EQ(readFavoriteDevices(*fixture.persistence), before);
}

TEST_F(DevicesPageControllerTest, EditConfirmedAfterThePageClosedIsStillStored) {
  editAnswer = favorite("A").withHideDevice(true);
  auto task = page->editFavoriteFlow(0);
  // The flow is waiting for the dialog's answer here. An edit that is confirmed later must reach
  // the store without the page.
  page.reset();
  test::run(std::move(task));
  EXPECT_TRUE(favorites().state().at(0).hideDevice);
}

TEST_F(DevicesPageControllerTest, DeleteAsksWithTheShownNameAndActsOnlyOnConfirmation) {
  // Replaces B with a renamed copy, still three favourites, so the question below must use the
  // custom name and not the alias.
  test::run(favorites().dispatch(AddOrReplaceFavoriteAction(favorite("B").withEditedAlias(QStringLiteral("Office")))));
  confirmAnswer = false;
  test::run(page->deleteFavoriteFlow(1));
  EXPECT_EQ(asked, QStringList({"Delete Office?", "This action cannot be undone."}));
  EXPECT_EQ(favorites().state().size(), 3);

  confirmAnswer = true;
  test::run(page->deleteFavoriteFlow(1));
  EXPECT_EQ(aliases(readFavoriteDevices(*fixture.persistence)), QStringList({"A", "C"}));
  EXPECT_EQ(page->favoriteCount(), 2);
}

TEST_F(DevicesPageControllerTest, DeleteConfirmedAfterThePageClosedDeletesNothing) {
  confirmAnswer = true;
  auto task = page->deleteFavoriteFlow(0);
  // Unlike an edit, a deletion is dropped when the page goes away during the question, even though
  // the answer is yes.
  page.reset();
  test::run(std::move(task));
  EXPECT_EQ(favorites().state().size(), 3);
}

TEST_F(DevicesPageControllerTest, RenameStoresOnlyANewNameWhichTheFollowerAppliesOnce) {
  test::run(settings().setDeviceName(QStringLiteral("Desk")));
  // Lets the follower finish with the name "Desk" first, so that its restart cannot fall into the
  // first case. The port is read only after that.
  test::run(follower->settled());
  const int port = settings().state().port;
  struct Case {
    const char* name;
    std::optional<QString> answer;
    std::optional<std::pair<QString, int>> server;
    QString storedName;
    int storedPort;
    QStringList restarts;
  };
  // The cases build on one another, as the settings are kept between them. "Studio" restarts with
  // the old port, the server answers with 50000, and that port is stored without a second restart;
  // "Attic" therefore restarts with 50000. A dismissed, empty or unchanged name causes no restart.
  const Case cases[] = {
      {"dismissed", std::nullopt, std::nullopt, "Desk", port, {}},
      {"empty", QString(), std::nullopt, "Desk", port, {}},
      {"unchanged", QStringLiteral("Desk"), std::nullopt, "Desk", port, {}},
      // The server's own port is stored back.
      {"server back",
       QStringLiteral("Studio"),
       std::make_pair(QStringLiteral("Studio"), 50000),
       "Studio",
       50000,
       {QStringLiteral("Studio:%1").arg(port)}},
      // The new name stays stored, the port as it was; the peers are still looked for again.
      {"no server", QStringLiteral("Attic"), std::nullopt, "Attic", 50000, {QStringLiteral("Attic:50000")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the records are reset for each case, not the stored settings.
    restarts.clear();
    asked.clear();
    clears = scans = 0;
    textAnswer = c.answer;
    restartAnswer = c.server;
    test::run(page->renameThisDeviceFlow());
    // The flow ends once the name is stored; the restart and the stored port are the follower's
    // work and may still be running.
    test::run(follower->settled());
    EXPECT_EQ(asked.value(0), QStringLiteral("Device name"));
    EXPECT_EQ(restarts, c.restarts);
    EXPECT_EQ(settings().state().deviceName, c.storedName);
    EXPECT_EQ(settings().state().port, c.storedPort);
    // One clearing and one scan go with each restart, also when the server did not come back.
    EXPECT_EQ(clears, c.restarts.size());
    EXPECT_EQ(scans, c.restarts.size());
  }
}

TEST(EditFavoriteDialogState, SaveKeepsTheNameAsTypedAndFallsBackToTheAlias) {
  struct Case {
    const char* name;
    std::optional<QString> editedAlias;
    bool editing;
    QString field;
    std::optional<QString> expected;
  };
  // The field counts only while editing: the first case passes an empty field and still keeps
  // "Office". While editing, blank text removes the custom name, but other text is kept with its
  // spaces. Typing the peer's own alias still stores it as a custom name.
  const Case cases[] = {
      {"untouched custom name", QStringLiteral("Office"), false, QString(), QStringLiteral("Office")},
      {"untouched alias", std::nullopt, false, QString(), std::nullopt},
      {"cleared field, OK without Enter", QStringLiteral("Office"), true, QString(), std::nullopt},
      {"blank field", QStringLiteral("Office"), true, QStringLiteral("   "), std::nullopt},
      {"spaces kept as typed", std::nullopt, true, QStringLiteral("  Lab PC "), QStringLiteral("  Lab PC ")},
      {"the peer's own alias", std::nullopt, true, QStringLiteral("B"), QStringLiteral("B")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditFavoriteDialogState state;
    state.setFavorite(favorite("B").withEditedAlias(c.editedAlias));
    state.setEditing(c.editing);
    const auto saved = state.save(c.field);
    EXPECT_EQ(saved.editedAlias, c.expected);
    // Taking the custom name off leaves a favourite that must equal the original in all other
    // fields.
    EXPECT_EQ(saved.withEditedAlias(std::nullopt), favorite("B"));  // nothing else changed
  }
}

TEST(EditFavoriteDialogState, CommitNameEndsEditingAndResetsABlankFieldToTheAlias) {
  EditFavoriteDialogState state;
  state.setFavorite(favorite("B").withEditedAlias(QStringLiteral("Office")));
  EXPECT_EQ(state.name(), QStringLiteral("Office"));
  EXPECT_TRUE(state.useCustomName());
  state.setEditing(true);
  // Blank text gives back the alias for the field to show, and the custom name is dropped in the
  // same step.
  EXPECT_EQ(state.commitName(QStringLiteral(" ")), QStringLiteral("B"));
  EXPECT_FALSE(state.editing());
  EXPECT_FALSE(state.useCustomName());
  state.setAllowCapture(false);
  state.setHideDevice(true);
  // Editing has ended, so the empty field is ignored here; the missing custom name comes from the
  // commit above.
  const auto saved = state.save(QString());
  EXPECT_EQ(saved.editedAlias, std::nullopt);
  EXPECT_FALSE(saved.allowCapture);
  EXPECT_TRUE(saved.hideDevice);
  // The map QML hands back reads as the same favourite.
  EXPECT_EQ(favoriteFromVariant(state.saveToMap(QString())), saved);
}

}  // namespace
}  // namespace calvane
