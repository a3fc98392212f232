#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

#include "i18n/LocaleSettings.h"
#include "i18n/TranslationProvider.h"
#include "settings/SettingsNotifier.h"
#include "support/TestSupport.h"
#include "ui/controls/ImageCache.h"
#include "ui/controls/QmlScope.h"
#include "ui/devices/AddDeviceController.h"
#include "ui/shell/Navigator.h"
#include "app/QmlRegistration.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/theme/Theme.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

// An engine as the application's window host makes it: prepared, then given its scope.
struct ScopedEngine {
  explicit ScopedEngine(state::Container& container) {
    prepareEngine(engine);
    scope.container = &container;
    scope.snackBars = &snackBars;
    scope.translations = &translations;
    scope.screens = &screens;
    scope.shell = &shell;
    scope.theme = &theme;
    setQmlScope(engine, scope);
  }
  std::unique_ptr<QObject> make(const QByteArray& body) {
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Calvane\n" + body, QUrl(QStringLiteral("qrc:/test/Probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
  }

  SnackBarPresenter snackBars;
  TranslationProvider translations{LocaleSettings::instance()};
  ScreenRegistry screens;
  ShellServices shell;
  Theme theme;
  QmlScope scope;
  QQmlEngine engine;
};

QObject* objectProperty(QObject* object, const char* name) { return object->property(name).value<QObject*>(); }

// The module's C++ types reach QML only through the generated registration, which the static library
// would drop unless it is referenced: every name the views use must resolve.
TEST(QmlTypesTest, TheModuleDeclaresEveryTypeAndSingletonTheViewsUse) {
  test::ShellFixture fixture;
  ScopedEngine scoped(*fixture.container);
  auto probe = scoped.make(R"(QtObject {
      property QtObject navigator: Navigator
      property QtObject snackBars: SnackBars
      property QtObject pictures: Pictures
      property QtObject tr: Tr
      property QtObject screens: Screens
      property QtObject shell: Shell
      property QtObject theme: Theme
      property QtObject icons: Icons
      property QtObject ui: Ui
      property QtObject viewer: Viewer
      property string glyph: Icons.glyph("error")
  })");
  ASSERT_TRUE(probe);
  // The module's types are registered once something imports it.
  for (const char* type : {"CaptureController", "NearbyDevicesController", "AddDeviceController",
                           "DevicesPageController", "EditFavoriteDialogState", "WelcomePageState",
                           "AboutPageController", "HomeController", "KeyedListModel", "PairingRequestController"}) {
    EXPECT_GE(qmlTypeId("Calvane", 1, 0, type), 0) << type;
  }
  EXPECT_EQ(objectProperty(probe.get(), "navigator"), &Navigator::instance());
  EXPECT_EQ(objectProperty(probe.get(), "snackBars"), &scoped.snackBars);
  EXPECT_EQ(objectProperty(probe.get(), "pictures"), &ImageCache::instance());
  EXPECT_EQ(objectProperty(probe.get(), "tr"), &scoped.translations);
  EXPECT_EQ(objectProperty(probe.get(), "screens"), &scoped.screens);
  EXPECT_EQ(objectProperty(probe.get(), "shell"), &scoped.shell);
  EXPECT_EQ(objectProperty(probe.get(), "theme"), &scoped.theme);
  EXPECT_TRUE(objectProperty(probe.get(), "icons"));
  EXPECT_TRUE(objectProperty(probe.get(), "ui"));
  EXPECT_TRUE(objectProperty(probe.get(), "viewer"));
  EXPECT_FALSE(probe->property("glyph").toString().isEmpty());
  // Uncreatable types stay so.
  QQmlComponent home(&scoped.engine);
  home.setData("import Calvane\nHomeController {}\n", QUrl(QStringLiteral("qrc:/test/Home.qml")));
  EXPECT_FALSE(std::unique_ptr<QObject>(home.create()));
}

// A controller that a view declares works on the container its engine's maker gave, not on one the
// process keeps: two engines, two containers, each controller on its own.
TEST(QmlTypesTest, ControllersDeclaredInQmlWorkOnTheirEnginesContainer) {
  test::ShellFixture first;
  test::ShellFixture second;
  test::run(second.container->read(settingsProvider).setPort(4242));
  ScopedEngine a(*first.container);
  ScopedEngine b(*second.container);
  auto inA = a.make("AddDeviceController {}\n");
  auto inB = b.make("AddDeviceController {}\n");
  ASSERT_TRUE(inA && inB);
  EXPECT_EQ(inA->property("defaultPort").toInt(), first.container->read(settingsProvider).state().port);
  EXPECT_EQ(inB->property("defaultPort").toInt(), 4242);

  // An engine whose maker gave no container leaves the controller empty (and says so in the log).
  QQmlEngine bare;
  prepareEngine(bare);
  QQmlComponent component(&bare);
  component.setData("import Calvane\nAddDeviceController {}\n", QUrl(QStringLiteral("qrc:/test/Bare.qml")));
  test::LogCapture log;
  std::unique_ptr<QObject> empty(component.create());
  ASSERT_TRUE(empty) << component.errorString().toStdString();
  EXPECT_EQ(empty->property("defaultPort").toInt(), 0);
  EXPECT_TRUE(log.contains(QStringLiteral("No application container")));
}

}  // namespace
}  // namespace calvane
