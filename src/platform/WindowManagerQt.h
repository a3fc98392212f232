#pragma once

#include <QPointer>
#include <QWindow>

#include "platform/WindowManager.h"

namespace calvane {

// The window manager over a QWindow (the main QQuickWindow in the application). Position is the
// frame's top-left corner (QWindow::framePosition), size the window's own size (QWindow::size); both
// are read and applied the same way, so saved bounds come back where they were.
class WindowManagerQt : public WindowManager {
  Q_OBJECT
 public:
  // The window is not owned; when it is destroyed every call throws WindowManagerError.
  explicit WindowManagerQt(QWindow* window, QObject* parent = nullptr);

  void setMinimumSize(QSize size) override;
  QRect bounds() const override;
  void setSize(QSize size) override;
  void setPosition(QPoint position) override;
  void show() override;
  void hide() override;
  void focus() override;
  void minimize() override;
  bool isVisible() const override;
  bool isMinimized() const override;
  bool isFocused() const override;
  std::optional<bool> isOnTop() const override;
  void setPreventClose(bool prevent) override;
  bool isPreventClose() const override { return m_preventClose; }
  void destroy() override;
  void setFrameDark(bool dark) override;
  QList<DisplayInfo> displays() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWindow& window() const;

  QPointer<QWindow> m_window;
  bool m_preventClose = false;
};

}  // namespace calvane
