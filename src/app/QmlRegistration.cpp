#include "app/QmlRegistration.h"

#include <QQmlEngine>

#include "i18n/TranslationProvider.h"
#include "ui/theme/Theme.h"
#include "ui/about/AboutPageController.h"
#include "ui/devices/AddDeviceController.h"
#include "ui/capture/CaptureController.h"
#include "ui/devices/DevicesPageController.h"
#include "ui/devices/EditFavoriteDialogState.h"
#include "ui/shell/HomeController.h"
#include "ui/controls/ImageCache.h"
#include "ui/viewer/ImageViewerLauncher.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/controls/MaterialIcons.h"
#include "ui/shell/Navigator.h"
#include "ui/devices/NearbyDevicesController.h"
#include "ui/pairing/PairingRequestController.h"
#include "ui/controls/SharedControls.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/welcome/WelcomePageState.h"

// Settings page (until the types register themselves).
#include "ui/settings/NetworkSettingsController.h"
#include "ui/settings/SettingsPageController.h"

namespace calvane {

namespace {
constexpr const char* kUri = "Calvane.Native";
Navigator* g_navigator = nullptr;

template <class T>
void registerInstance(const char* name, T* object) {
  if (!object) return;
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  qmlRegisterSingletonInstance<T>(kUri, 1, 0, name, object);
}
}  // namespace

void registerShellQml(const QmlShellObjects& objects) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  g_navigator = objects.navigator;

  registerInstance("Navigator", objects.navigator);
  registerInstance("SnackBars", objects.snackBars);
  registerInstance("Pictures", objects.pictures);
  registerInstance("Tr", objects.translations);
  registerInstance("Screens", objects.screens);
  registerInstance("Shell", objects.shell);
  registerInstance("Theme", objects.theme);
  static MaterialIcons icons;
  registerInstance("Icons", &icons);
  static UiHelpers helpers;
  registerInstance("Ui", &helpers);
  static ImageViewerLauncher viewer;
  registerInstance("Viewer", &viewer);
  qmlRegisterUncreatableType<HomeController>(kUri, 1, 0, "HomeController", QStringLiteral("made by the shell"));
  qmlRegisterUncreatableType<KeyedListModel>(kUri, 1, 0, "KeyedListModel", QStringLiteral("made by controllers"));
  qmlRegisterType<DevicesPageController>(kUri, 1, 0, "DevicesPageController");
  qmlRegisterType<EditFavoriteDialogState>(kUri, 1, 0, "EditFavoriteDialogState");
  qmlRegisterType<WelcomePageState>(kUri, 1, 0, "WelcomePageState");
  qmlRegisterType<AboutPageController>(kUri, 1, 0, "AboutPageController");
  qmlRegisterType<CaptureController>(kUri, 1, 0, "CaptureController");
  qmlRegisterType<NearbyDevicesController>(kUri, 1, 0, "NearbyDevicesController");
  qmlRegisterType<AddDeviceController>(kUri, 1, 0, "AddDeviceController");
  qmlRegisterUncreatableType<PairingRequestController>(kUri, 1, 0, "PairingRequestController", QStringLiteral("made by the pairing decision"));

  // ---- Settings page and network settings dialog (until the types register themselves) ----
  qmlRegisterType<SettingsPageController>(kUri, 1, 0, "SettingsPageController");
  qmlRegisterType<NetworkSettingsController>(kUri, 1, 0, "NetworkSettingsController");
  // ---- end of the settings page block ----
}

void prepareEngine(QQmlEngine& engine) {
  MaterialIcons::loadFont();
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  if (!engine.imageProvider(QString::fromLatin1(PictureImageProvider::kProviderId))) {
    engine.addImageProvider(QString::fromLatin1(PictureImageProvider::kProviderId),
                            new PictureImageProvider(ImageCache::instance()));
  }
  if (g_navigator) g_navigator->setEngine(&engine);
}

}  // namespace calvane
