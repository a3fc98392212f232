#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQuickTest>

#include <memory>

#include "common/Log.h"
#include "i18n/LocaleSettings.h"
#include "i18n/TranslationProvider.h"
#include "ui/theme/Theme.h"
#include "settings/SettingsNotifier.h"
#include "ui/shell/HomeController.h"
#include "ui/controls/QmlScope.h"
#include "ui/shell/Navigator.h"
#include "app/QmlRegistration.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/UiTestSupport.h"

// The shell's QML with real controllers over a temporary store: tests reach the home page's
// controller as `testHome` and the navigator, snack bars and texts as the application does.
class Setup : public QObject {
  Q_OBJECT
 public Q_SLOTS:
  void applicationAvailable() {
    QStandardPaths::setTestModeEnabled(true);
    calvane::logging::installQtMessageHandler();
    m_fixture = std::make_unique<calvane::test::ShellFixture>();
    m_presenter = std::make_unique<calvane::SnackBarPresenter>();
    m_presenter->install();
    m_translations = std::make_unique<calvane::TranslationProvider>(calvane::LocaleSettings::instance());
    m_home = std::make_unique<calvane::HomeController>(*m_fixture->container, calvane::Navigator::instance());
    m_theme = std::make_unique<calvane::Theme>();
    m_theme->followSettings(m_fixture->container->read(calvane::settingsProvider));
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    calvane::prepareEngine(*engine);
    // Pages that QML creates get the fixture's container and objects as the application's pages get
    // the application's.
    calvane::QmlScope scope;
    scope.container = m_fixture->container.get();
    scope.snackBars = m_presenter.get();
    scope.translations = m_translations.get();
    scope.screens = &m_fixture->container->read(calvane::screenRegistryProvider);
    scope.shell = &m_fixture->container->read(calvane::shellServicesProvider);
    scope.theme = m_theme.get();
    calvane::setQmlScope(*engine, scope);
    engine->rootContext()->setContextProperty(QStringLiteral("testHome"), m_home.get());
    engine->rootContext()->setContextProperty(QStringLiteral("testShell"),
                                              &m_fixture->container->read(calvane::shellServicesProvider));
  }
  void cleanupTestCase() {}

 private:
  std::unique_ptr<calvane::test::ShellFixture> m_fixture;
  std::unique_ptr<calvane::SnackBarPresenter> m_presenter;
  std::unique_ptr<calvane::TranslationProvider> m_translations;
  std::unique_ptr<calvane::HomeController> m_home;
  std::unique_ptr<calvane::Theme> m_theme;
};

QUICK_TEST_MAIN_WITH_SETUP(calvane_qml_shell, Setup)

#include "QmlTestMain.moc"
