/*
 * Exercises the state behind the welcome pages and the about page without any view. The welcome
 * tests take the finishing action and the settings from a fixture container and check the flows
 * guarded against double starts, the `finished` signal, the page a wheel turn leads to and the
 * language choice. The about test checks the icon chosen for a pixel ratio, the fixed texts and
 * the two links, with the link opener replaced.
 */
#include <QCoroTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "i18n/LocaleSettings.h"
#include "settings/SettingsNotifier.h"
#include "ui/about/AboutPageController.h"
#include "ui/UiTestSupport.h"
#include "ui/welcome/WelcomePageState.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;

TEST(WelcomePageState, FinishRunsOnceAndAFailureEnablesTheButtonsAgain) {
  test::ShellFixture fixture;
  auto& actions = fixture.container->read(welcomeActionsProvider);
  int runs = 0;
  bool fail = false;
  // The lambda holds this test's locals by reference, so each task it starts has to end before the
  // test returns.
  actions.finish = [&]() -> QCoro::Task<> {
    ++runs;
    // The pause keeps the first flow unfinished while the second is started; without it there
    // would be no overlap to test.
    co_await QCoro::sleepFor(5ms);
    if (fail) throw std::runtime_error("disk full");
  };
  WelcomePageState page(*fixture.container);
  QSignalSpy announced(&page, &WelcomePageState::finished);

  // A QCoro task starts running when called and goes on to its first suspension, so the page is
  // already finishing before the task is awaited.
  auto first = page.finishFlow();
  EXPECT_TRUE(page.finishing());
  auto second = page.finishFlow();  // while finishing: nothing
  test::run(std::move(first));
  test::run(std::move(second));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(page.finishing());

  // The exception must stay inside the flow: test::run returns normally and the flag is cleared,
  // so finishing can be tried again.
  fail = true;
  test::run(page.finishFlow());
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(page.finishing());
  // With the shell's action installed the pages do not announce the end themselves.
  EXPECT_EQ(announced.count(), 0);

  // Pushed again from the settings, finishing only closes the page.
  page.setOverlay(false);
  test::run(page.finishFlow());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(announced.count(), 1);
}

// The result is the index of the page to turn to, or -1 when the wheel is not for the strip. The
// pages run from 0 to 2.
TEST(WelcomePageState, WheelTurnsTheStripOnlyOverItAndWithinThePages) {
  test::ShellFixture fixture;
  WelcomePageState page(*fixture.container);
  struct Case {
    const char* name;
    int pageIndex;
    double dx, dy;
    bool overStrip, pageCanScroll;
    int target;
  };
  // The larger movement decides: -200 sideways outweighs 40 vertically, so page 1 turns back to 0.
  // Away from the strip the wheel turns pages only if the page itself has nothing to scroll.
  const Case cases[] = {
      {"forward over the strip", 0, 0, 120, true, true, 1},
      {"backward", 1, 0, -120, true, true, 0},
      {"sideways dominates", 1, -200, 40, true, false, 0},
      {"forward on the last page", 2, 0, 120, true, true, -1},
      {"over the tagline of a scrolling page", 0, 0, 120, false, true, -1},
      {"over the tagline, page cannot scroll", 0, 0, 120, false, false, 1},
      {"no movement", 0, 0, 0, true, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page.setPageIndex(c.pageIndex);
    EXPECT_EQ(page.wheelTarget(c.dx, c.dy, c.overStrip, c.pageCanScroll), c.target);
  }
  page.setPageIndex(0);
  EXPECT_TRUE(page.canGoTo(1));
  page.setAnimating(true);
  EXPECT_FALSE(page.canGoTo(1));  // a second Next while the strip turns
  page.setAnimating(false);
  // The page already shown is no target, and neither is 3, one past the last.
  EXPECT_FALSE(page.canGoTo(0));
  EXPECT_FALSE(page.canGoTo(3));
}

TEST(WelcomePageState, LanguageRowsAndChoice) {
  test::ShellFixture fixture;
  WelcomePageState page(*fixture.container);
  // The badge shows the language part alone, so the script in zh-Hant is dropped.
  EXPECT_EQ(languageBadgeCode(AppLocale::zhHant), QStringLiteral("ZH"));
  EXPECT_EQ(languageBadgeCode(AppLocale::de), QStringLiteral("DE"));
  const auto rows = page.languages();
  // A language added to the app changes this count, and may move the row checked next.
  ASSERT_EQ(rows.size(), 22);
  EXPECT_EQ(rows.at(21).toMap().value(QStringLiteral("tag")), QStringLiteral("zh-Hant"));
  EXPECT_EQ(page.selectedTag(), QString());  // following the device: no item chosen

  test::run(page.selectLanguageFlow(QStringLiteral("de")));
  EXPECT_EQ(fixture.container->read(settingsProvider).state().locale, AppLocale::de);
  EXPECT_EQ(page.selectedTag(), QStringLiteral("de"));
  test::run(page.selectLanguageFlow(QStringLiteral("xx")));  // no such language: nothing
  EXPECT_EQ(fixture.container->read(settingsProvider).state().locale, AppLocale::de);
}

TEST(AboutPage, IconFollowsThePixelRatioAndTextsFollowThePlatform) {
  struct Case {
    double ratio;
    const char* file;
  };
  // The cases fit 256 pixels times the ratio, rounded up to the next icon: 1.5 needs 384 and takes
  // 512, 2.0 needs exactly 512, 2.5 needs 640 and takes 1024.
  const Case cases[] = {{1.0, "app_icon-256.png"}, {1.5, "app_icon-512.png"}, {2.0, "app_icon-512.png"},
                        {2.5, "app_icon-1024.png"}};
  for (const auto& c : cases) EXPECT_TRUE(appIconPath(c.ratio).endsWith(QString::fromUtf8(c.file))) << c.ratio;

  AboutPageController about;
  EXPECT_EQ(about.versionText(), QStringLiteral("Version: ") + QStringLiteral(CALVANE_VERSION));
  EXPECT_EQ(about.platformNote(), QStringLiteral("Supported platforms: Android, iOS, Linux, Mac and Windows."));
  QList<QUrl> opened;
  about.openUrl = [&](const QUrl& url) { opened << url; };
  about.openTerms();
  about.openPrivacy();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_NE(opened[0], opened[1]);
}

}  // namespace
}  // namespace calvane
