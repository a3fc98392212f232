#include "app/MainWindowHost.h"

#include <QFont>
#include <QQmlComponent>
#include <QQuickItem>

#include <stdexcept>

#include "app/QmlRegistration.h"

namespace calvane {

MainWindowHost::MainWindowHost() : m_engine(std::make_unique<QQmlApplicationEngine>()) { prepareEngine(*m_engine); }

MainWindowHost::~MainWindowHost() {
  releaseWindow();
  m_engine.reset();
}

void MainWindowHost::createWindow() {
  QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Calvane/AppWindow.qml")));
  QObject* object = component.create();
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (!window) {
    delete object;
    throw std::runtime_error("The main window could not be made: " + component.errorString().toStdString());
  }
  // The engine's objects die with the engine; the window is ours until the exit releases it.
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  m_window = window;
}

void MainWindowHost::loadRootView() {
  if (!m_window) throw std::runtime_error("no main window");
  m_window->setProperty("contentSource", QUrl(QStringLiteral("qrc:/qt/qml/Calvane/AppRoot.qml")));
  if (!rootView()) throw std::runtime_error("The root view could not be loaded (see the QML messages above)");
}

QObject* MainWindowHost::rootView() const {
  return m_window ? m_window->property("rootView").value<QObject*>() : nullptr;
}

void MainWindowHost::releaseWindow() {
  if (!m_window) return;
  QQuickWindow* window = m_window;
  m_window = nullptr;
  window->hide();
  window->deleteLater();
}

void MainWindowHost::setDarkTheme(bool dark) {
  if (m_window) m_window->setProperty("darkTheme", dark);
}

void MainWindowHost::setSurfaceColors(const QColor& surface, const QColor& onSurface) {
  if (!m_window) return;
  m_window->setProperty("surfaceColor", surface);
  m_window->setProperty("surfaceTextColor", onSurface);
}

void MainWindowHost::setFontFamily(const QString& family) {
  if (!m_window || family.isEmpty()) return;
  QFont font = m_window->property("font").value<QFont>();
  if (font.family() == family) return;
  font.setFamily(family);
  m_window->setProperty("font", font);
}

void MainWindowHost::setPrimaryColor(const QColor& color) {
  if (m_window) m_window->setProperty("primaryColor", color);
}

}  // namespace calvane
