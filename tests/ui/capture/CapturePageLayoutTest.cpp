/*
 * Drives the QML capture page and the pairing page in a real window with synthesized mouse clicks,
 * then checks items by object name, the page's controller, the container's state and the calls the
 * fixture recorded. One engine serves the whole suite, and the scope set on it is swapped so that
 * each test's page sees that test's own container. A test fills favorites and devices first, then
 * calls load(), then clicks. What may change with a delay is polled with the QTRY macros instead
 * of being read once.
 */
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include "i18n/LocaleSettings.h"
#include "i18n/TranslationProvider.h"
#include "ui/controls/QmlScope.h"
#include "ui/theme/Theme.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"
#include "common/Utils.h"
#include "support/TestSupport.h"
#include "ui/capture/CaptureController.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/shell/Navigator.h"
#include "app/QmlRegistration.h"
#include "ui/ScreensTestSupport.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/SnackBarPresenter.h"

namespace calvane {
namespace {

using test::favoriteOf;
using test::peer;

// The capture page in a real window over the screens' test container.
class CapturePageLayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Kept until the process ends: QML singletons and their engine must not be torn down after the
    // application object.
    s_scope.snackBars = new SnackBarPresenter;
    s_scope.translations = new TranslationProvider(LocaleSettings::instance());
    s_scope.theme = new Theme;
    s_scope.screens = new ScreenRegistry;
    s_scope.shell = new ShellServices;
    // Every test's view shares one engine (and so its singletons); each test gives it its container.
    s_engine = new QQmlEngine;
    prepareEngine(*s_engine);
  }

  void SetUp() override {
    // Works on a copy, so the shared scope never holds a pointer to a container that dies with its
    // test.
    QmlScope scope = s_scope;
    scope.container = fixture.container.get();
    setQmlScope(*s_engine, scope);
    // The root item follows the window, so view.resize() sets the size the page is laid out in.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(600, 1400);
  }
  void TearDown() override {
    // The page goes first, while its container still exists; only then does the engine return to
    // the scope without one.
    view.setSource({});
    setQmlScope(*s_engine, s_scope);
  }

  // ASSERT_* returns only from the function it stands in, and that function must return void. A
  // failure here therefore ends load() but not the test that called it.
  void load() {
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Calvane/CapturePage.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The controller is found beneath the root object, so the pointer is good only while this page
    // is loaded.
    controller = view.rootObject()->findChild<CaptureController*>(QStringLiteral("captureController"));
    ASSERT_TRUE(controller);
  }
  // By object name, in the page or in the window's overlay (menus).
  QQuickItem* item(const QString& name) const {
    if (auto* found = view.rootObject()->findChild<QQuickItem*>(name)) return found;
    return inTree(view.contentItem(), name);
  }
  static QQuickItem* inTree(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems()) {
      if (auto* found = inTree(child, name)) return found;
    }
    return nullptr;
  }
  // Shown on screen: visible itself and inside every ancestor.
  bool shown(const QString& name) const {
    // A missing item counts as not shown. isVisible() already takes in the ancestors, while height
    // and opacity are the item's own: one collapsed to height 0 or faded to opacity 0 fails
    // although it is visible.
    auto* i = item(name);
    return i && i->isVisible() && i->height() > 0 && i->opacity() > 0;
  }
  // The click goes to a window position, not to the item, so whatever lies on top there receives
  // it. A 100 x 40 item at (20, 300) is clicked at (70, 320). The wait lets the event loop run the
  // effects.
  void click(QQuickItem* target) {
    ASSERT_TRUE(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    QTest::qWait(50);
  }

  static inline QQmlEngine* s_engine = nullptr;
  static inline QmlScope s_scope;
  test::ScreensFixture fixture{2};
  // Declared after the fixture and so destroyed before it. The engine pointer is read when each
  // test object is built, which is after SetUpTestSuite().
  QQuickView view{s_engine, nullptr};
  CaptureController* controller = nullptr;
};

