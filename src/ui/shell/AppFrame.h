#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace calvane {

// What the root view asks of the application's frame (the "App" singleton): the home page's
// controller, whether the welcome pages cover it, the platform, and the window shortcuts. The frame
// itself (start-up, window, tray, exit) lives outside the interface and implements this.
class AppFrame : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(App)
  QML_SINGLETON
  Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY showWelcomeChanged)
  Q_PROPERTY(QString platform READ platform CONSTANT)
  Q_PROPERTY(QObject* home READ home CONSTANT)

 public:
  // The frame of the engine's scope.
  static AppFrame* create(QQmlEngine* engine, QJSEngine* js);

  using QObject::QObject;

  virtual bool showWelcome() const = 0;
  virtual QString platform() const = 0;
  virtual QObject* home() const = 0;

  // The quit shortcut and the tray's Quit.
  Q_INVOKABLE virtual void quit() = 0;
  // The close-window shortcut.
  Q_INVOKABLE virtual void closeWindowSoon() = 0;

 Q_SIGNALS:
  void showWelcomeChanged();
};

}  // namespace calvane
