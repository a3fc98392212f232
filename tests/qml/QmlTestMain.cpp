#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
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
#include "ui/ScreensTestSupport.h"
#include "security/FavoritesNotifier.h"
#include "gallery/GalleryService.h"
#include "support/TestSupport.h"

// What a test puts into the fixture's store that no page of its own can (reached as `testData`).
class TestData : public QObject {
  Q_OBJECT
 public:
  explicit TestData(calvane::state::Container& container) : m_container(container) {}
  Q_INVOKABLE void addFavorite(const QString& ip, const QString& fingerprint, const QString& alias) {
    auto& favorites = m_container.read(calvane::favoritesProvider);
    const auto favorite = calvane::test::favoriteOf(
        calvane::test::peer(ip, fingerprint, calvane::DeviceType::windows, std::nullopt, alias));
    calvane::test::run(favorites.dispatch(calvane::AddOrReplaceFavoriteAction(favorite)));
  }
  // The fixture's store switches no language; this is the switch the store makes in the application.
  Q_INVOKABLE void setLanguage(const QString& tag) {
    calvane::test::run(calvane::LocaleSettings::instance().setLocaleRaw(tag));
  }
  // `count` pictures of 160 x 100 in the gallery, "key-0.png" the newest (first in the grid).
  Q_INVOKABLE void addPictures(int count) {
    auto& gallery = m_container.read(calvane::galleryProvider);
    QDir().mkpath(gallery.galleryDirectory());
    for (int i = count - 1; i >= 0; --i) {
      auto item =
          calvane::GalleryItem::create(QStringLiteral("key-%1.png").arg(i), QDateTime::currentDateTimeUtc());
      QImage image(160, 100, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 40 % 360, 160, 220));
      image.save(gallery.itemPath(item));
      calvane::test::run(gallery.dispatch(calvane::UpsertGalleryItemAction(item)));
    }
  }
  Q_INVOKABLE void removePictures() {
    auto& gallery = m_container.read(calvane::galleryProvider);
    calvane::test::run(gallery.dispatch(
        calvane::DeleteGalleryItemsAction([](const calvane::GalleryItem&) { return true; })));
  }
  Q_INVOKABLE void removeFavorites() {
    auto& favorites = m_container.read(calvane::favoritesProvider);
    const auto all = favorites.state();
    for (const auto& favorite : all)
      calvane::test::run(favorites.dispatch(calvane::RemoveFavoriteAction(favorite.fingerprint)));
  }

 private:
  calvane::state::Container& m_container;
};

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
    m_data = std::make_unique<TestData>(*m_fixture->container);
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
    engine->rootContext()->setContextProperty(QStringLiteral("testData"), m_data.get());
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
  std::unique_ptr<TestData> m_data;
};

QUICK_TEST_MAIN_WITH_SETUP(calvane_qml_shell, Setup)

#include "QmlTestMain.moc"