// Both peers are favorites, but the second is marked hidden, so it has a card only behind the
// toggle, and under another object name.
TEST_F(CapturePageLayoutTest, ShowMoreTogglesTheHiddenSectionWithItsHint) {
  const Device visible = peer("10.0.0.1", "a");
  const Device hidden = peer("10.0.0.2", "b");
  test::run(fixture.container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(visible))));
  test::run(fixture.container->read(favoritesProvider)
                .dispatch(AddOrReplaceFavoriteAction(favoriteOf(hidden).withHideDevice(true))));
  fixture.feed->setDevices({visible, hidden});
  load();
  EXPECT_TRUE(shown("deviceCard_10.0.0.1"));
  EXPECT_FALSE(shown("hiddenCard_10.0.0.2"));
  EXPECT_FALSE(shown("captureListHint"));

  click(item("showMoreToggle"));
  EXPECT_TRUE(controller->showMore());
  QTRY_VERIFY(shown("hiddenCard_10.0.0.2"));
  // Pictures are written only when the variable names a directory; otherwise the wait is skipped
  // too.
  if (const QString dir = qEnvironmentVariable("CALVANE_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QTest::qWait(600);
    view.grabWindow().save(dir + QStringLiteral("/capture-show-more.png"));
  }
  EXPECT_TRUE(shown("captureListHint"));
  EXPECT_TRUE(shown("needHelp"));
  click(item("needHelp"));
  EXPECT_EQ(fixture.openedUrls.size(), 1u);

  click(item("showMoreToggle"));
  EXPECT_FALSE(controller->showMore());
  // The controller's flag flips at once, but the hint may leave the screen later, so this is
  // polled for up to 2 s.
  QTRY_VERIFY_WITH_TIMEOUT(!shown("captureListHint"), 2000);
}

TEST_F(CapturePageLayoutTest, FilterMenuMovesATypeBehindShowMore) {
  fixture.feed->setDevices({peer("10.0.0.1", "a", DeviceType::mac), peer("10.0.0.2", "b", DeviceType::windows)});
  load();
  EXPECT_TRUE(shown("deviceCard_10.0.0.1"));
  EXPECT_TRUE(shown("thisDeviceCard"));
  click(item("filterButton"));
  auto* entry = item(QStringLiteral("filterEntry%1").arg(deviceTypeIndex(DeviceType::mac)));
  QTRY_VERIFY(entry && entry->isVisible());
  QTest::qWait(300);  // the menu's opening transition
  click(entry);
  // The hidden types are a bit mask: mac is bit 2, value 4. Hiding this computer below adds bit 6,
  // value 64, which makes 68.
  QTRY_COMPARE(fixture.container->read(settingsProvider).state().hideDeviceTypes, 1 << 2);
  // Stricter than !shown(): the card must no longer exist under this name, not merely be
  // invisible.
  QTRY_VERIFY(!item("deviceCard_10.0.0.1"));
  EXPECT_TRUE(shown("deviceCard_10.0.0.2"));
  // The menu stays open: hide this computer too.
  click(item(QStringLiteral("filterEntry%1").arg(deviceTypeIndex(DeviceType::thisDevice))));
  QTRY_COMPARE(fixture.container->read(settingsProvider).state().hideDeviceTypes, (1 << 2) | (1 << 6));
  // The menu is still open and has to close before the toggle on the page can be clicked.
  QTest::keyClick(&view, Qt::Key_Escape);
  QTRY_VERIFY(!shown("thisDeviceCard"));

  click(item("showMoreToggle"));
  QTRY_VERIFY(shown("hiddenCard_10.0.0.1"));
  EXPECT_TRUE(shown("thisDeviceCard"));
}

TEST_F(CapturePageLayoutTest, MonitorButtonOnlyOnPairedCardsWithSeveralMonitorsInScreenMode) {
  const Device desk = peer("10.0.0.1", "a", DeviceType::windows, 3);
  const Device laptop = peer("10.0.0.2", "b", DeviceType::windows, 1);
  test::run(fixture.container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(desk))));
  test::run(fixture.container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(laptop))));
  fixture.feed->setDevices({desk, laptop});
  load();
  auto* deskCard = item("deviceCard_10.0.0.1");
  auto* laptopCard = item("deviceCard_10.0.0.2");
  ASSERT_TRUE(deskCard && laptopCard);
  auto* button = deskCard->findChild<QQuickItem*>("monitorButton");
  ASSERT_TRUE(button);
  EXPECT_EQ(deskCard->findChild<QQuickItem*>("monitorNumber")->property("text").toString(), "1:");
  // With a single monitor the button is not created at all, so the lookup gives null.
  EXPECT_FALSE(laptopCard->findChild<QQuickItem*>("monitorButton"));
  click(button);
  ASSERT_EQ(fixture.monitorsSet.size(), 1u);
  EXPECT_EQ(fixture.monitorsSet[0].second, 1);
  EXPECT_TRUE(fixture.captures.empty());  // the button is no tap on the card
  click(laptopCard);
  ASSERT_EQ(fixture.captures.size(), 1u);
  EXPECT_EQ(fixture.captures[0].first, laptop);

  click(item("modeTab1"));
  EXPECT_EQ(controller->mode(), 1);
  // Uses the card pointer found before the mode change, so the card itself has to survive and only
  // its button may go.
  QTRY_VERIFY(!deskCard->findChild<QQuickItem*>("monitorButton"));
  click(item("modeTab0"));
  EXPECT_EQ(controller->mode(), 0);
}

