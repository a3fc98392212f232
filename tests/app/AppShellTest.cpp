#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "app/AppShell.h"
#include "app/ShellProviders.h"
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

}  // namespace
}  // namespace calvane
