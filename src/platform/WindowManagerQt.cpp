/*
 * Adapts a QWindow to the WindowManager interface: commands go straight to the window, and its
 * property changes come back as moved, resized and focusGained. The methods that touch the window
 * reach it through window(), which throws once the QWindow is gone. Close events take a separate
 * path through an event filter installed in the constructor, where m_preventClose decides whether
 * they reach the window.
 */
#include "platform/WindowManagerQt.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#ifdef Q_OS_LINUX
#include "platform/linux/X11Capture.h"
#endif
#ifdef Q_OS_WIN
#include "platform/windows/WindowFrameWin32.h"
#endif

namespace calvane {

WindowManagerQt::WindowManagerQt(QWindow* window, QObject* parent) : WindowManager(parent), m_window(window) {
  if (!window) throw WindowManagerError("No window to manage");
  window->installEventFilter(this);
  connect(window, &QWindow::xChanged, this, &WindowManager::moved);
  connect(window, &QWindow::yChanged, this, &WindowManager::moved);
  connect(window, &QWindow::widthChanged, this, &WindowManager::resized);
  connect(window, &QWindow::heightChanged, this, &WindowManager::resized);
  // activeChanged fires on gaining and on losing activation, so the state is read again and only a
  // gain is passed on.
  connect(window, &QWindow::activeChanged, this, [this] {
    if (m_window && m_window->isActive()) Q_EMIT focusGained();
  });
}

QWindow& WindowManagerQt::window() const {
  if (!m_window) throw WindowManagerError("The main window no longer exists");
  return *m_window;
}

void WindowManagerQt::setMinimumSize(QSize size) { window().setMinimumSize(size); }

// Position comes from the frame but size from the content. Content of 800x600 in a frame placed at
// 100,50 gives (100,50 800x600), however tall the title bar is.
QRect WindowManagerQt::bounds() const {
  const QWindow& w = window();
  return QRect(w.framePosition(), w.size());
}

void WindowManagerQt::setSize(QSize size) { window().resize(size); }

void WindowManagerQt::setPosition(QPoint position) { window().setFramePosition(position); }

void WindowManagerQt::show() {
  QWindow& w = window();
  // Only the minimised bit is cleared, so a window that was also maximised keeps that state.
  if (w.windowStates() & Qt::WindowMinimized) w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
  w.show();
  w.raise();
  w.requestActivate();
}

void WindowManagerQt::hide() { window().hide(); }

void WindowManagerQt::focus() { window().requestActivate(); }

void WindowManagerQt::minimize() { window().showMinimized(); }

bool WindowManagerQt::isVisible() const { return window().isVisible(); }

bool WindowManagerQt::isMinimized() const { return window().windowStates().testFlag(Qt::WindowMinimized); }

bool WindowManagerQt::isFocused() const { return window().isActive(); }

std::optional<bool> WindowManagerQt::isOnTop() const {
#ifdef Q_OS_LINUX
  return x11::isTopWindow(static_cast<unsigned long>(window().winId()));
#else
  return std::nullopt;
#endif
}

void WindowManagerQt::setPreventClose(bool prevent) {
  // Called only for its check: a destroyed window throws here and the flag stays unchanged.
  window();
  m_preventClose = prevent;
}

void WindowManagerQt::destroy() {
  QWindow& w = window();
  // Cleared first, so a close event during teardown is no longer held back by eventFilter().
  m_preventClose = false;
  w.hide();
  w.destroy();
}

void WindowManagerQt::setFrameDark(bool dark) {
#ifdef Q_OS_WIN
  if (!setWindowFrameDarkWin32(reinterpret_cast<void*>(window().winId()), dark))
    throw WindowManagerError("The window frame's colour could not be set");
#else
  // The window manager draws the frame on Linux and follows its own theme.
  (void)dark;
  // Keeps the rule that a call without a window throws, even where there is nothing to set.
  window();
#endif
}

QList<DisplayInfo> WindowManagerQt::displays() const {
  QList<DisplayInfo> result;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens())
    result.append({screen->geometry(), screen->availableGeometry(), screen == primary});
  return result;
}

bool WindowManagerQt::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
    // Ignored, so the window stays open; the watcher decides between tray, minimise and exit.
    event->ignore();
    Q_EMIT closeRequested();
    return true;
  }
  return WindowManager::eventFilter(watched, event);
}

}  // namespace calvane
