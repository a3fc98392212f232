#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "common/Utils.h"
#include "platform/FakeWindowManager.h"
#include "app/WindowDimensionsService.h"
#include "app/WindowWatcher.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsTestSupport.h"

using namespace calvane;
using calvane::test::FakeWindowManager;
using calvane::test::StoreFixture;

namespace {

// Saves that take their time or fail, to see what a close does when the store does not keep up.
class ScriptedDimensions : public WindowDimensionsService {
 public:
  using WindowDimensionsService::WindowDimensionsService;
  QCoro::Task<> saveDimensions(QPoint, QSize) override {
    ++saves;
    const int delay = delayMs;
    const bool failing = fail;
    if (delay > 0) co_await delayMillis(delay);
    if (failing) throw std::runtime_error("disk full");
  }
  int saves = 0;
  int delayMs = 0;
  bool fail = false;
};

class WindowWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { persistence = f.open(); }

  void setCloseToTray(bool enabled) { test::run(persistence->setCloseToTray(enabled)); }

  std::unique_ptr<WindowWatcher> makeWatcher(std::vector<state::Override> extra = {}) {
    std::vector<state::Override> overrides{persistenceProvider.overrideWithShared(persistence),
                                           windowManagerProvider.overrideWithShared(window)};
    for (auto& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<state::Container>(std::move(overrides));
    WindowWatcherOptions options;
    options.exitApp = [this](bool alreadyHidden) -> QCoro::Task<> {
      exits.push_back(alreadyHidden);
      if (failExit) throw std::runtime_error("window refused to go");
      co_return;
    };
    options.trayAvailable = [this] { return trayAvailable; };
    return std::make_unique<WindowWatcher>(*container, std::move(options));
  }

  std::optional<QPointF> savedPosition() const { return persistence->getWindowDimensions().position; }
  // The file, not only the store's copy: the write must be done before the folder goes.
  bool fileHolds(QPoint position) const {
    const QJsonObject bounds =
        QJsonDocument::fromJson(f.readFile().value("window_dimensions").toString().toUtf8()).object();
    return bounds.value("x").toDouble() == position.x() && bounds.value("y").toDouble() == position.y();
  }

  StoreFixture f;
  std::shared_ptr<PersistenceService> persistence;
  std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
  std::unique_ptr<state::Container> container;
  std::vector<bool> exits;
  bool trayAvailable = true;
  bool failExit = false;
};

}  // namespace

TEST_F(WindowWatcherTest, ARunOfMovesSavesOnce300MsAfterTheLastOne) {
  auto watcher = makeWatcher();
  for (int i = 1; i <= 5; ++i) {
    window->userMoves(QPoint(100 * i, 50));
    if (i < 5) QTest::qWait(100);
  }
  QElapsedTimer sinceLast;
  sinceLast.start();
  window->userResizes(QSize(900, 700));  // a resize belongs to the same run

  ASSERT_TRUE(QTest::qWaitFor([&] { return savedPosition().has_value(); }, 2000));
  EXPECT_GE(sinceLast.elapsed(), 280) << "saved before the quiet period ended";
  // The first save already holds the last event's bounds: nothing was saved in between.
  const WindowDimensions expected{QSizeF(900, 700), QPointF(500, 50)};
  EXPECT_EQ(persistence->getWindowDimensions(), expected);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fileHolds(QPoint(500, 50)); }, 1000));
}

TEST_F(WindowWatcherTest, MovesOffEveryDisplayNeverReplaceTheStoredBounds) {
  test::run(persistence->setWindowDimensions(QPointF(100, 100), QSizeF(820, 680)));
  auto watcher = makeWatcher();
  window->userMoves(QPoint(-1200, 100));
  QTest::qWait(450);
  EXPECT_EQ(savedPosition(), QPointF(100, 100));
}

