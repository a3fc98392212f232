// How fast the window follows the language and accent-colour dialogs: the home page in a Material
// window on the software renderer, over a store in a temporary folder, with the real language tables.
// Prints, in milliseconds from the choice to the end of the first frame that shows it:
//   language switch when the language's table must be loaded first (first visit of each language),
//   language switch when its table is loaded (later visits),
//   accent pick from the colour wheel (theme preview) and from a swatch (shown while it is stored).
// Run it through bench/settings_switch.sh, which gives it a network namespace and a display of its own.
// Given a folder, it also leaves pictures of the dialogs there.
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "common/DiscoveryLogNotifier.h"
#include "common/Log.h"
#include "i18n/LocaleSettings.h"
#include "i18n/TranslationProvider.h"
#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/ImageCache.h"
#include "ui/settings/AccentColorController.h"
#include "ui/shell/HomeController.h"
#include "ui/shell/Navigator.h"
#include "app/QmlRegistration.h"
#include "ui/controls/QmlScope.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/theme/Theme.h"

namespace {

using namespace calvane;

// Milliseconds from now until the window has swapped a frame after `change` completed.
template <class Change>
double timeToFrame(QQuickWindow& window, Change change) {
  QElapsedTimer clock;
  bool swapped = false;
  clock.start();
  change();
  const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  window.update();
  while (!swapped) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  QObject::disconnect(connection);
  return clock.nsecsElapsed() / 1e6;
}

void print(const char* what, std::vector<double> ms, const char* goal) {
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("%-44s median %7.1f ms  max %7.1f ms  (n=%zu, goal %s)\n", what, median, ms.back(), ms.size(), goal);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  logging::setRootLevel(LogLevel::Warning);

  QTemporaryDir dir;
  PersistenceOptions options;
  options.storePath = dir.filePath(QStringLiteral("preferences.json"));
  options.galleryDirectory = dir.filePath(QStringLiteral("Gallery"));
  options.securityContextGenerator = [] {
    return StoredSecurityContext{QStringLiteral("key"), QStringLiteral("Y2VydA=="),
                                 certificateFingerprint(QStringLiteral("Y2VydA=="))};
  };
  auto persistence = QCoro::waitFor(initPersistence(options));
  auto container = std::make_unique<state::Container>(
      std::vector<state::Override>{persistenceProvider.overrideWithShared(persistence)});

  SnackBarPresenter snackBars;
  snackBars.install();
  TranslationProvider translations(LocaleSettings::instance());
  Theme theme;
  theme.followSettings(container->read(settingsProvider));
  HomeController home(*container, Navigator::instance());
  QQmlApplicationEngine engine;
  prepareEngine(engine);
  QmlScope scope;
  scope.container = container.get();
  scope.snackBars = &snackBars;
  scope.translations = &translations;
  scope.screens = &container->read(screenRegistryProvider);
  scope.shell = &container->read(shellServicesProvider);
  scope.theme = &theme;
  setQmlScope(engine, scope);
  engine.rootContext()->setContextProperty(QStringLiteral("benchHome"), &home);
  engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Calvane
ApplicationWindow {
    visible: true
    width: 600
    height: 700
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    color: Theme.surface
    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: Tr.rightToLeft
        LayoutMirroring.childrenInherit: true
        NavigatorHost {
            anchors.fill: parent
            home: Component { HomePage { controller: benchHome } }
        }
    }
})");
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  std::printf("graphics backend: %s\n", qPrintable(QQuickWindow::sceneGraphBackend().isEmpty()
                                                       ? QStringLiteral("default")
                                                       : QQuickWindow::sceneGraphBackend()));
  // The first frames build the views; the figures are about what follows.
  for (int i = 0; i < 10; ++i) timeToFrame(*window, [] {});

  auto& settings = container->read(settingsProvider);
  auto* title = window->findChild<QObject*>(QStringLiteral("homeTitle"));
  auto switchTo = [&](AppLocale locale) {
    return timeToFrame(*window, [&] {
      QCoro::waitFor(settings.setLocale(locale));
      const QString expected = LocaleSettings::instance().currentTranslations()->text(QStringLiteral("capture"));
      if (title && title->property("text").toString() != expected) {
        std::fprintf(stderr, "the title did not follow the language %s\n", qPrintable(localeTag(locale)));
      }
    });
  };

  const AppLocale visits[] = {AppLocale::de, AppLocale::ar, AppLocale::fr, AppLocale::ja, AppLocale::ru,
                              AppLocale::es, AppLocale::ko, AppLocale::zhHans};
  std::vector<double> loading, loaded;
  for (const AppLocale locale : visits) {
    loading.push_back(switchTo(locale));
    loaded.push_back(switchTo(AppLocale::en));
  }
  for (int round = 0; round < 2; ++round) {
    for (const AppLocale locale : visits) loaded.push_back(switchTo(locale));
  }
  print("language switch, table loaded first", loading, "< 300 ms");
  print("language switch, table already loaded", loaded, "< 150 ms");
  QCoro::waitFor(settings.setLocale(AppLocale::en));

  AccentColorController accent;
  accent.attach(*container);
  accent.setTheme(&theme);
  std::vector<double> wheel, swatch;
  for (int i = 0; i < 24; ++i) {
    const QColor color = QColor::fromHsvF((i * 37 % 360) / 360.0, 0.7, 0.8);
    wheel.push_back(timeToFrame(*window, [&] { accent.preview(color); }));
  }
  for (int i = 0; i < 12; ++i) {
    const QColor color = QColor::fromHsvF((i * 53 % 360) / 360.0, 0.8, 0.6);
    std::optional<QCoro::Task<>> stored;
    swatch.push_back(timeToFrame(*window, [&] { stored.emplace(accent.pickFlow(color)); }));
    QCoro::waitFor(std::move(*stored));
  }
  // The part of a pick that is the theme's own work (both schemes built, every binding told).
  std::vector<double> rebuild;
  for (int i = 0; i < 24; ++i) {
    QElapsedTimer clock;
    clock.start();
    theme.previewPrimaryColor(QColor::fromHsvF((i * 29 % 360) / 360.0, 0.6, 0.7));
    rebuild.push_back(clock.nsecsElapsed() / 1e6);
  }
  theme.endPreview();
  timeToFrame(*window, [] {});
  print("accent pick on the wheel (preview)", wheel, "< 16.7 ms");
  print("  of which the theme's rebuild and bindings", rebuild, "-");
  print("accent pick of a swatch (shown, then stored)", swatch, "< 16.7 ms");
  theme.endPreview();

  // With a folder given, pictures of the dialogs as they look after these steps.
  if (argc > 1) {
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    auto shot = [&](const char* name) {
      for (int i = 0; i < 30; ++i) timeToFrame(*window, [] {});  // the popups' enter transitions
      window->grabWindow().save(QDir(out).filePath(QString::fromUtf8(name) + QStringLiteral(".png")));
    };
    auto& navigator = Navigator::instance();
    auto view = [](const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/%1").arg(QString::fromUtf8(file))); };
    QCoro::waitFor(settings.setLocale(AppLocale::de));
    navigator.open(RouteKind::dialog, view("LanguageDialog.qml"));
    shot("01-language-dialog-de");
    navigator.popToFirst();
    QCoro::waitFor(settings.setLocale(AppLocale::ar));
    navigator.open(RouteKind::dialog, view("LanguageDialog.qml"));
    shot("02-language-dialog-ar");
    navigator.popToFirst();
    QCoro::waitFor(settings.setLocale(AppLocale::en));
    navigator.open(RouteKind::dialog, view("AccentColorDialog.qml"));
    shot("03-accent-dialog");
    navigator.popToFirst();
    auto& log = container->read(discoveryLogProvider);
    log.addLog(QStringLiteral("[UDP] Announcement from 10.77.0.2 (Bravo)"));
    log.addLog(QStringLiteral("[Scan] Scanning 10.77.0.0/24"));
    navigator.open(RouteKind::page, view("NetworkLogPage.qml"));
    shot("04-network-log");
  }
  return 0;
}
