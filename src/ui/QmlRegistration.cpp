/*
 * Publishes the shell's objects and the controllers to QML under one module, version 1.0, and
 * prepares engines to use them. registerShellQml remembers the navigator that prepareEngine later
 * connects to the engine, so it has to run first; otherwise the navigator is not given that
 * engine.
 */
#include "ui/QmlRegistration.h"

#include <QQmlEngine>

#include "i18n/TranslationProvider.h"
#include "platform/Theme.h"
#include "ui/AboutPageController.h"
#include "ui/AddDeviceController.h"
#include "ui/CaptureController.h"
#include "ui/DevicesPageController.h"
#include "ui/EditFavoriteDialogState.h"
#include "ui/HomeController.h"
#include "ui/ImageCache.h"
#include "ui/ImageViewerLauncher.h"
#include "ui/KeyedListModel.h"
#include "ui/MaterialIcons.h"
#include "ui/Navigator.h"
#include "ui/NearbyDevicesController.h"
#include "ui/PairingRequestController.h"
#include "ui/SharedControls.h"
#include "ui/ShellServices.h"
#include "ui/SnackBarPresenter.h"
#include "ui/WelcomePageState.h"

namespace calvane {

namespace {
constexpr const char* kUri = "Calvane.Native";
Navigator* g_navigator = nullptr;

// A null object is skipped, which leaves its name undefined in QML. C++ ownership keeps the QML
// engine from deleting the object, which matters for the static ones below.
template <class T>
void registerInstance(const char* name, T* object) {
  if (!object) return;
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  qmlRegisterSingletonInstance<T>(kUri, 1, 0, name, object);
}
}  // namespace

void registerShellQml(const QmlShellObjects& objects) {
  // Registration happens once per process: a later call returns here, even if it brings different
  // objects.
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
  // Static because the registration keeps the pointer, so the object must outlive this call.
  static MaterialIcons icons;
  registerInstance("Icons", &icons);
  static UiHelpers helpers;
  registerInstance("Ui", &helpers);
  static ImageViewerLauncher viewer;
  registerInstance("Viewer", &viewer);
  // Uncreatable types can be named in QML but not instantiated there; the last argument is the
  // error message shown on an attempt.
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
}

void prepareEngine(QQmlEngine& engine) {
  MaterialIcons::loadFont();
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The engine takes ownership of the provider. The check lets a second call for the same engine
  // keep the provider it already has.
  if (!engine.imageProvider(QString::fromLatin1(PictureImageProvider::kProviderId))) {
    engine.addImageProvider(QString::fromLatin1(PictureImageProvider::kProviderId),
                            new PictureImageProvider(ImageCache::instance()));
  }
  if (g_navigator) g_navigator->setEngine(&engine);
}

}  // namespace calvane
