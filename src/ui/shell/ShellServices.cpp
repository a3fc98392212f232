/*
 * Holds the server and import state that QML shows, and the addresses of the screens. An import
 * runs from beginImport() through setImportProgress() to endImport(). The flag handed out at the
 * start doubles as the import's identity, so an older import that ends late leaves the newer one's
 * progress alone.
 */
#include "ui/shell/ShellServices.h"

#include "capture/ScreenCapture.h"
#include "ui/controls/QmlScope.h"

namespace calvane {

namespace {
QUrl screenView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/%1.qml").arg(QString::fromUtf8(file)));
}
}  // namespace

// Qualified, since inside the constructor the bare name means the member being set.
ShellServices::ShellServices() : ensureCaptureAccess([] { return calvane::ensureCaptureAccess(); }) {}

void ShellServices::setServerRunning(bool running) {
  if (m_serverRunning == running) return;
  m_serverRunning = running;
  Q_EMIT serverRunningChanged();
}

std::shared_ptr<std::atomic_bool> ShellServices::beginImport() {
  // An earlier import keeps its own flag, but cancelImport() no longer reaches it.
  m_importCancel = std::make_shared<std::atomic_bool>(false);
  return m_importCancel;
}

void ShellServices::setImportProgress(int done, int total) {
  // 3 of 5 is running; 5 of 5 is not, nor is the 0 of 0 that endImport() passes.
  const bool importing = done < total;
  if (importing == m_importing && done == m_importDone && total == m_importTotal) return;
  m_importing = importing;
  m_importDone = done;
  m_importTotal = total;
  Q_EMIT importProgressChanged();
}

void ShellServices::endImport(const std::shared_ptr<std::atomic_bool>& cancelled) {
  // A later drop's import owns the progress now.
  if (cancelled != m_importCancel) return;
  m_importCancel.reset();
  setImportProgress(0, 0);
}

void ShellServices::cancelImport() {
  if (m_importCancel) m_importCancel->store(true);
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
