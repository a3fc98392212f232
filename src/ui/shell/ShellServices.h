#pragma once

#include <QtQml/qqml.h>
#include <QCoroTask>
#include <QObject>
#include <QList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

#include "state/Container.h"

class QJSEngine;
class QQmlEngine;

namespace calvane {

// What the shell needs of the window and the platform, which the application fills in when it has
// them: the window frame's style, the files dropped on the window, the capture permission and the
// autostart entry. The network side is ShellNetwork (ShellNetwork.h).
class ShellServices : public QObject {
  Q_OBJECT
  // The HTTPS server is listening. The owner of the server keeps this in step with its state.
  Q_PROPERTY(bool serverRunning READ serverRunning NOTIFY serverRunningChanged)
  // A drop import that takes its time: how many of its files have been handled so far.
  Q_PROPERTY(bool importing READ importing NOTIFY importProgressChanged)
  Q_PROPERTY(int importDone READ importDone NOTIFY importProgressChanged)
  Q_PROPERTY(int importTotal READ importTotal NOTIFY importProgressChanged)

 public:
  using Step = std::function<QCoro::Task<>()>;

  ShellServices();

  // Capture permission where the platform asks for one; true at once elsewhere.
  std::function<QCoro::Task<bool>()> ensureCaptureAccess;
  // The autostart entry brought in line with the setting (2 s after the first frame). Empty: the
  // platform's applyAutostart with the "autostart" setting.
  Step applyAutostartFromSettings;
  // The window frame follows the current theme's brightness (after a theme change); empty while
  // there is no window.
  std::function<void()> updateSystemUiStyle;
  // Files dropped on the window (the gallery's import); empty until the gallery takes them.
  std::function<QCoro::Task<>(QList<QUrl>)> importDroppedFiles;

  bool serverRunning() const { return m_serverRunning; }
  Q_INVOKABLE void setServerRunning(bool running);

  bool importing() const { return m_importing; }
  int importDone() const { return m_importDone; }
  int importTotal() const { return m_importTotal; }
  // An import starts: the flag its copies watch; a cancel sets it.
  std::shared_ptr<std::atomic_bool> beginImport();
  // Shown as running while done < total.
  void setImportProgress(int done, int total);
  void endImport(const std::shared_ptr<std::atomic_bool>& cancelled);
  // Stops the running import after the file being copied; what was copied stays.
  Q_INVOKABLE void cancelImport();

 Q_SIGNALS:
  void serverRunningChanged();
  void importProgressChanged();

 private:
  bool m_serverRunning = false;
  bool m_importing = false;
  int m_importDone = 0;
  int m_importTotal = 0;
  std::shared_ptr<std::atomic_bool> m_importCancel;
};

// "Shell" in QML: the container's services (the engine's scope). A wrapper, since Qt 6.4 makes a default-constructible singleton with its
// constructor and never calls the type's own create().
struct ShellServicesSingleton {
  Q_GADGET
  QML_FOREIGN(calvane::ShellServices)
  QML_NAMED_ELEMENT(Shell)
  QML_SINGLETON

 public:
  static ShellServices* create(QQmlEngine* engine, QJSEngine* js);
};

// The views of the screens that later layers provide; a placeholder page names the screen until
// then. QML reads them through the "Screens" singleton.
class ScreenRegistry : public QObject {
  Q_OBJECT
  Q_PROPERTY(QUrl capturePage MEMBER capturePage CONSTANT)
  Q_PROPERTY(QUrl galleryPage MEMBER galleryPage CONSTANT)
  Q_PROPERTY(QUrl devicesPage MEMBER devicesPage CONSTANT)
  Q_PROPERTY(QUrl settingsPage MEMBER settingsPage CONSTANT)
  Q_PROPERTY(QUrl aboutPage MEMBER aboutPage CONSTANT)
  Q_PROPERTY(QUrl welcomePage MEMBER welcomePage CONSTANT)
  Q_PROPERTY(QUrl nearbyDevicesDialog MEMBER nearbyDevicesDialog CONSTANT)

 public:
  ScreenRegistry();
  QUrl capturePage, galleryPage, devicesPage, settingsPage, aboutPage, welcomePage, nearbyDevicesDialog;
};

// "Screens" in QML: the container's screens (the engine's scope). A wrapper, since Qt 6.4 makes a default-constructible singleton with its
// constructor and never calls the type's own create().
struct ScreenRegistrySingleton {
  Q_GADGET
  QML_FOREIGN(calvane::ScreenRegistry)
  QML_NAMED_ELEMENT(Screens)
  QML_SINGLETON

 public:
  static ScreenRegistry* create(QQmlEngine* engine, QJSEngine* js);
};

inline const state::Provider<ShellServices> shellServicesProvider{
    "shellServicesProvider", [](state::Container&) { return std::make_shared<ShellServices>(); }};

inline const state::Provider<ScreenRegistry> screenRegistryProvider{
    "screenRegistryProvider", [](state::Container&) { return std::make_shared<ScreenRegistry>(); }};

}  // namespace calvane
