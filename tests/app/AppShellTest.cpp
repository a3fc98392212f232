#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "app/AppShell.h"
#include "app/ShellProviders.h"
#include "i18n/LocaleSettings.h"
#include "ui/theme/DynamicColors.h"
#include "settings/PersistenceService.h"
#include "support/TestSupport.h"
#include "ui/welcome/WelcomePageState.h"
#include "../platform/FakeWindowManager.h"
#include "../ui/UiTestSupport.h"

namespace calvane {
namespace {

// The shell with a window, a tray and colours that only exist in memory.
struct ShellUnderTest {
  test::ShellFixture store;
  state::Container container{std::vector<state::Override>{
      persistenceProvider.overrideWithShared(store.persistence),
      windowManagerProvider.overrideWithShared(std::make_shared<test::FakeWindowManager>()),
      mainWindowHostProvider.overrideWithShared(std::make_shared<MainWindowHost>()),
      trayHelperProvider.overrideWithShared(std::make_shared<TrayHelper>()),
      dynamicColorsProvider.overrideWithValue(std::nullopt)}};
  std::unique_ptr<AppShell> shell = std::make_unique<AppShell>(container);
};

TEST(AppShellTest, WelcomePagesFinishTheFirstStartThroughTheShellsAction) {
  ShellUnderTest s;
  ASSERT_TRUE(s.shell->showWelcome());
  QSignalSpy gateChanged(s.shell.get(), &AppShell::showWelcomeChanged);
  WelcomePageState page(s.container);
  QSignalSpy announced(&page, &WelcomePageState::finished);

  test::run(page.finishFlow());
  EXPECT_TRUE(s.container.read(persistenceProvider).getWelcomeCompleted());
  EXPECT_FALSE(s.shell->showWelcome());
  EXPECT_EQ(gateChanged.count(), 1);
  EXPECT_FALSE(page.finishing());
  EXPECT_EQ(announced.count(), 0);  // the action did the work; nobody else needs to

  // An action that outlives the shell does nothing.
  s.shell.reset();
  test::run(s.container.read(welcomeActionsProvider).finish());
}

// The tray's left click toggles by what the user sees: a window in front hides even when the click
// took the focus away; one behind another window comes forward although it is visible.
TEST(AppShellTest, MainWindowIsOnTopWhenItLiesInFront) {
  struct Case {
    bool visible, minimized, focused;
    std::optional<bool> onTop;
    bool expected;
  };
  const Case cases[] = {
      {true, false, false, true, true},    // in front, focus on the tray
      {true, false, true, false, false},   // focused but covered
      {true, false, true, std::nullopt, true},  // platform cannot tell: the focus
      {true, false, false, std::nullopt, false},
      {false, false, true, true, false},   // hidden
      {true, true, true, true, false},     // minimised
  };
  for (const auto& c : cases) {
    test::FakeWindowManager window;
    window.visible = c.visible;
    window.minimized = c.minimized;
    window.focused = c.focused;
    window.onTop = c.onTop;
    EXPECT_EQ(isMainWindowOnTop(window), c.expected)
        << c.visible << c.minimized << c.focused << c.onTop.value_or(false);
  }
}

// The page background's tilt and the mirrored rows read the application's direction: it follows the
// language, both at the shell's start and on every switch.
TEST(AppShellTest, LayoutDirectionFollowsTheLanguage) {
  auto& locales = LocaleSettings::instance();
  test::run(locales.setLocale(AppLocale::ar));
  {
    ShellUnderTest s;
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    test::run(locales.setLocale(AppLocale::ja));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    test::run(locales.setLocale(AppLocale::ar));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  }
  test::run(locales.setLocale(AppLocale::en));
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace calvane
