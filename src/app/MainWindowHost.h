#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

namespace calvane {

// Owns the QML engine and the main window. The window is made first and empty, so the start-up can
// size, place and show it before the views exist; the root view is put into it afterwards.
class MainWindowHost : public QObject {
  Q_OBJECT
 public:
  MainWindowHost();
  ~MainWindowHost() override;

  // Loads the empty window; throws std::runtime_error when it cannot be made.
  void createWindow();
  QQuickWindow* window() const { return m_window; }
  QQmlApplicationEngine& engine() { return *m_engine; }

  // Puts the root view into the window; throws when it does not load.
  void loadRootView();
  QObject* rootView() const;

  // Takes the window away (the exit's last step).
  void releaseWindow();

  // The theme values the window itself applies (before and after the views exist).
  void setDarkTheme(bool dark);
  void setPrimaryColor(const QColor& color);
  void setSurfaceColors(const QColor& surface, const QColor& onSurface);
  // The interface font of the current language; empty keeps the platform's.
  void setFontFamily(const QString& family);

 private:
  std::unique_ptr<QQmlApplicationEngine> m_engine;
  QPointer<QQuickWindow> m_window;
};

}  // namespace calvane
