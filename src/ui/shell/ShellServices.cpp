#include "ui/shell/ShellServices.h"

#include "capture/ScreenCapture.h"
#include "ui/controls/QmlScope.h"

namespace calvane {

namespace {
QUrl screenView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/%1.qml").arg(QString::fromUtf8(file)));
}
}  // namespace

ShellServices::ShellServices() : ensureCaptureAccess([] { return calvane::ensureCaptureAccess(); }) {}

void ShellServices::setServerRunning(bool running) {
  if (m_serverRunning == running) return;
  m_serverRunning = running;
  Q_EMIT serverRunningChanged();
}

ScreenRegistry::ScreenRegistry()
    : capturePage(screenView("CapturePage")),
      galleryPage(screenView("GalleryPage")),
      devicesPage(screenView("DevicesPage")),
      settingsPage(screenView("SettingsPage")),
      aboutPage(screenView("AboutPage")),
      welcomePage(screenView("WelcomePage")),
      nearbyDevicesDialog(screenView("NearbyDevicesDialog")) {}

ShellServices* ShellServicesSingleton::create(QQmlEngine*, QJSEngine* js) {
  return scopeSingleton(qmlScopeOf(js).shell, "Shell");
}

ScreenRegistry* ScreenRegistrySingleton::create(QQmlEngine*, QJSEngine* js) {
  return scopeSingleton(qmlScopeOf(js).screens, "Screens");
}

}  // namespace calvane