TEST_F(WindowWatcherTest, CloseFollowsCloseToTrayAndKeepsTheWindowReachable) {
  struct Case {
    const char* name;
    bool closeToTray;
    bool trayAvailable;
    QStringList failing;
    bool visibleAfter;
    bool minimizedAfter;
    std::vector<bool> exits;  // the windowAlreadyHidden flag of each exitApp call
    const char* logged;
  };
  const Case cases[] = {
      {"to tray", true, true, {}, false, false, {}, nullptr},
      {"exit", false, true, {}, false, false, {true}, nullptr},
      {"no tray host: minimised instead of hidden", true, false, {}, true, true, {}, nullptr},
      {"no tray host, exit", false, false, {}, false, false, {true}, nullptr},
      {"hide fails: minimised", true, true, {"hide"}, true, true, {}, "Failed to hide window while closing"},
      {"hide fails, exit hides again", false, true, {"hide"}, true, false, {false}, "Failed to hide window while closing"},
      {"hide and minimise fail", true, true, {"hide", "minimize"}, true, false, {},
       "Failed to minimize window after hide failure"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint corner(120 + index++, 80);
    setCloseToTray(c.closeToTray);
    trayAvailable = c.trayAvailable;
    window = std::make_shared<FakeWindowManager>();
    window->userMoves(corner);
    window->failing = c.failing;
    exits.clear();
    auto watcher = makeWatcher();
    test::LogCapture log;

    Q_EMIT window->closeRequested();  // what the close button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher->isClosing() || !exits.empty(); }, 1000));

    EXPECT_EQ(window->visible, c.visibleAfter);
    EXPECT_EQ(window->minimized, c.minimizedAfter);
    EXPECT_EQ(exits, c.exits);
    EXPECT_EQ(savedPosition(), QPointF(corner)) << "bounds saved during the close";
    if (c.logged) {
      EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)));
    }
    // Only a close that ended in exitApp stays closed.
    EXPECT_EQ(watcher->isClosing(), !c.exits.empty());
  }
}

TEST_F(WindowWatcherTest, AfterClosingToTrayMovesAreSavedAgain) {
  setCloseToTray(true);
  auto watcher = makeWatcher();
  test::run(watcher->onWindowClose());
  window->userMoves(QPoint(300, 200));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fileHolds(QPoint(300, 200)); }, 1000));
}

TEST_F(WindowWatcherTest, ASecondCloseWhileOneRunsDoesNothing) {
  setCloseToTray(false);
  auto service = std::make_shared<ScriptedDimensions>(persistence, window);
  service->delayMs = 50;
  auto watcher = makeWatcher({windowDimensionsProvider.overrideWithShared(service)});

  auto first = watcher->onWindowClose();
  test::run(watcher->onWindowClose());
  test::run(std::move(first));
  test::run(watcher->onWindowClose());  // after exitApp too
  EXPECT_EQ(exits, std::vector<bool>{true});
  EXPECT_EQ(window->calls.count("hide"), 1);
  EXPECT_EQ(service->saves, 1);
}

TEST_F(WindowWatcherTest, ASlowOrFailingSaveDoesNotHoldUpTheExit) {
  setCloseToTray(false);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing save" : "slow save");
    exits.clear();
    auto service = std::make_shared<ScriptedDimensions>(persistence, window);
    service->delayMs = fail ? 0 : 1000;
    service->fail = fail;
    auto watcher = makeWatcher({windowDimensionsProvider.overrideWithShared(service)});
    test::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    test::run(watcher->onWindowClose());
    EXPECT_LT(clock.elapsed(), 700);
    EXPECT_EQ(exits, std::vector<bool>{true});
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to persist window dimensions while closing")));
  }
}

TEST_F(WindowWatcherTest, AFailedExitLetsTheNextCloseTryAgain) {
  setCloseToTray(false);
  failExit = true;
  auto watcher = makeWatcher();
  test::LogCapture log;
  test::run(watcher->onWindowClose());
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to close window")));
  EXPECT_FALSE(watcher->isClosing());
  test::run(watcher->onWindowClose());
  EXPECT_EQ(exits.size(), 2u);
}

TEST_F(WindowWatcherTest, CloseCancelsAPendingSave) {
  setCloseToTray(true);
  auto service = std::make_shared<ScriptedDimensions>(persistence, window);
  auto watcher = makeWatcher({windowDimensionsProvider.overrideWithShared(service)});
  window->userMoves(QPoint(10, 10));
  test::run(watcher->onWindowClose());
  QTest::qWait(400);
  EXPECT_EQ(service->saves, 1) << "only the close's own save";
}

TEST_F(WindowWatcherTest, PreventCloseIsTurnedOnAfterTheFirstFrame) {
  auto watcher = makeWatcher();
  EXPECT_FALSE(window->preventClose);
  watcher->enablePreventClose();
  EXPECT_TRUE(window->preventClose);

  window->failing << "setPreventClose";
  test::LogCapture log;
  watcher->enablePreventClose();
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to set prevent close")));
}
