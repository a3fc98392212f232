#include "ui/shell/ShellServices.h"

#include "common/Log.h"
#include "ui/controls/QmlScope.h"

namespace calvane {

namespace {
const Logger kInit(QStringLiteral("Init"));

ShellServices::Step standIn(const char* what) {
  return [what]() -> QCoro::Task<> {
    kInit.fine(QStringLiteral("Not available in this build yet: ") + QString::fromUtf8(what));
    co_return;
  };
}

QUrl screenView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/%1.qml").arg(QString::fromUtf8(file)));
}
}  // namespace

ShellServices::ShellServices()
    : initNetworkState(standIn("network state")),
      startServerFromSettings(standIn("server")),
      restartServerFromSettings(standIn("server restart")),
      smartScanLight(standIn("discovery scan")),
      restartDiscovery(standIn("discovery restart")),
      quickScan(standIn("quick scan")),
      // Until discovery sends the datagram, the exit announcement shows in the log, once per exit.
      announceExit([]() -> QCoro::Task<> {
        kInit.info(QStringLiteral("Exit announcement (no discovery in this build)"));
        co_return;
      }),
      ensureCaptureAccess([]() -> QCoro::Task<bool> { co_return true; }),
      importDroppedFiles([](QList<QUrl> urls) -> QCoro::Task<> {
        Logger(QStringLiteral("HomePage")).info(QStringLiteral("Dropped %1 file(s); the gallery import is not in this build yet").arg(urls.size()));
        co_return;
      }) {}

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
