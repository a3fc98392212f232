#include "app/Bootstrap.h"

#include <QCoroSignal>
#include <QMessageBox>
#include <exception>

#include "app/MainWindowHost.h"
#include "app/ServiceWiring.h"
#include "app/ShellProviders.h"
#include "app/SingleInstance.h"
#include "app/TrayHelper.h"
#include "app/WindowDimensionsService.h"
#include "common/AppPaths.h"
#include "common/Log.h"
#include "common/Platform.h"
#include "discovery/Ipv4Address.h"
#include "gallery/GalleryFolderRepair.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "platform/WindowManagerQt.h"
#include "security/SecurityContext.h"
#include "settings/DeviceRawInfo.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/ImageCache.h"
#include "ui/shell/Navigator.h"
#include "ui/theme/DynamicColors.h"
#include "ui/theme/ThemeBrightness.h"

namespace calvane {

namespace {
const Logger kInit(QStringLiteral("Init"));

bool frameShouldBeDark(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::dark:
      return true;
    case ThemeMode::light:
      return false;
    case ThemeMode::system:
      break;
  }
  return platformBrightness() == Brightness::dark;
}
// A second start whose first instance holds the store but does not answer would otherwise end
// without a word: the user is told in a small window, in the device's language (the store is the
// other process's), and the process ends once it is closed.
QCoro::Task<> tellFirstInstanceNotResponding() {
  try {
    co_await LocaleSettings::instance().useDeviceLocale();
  } catch (...) {
    kInit.fine(QStringLiteral("The device's language is not available; the notice reads in English"));
  }
  const auto texts = LocaleSettings::instance().currentTranslations();
  QMessageBox box(QMessageBox::Warning, texts->text(QStringLiteral("appName")),
                  texts->text(QStringLiteral("alreadyRunningNotResponding")), QMessageBox::Ok);
  box.setLayoutDirection(LocaleSettings::instance().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  box.setWindowModality(Qt::NonModal);
  box.show();
  kInit.info(QStringLiteral("Notice: ") + box.text());
  co_await qCoro(&box, &QDialog::finished);
}

}  // namespace

StartupArguments StartupArguments::parse(const QStringList& arguments) {
  StartupArguments parsed;
  parsed.verbose = arguments.contains(QStringLiteral("-v")) || arguments.contains(QStringLiteral("--verbose"));
  parsed.startHidden =
      arguments.contains(QStringLiteral("/startup")) || arguments.contains(QStringLiteral("-startup"));
  return parsed;
}

QCoro::Task<std::unique_ptr<state::Container>> bootstrap(QStringList arguments) {
  const auto options = StartupArguments::parse(arguments);
  logging::setRootLevel(options.verbose ? LogLevel::All : LogLevel::Info);
  logging::installQtMessageHandler();

  // A second start hands over to the first before it opens anything.
  std::shared_ptr<SingleInstance> instance;
  if (isDesktop()) {
    instance = std::make_shared<SingleInstance>(applicationSupportDirectory());
    if (!instance->tryAcquire()) {
      const bool shown = co_await instance->requestShow();
      if (shown) {
        kInit.info(QStringLiteral("Calvane is already running; its window was brought forward"));
      } else {
        kInit.warning(QStringLiteral("Calvane is already running but did not answer the show request"));
        co_await tellFirstInstanceNotResponding();
      }
      co_return std::unique_ptr<state::Container>();
    }
  }

  // Opens the store, switches to the stored or the device's language, migrates, and makes sure this
  // installation has its identity and a device name.
  std::shared_ptr<PersistenceService> persistence = co_await initPersistence(PersistenceOptions{
      .securityContextGenerator = [] { return generateSecurityContext(); },
      .securityContextCheck =
          [](const StoredSecurityContext& context) { return securityContextUsable(context); },
      .scanRangeCheck = [](const QString& range) { return ipRangeProblem(range); }});
  kInit.fine(QStringLiteral("Preferences ready"));

  co_await LocaleSettings::instance().installApplicationPluralRules();

  std::vector<state::Override> overrides{
      persistenceProvider.overrideWithShared(persistence),
  };

  if (isDesktop()) {
    auto tray = std::make_shared<TrayHelper>();
    try {
      tray->initTray();
    } catch (const std::exception& e) {
      kInit.warning(QStringLiteral("Initializing tray failed: ") + QString::fromUtf8(e.what()));
    }

    auto host = std::make_shared<MainWindowHost>();
    host->createWindow();
    auto window = std::make_shared<WindowManagerQt>(host->window());
    window->setFrameDark(frameShouldBeDark(persistence->getThemeMode()));
    WindowDimensionsService(persistence, window).initWindow();
    if (!options.startHidden) {
      showMainWindow(*window);
    } else if (!TrayHelper::isAvailable()) {
      // No tray to come back from: start minimised, so the window can still be reached.
      window->minimize();
    }
    instance->listen();

    overrides.push_back(trayHelperProvider.overrideWithShared(tray));
    overrides.push_back(mainWindowHostProvider.overrideWithShared(host));
    overrides.push_back(windowManagerProvider.overrideWithShared(window));
    overrides.push_back(singleInstanceProvider.overrideWithShared(instance));
  }

  ImageCache::instance().setMaximumBytes(ImageCache::kDefaultMaximumBytes);
  if (isDesktop()) Navigator::instance().setDefaultPageTransition(PageTransition::horizontalSlide);

  overrides.push_back(deviceRawInfoProvider.overrideWithValue(co_await getDeviceRawInfo()));
  overrides.push_back(argumentsProvider.overrideWithValue(arguments));
  overrides.push_back(dynamicColorsProvider.overrideWithValue(getDynamicColors()));
  for (auto& serviceOverride : applicationServiceOverrides()) overrides.push_back(std::move(serviceOverride));

  auto container = std::make_unique<state::Container>(std::move(overrides));
  connectShellServices(*container);

  // Before the server can take an upload: leftovers of cut uploads go, unrecorded pictures are recorded.
  try {
    co_await repairGalleryFolder(container->read(galleryProvider));
  } catch (const std::exception& e) {
    kInit.warning(QStringLiteral("Checking the gallery folder failed"), QString::fromUtf8(e.what()));
  }

  // The settings record is built from the store now, so a broken store shows before any view exists.
  const auto& settings = container->read(settingsProvider).state();
  kInit.info(QStringLiteral("Started as \"%1\" on port %2, language %3")
                 .arg(escapeControlCharacters(settings.deviceName))
                 .arg(settings.port)
                 .arg(localeTag(LocaleSettings::instance().currentLocale())));
  co_return container;
}

}  // namespace calvane