TEST_F(CapturePageLayoutTest, ATappedCardShowsThatItWaitsAndTakesNoSecondTap) {
  const Device desk = peer("10.0.0.1", "a");
  test::run(fixture.container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(desk))));
  fixture.feed->setDevices({desk});
  bool answered = false;
  // Replaces the fixture's capture call with one that records the request, then stays pending
  // until the test sets the flag, checked every 20 ms.
  fixture.capture->captureTarget = [&](Device d, std::optional<int> m) -> QCoro::Task<> {
    fixture.captures.emplace_back(std::move(d), m);
    while (!answered) co_await delayMillis(20);  // a silent peer
  };
  load();
  auto* card = item("deviceCard_10.0.0.1");
  ASSERT_TRUE(card);
  click(card);
  QTRY_VERIFY(card->findChild<QQuickItem*>("cardWaitingText"));
  EXPECT_EQ(card->findChild<QQuickItem*>("cardWaitingText")->property("text").toString(), "Asking for a screenshot…");
  EXPECT_FALSE(card->findChild<QQuickItem*>("cardAddress"));
  if (const QString dir = qEnvironmentVariable("CALVANE_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QTest::qWait(300);
    view.grabWindow().save(dir + QStringLiteral("/capture-card-waiting.png"));
  }
  click(card);
  click(card);
  EXPECT_EQ(fixture.captures.size(), 1u);
  // Lets the pending call finish. That must happen before the test returns, because the coroutine
  // refers to this local variable.
  answered = true;
  QTRY_VERIFY(card->findChild<QQuickItem*>("cardAddress"));
  EXPECT_FALSE(card->findChild<QQuickItem*>("cardWaitingText"));
}

// Whether `inner` lies wholly inside `outer`'s height.
bool insideHeightOf(QQuickItem* inner, QQuickItem* outer) {
  // Mapping into the outer item's coordinates takes in every offset between the two, scrolling
  // included. In an outer item 500 high, an inner one 48 high passes at 440 (ends at 488) and
  // fails at 460 (ends at 508).
  const QRectF box = inner->mapRectToItem(outer, QRectF(0, 0, inner->width(), inner->height()));
  return box.top() >= 0 && box.bottom() <= outer->height();
}

// The pairing page in a window of the given size: compact below 550 px under the bar, and both
// answers in view without scrolling from the window's minimum size (400 x 500) up.
TEST_F(CapturePageLayoutTest, PairingPageTurnsCompactBelow550PixelsAndShowsTheCandidate) {
  auto seams = std::make_shared<PairingPageSeams>();
  FavoriteDevice candidate = favoriteOf(peer("10.0.0.7", "a", DeviceType::mac, std::nullopt, "<b>Mac</b> mini"));
  PairingRequestController controller(candidate, seams, Navigator::instance());
  struct Case {
    int width, height;
    bool compact;
  };
  // Heights 600 and 610 straddle the limit: with a bar of more than 50 and at most 60 px, the
  // first leaves under 550 and the second at least 550.
  for (const Case c : {Case{400, 500, true}, Case{500, 600, true}, Case{500, 610, false}, Case{820, 680, false}}) {
    // Initial properties apply only to a root object created afterwards, so they come before
    // setSource().
    view.setInitialProperties({{"controller", QVariant::fromValue<QObject*>(&controller)}});
    view.resize(c.width, c.height);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Calvane/PairingRequestPage.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.rootObject()->height(), c.height);
    EXPECT_EQ(view.rootObject()->property("compact").toBool(), c.compact) << c.height;
    // A peer's name is shown as it is, never as markup.
    auto* name = item("pairingDeviceName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), "<b>Mac</b> mini");
    // The text property returns the raw string in any format, so the format needs its own check:
    // AutoText, the default, would render the tags.
    EXPECT_EQ(name->property("textFormat").toInt(), Qt::PlainText);
    for (const char* answer : {"pairingApprove", "pairingDecline"}) {
      auto* button = item(QString::fromLatin1(answer));
      ASSERT_TRUE(button);
      EXPECT_TRUE(insideHeightOf(button, view.rootObject())) << answer << " at " << c.width << "x" << c.height;
    }
    // Proves that the buttons are in view without the page having been scrolled.
    EXPECT_EQ(item("pairingScroller")->property("contentY").toDouble(), 0.0);
    if (const QString dir = qEnvironmentVariable("CALVANE_SCREENSHOT_DIR"); !dir.isEmpty()) {
      view.grabWindow().save(QStringLiteral("%1/pairing-%2x%3.png").arg(dir).arg(c.width).arg(c.height));
    }
    // Destroys the page before the next size, and the last one before the local controller it
    // points to.
    view.setSource({});
  }
}

}  // namespace
}  // namespace calvane
