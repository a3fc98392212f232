#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <stdexcept>

#include "state/Container.h"

namespace calvane {

// A window-manager call that could not be carried out (for example because the window is gone).
class WindowManagerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One display as the window manager lays them out, in its logical pixels; (0, 0) is the top-left
// corner of the primary display.
struct DisplayInfo {
  QRect geometry;
  // The work area: the geometry without task bars and docks. Empty when the platform does not say.
  QRect availableGeometry;
  bool primary = false;
  bool operator==(const DisplayInfo&) const = default;
};

// The application's one top-level window as the shell drives it. Bounds are the frame's top-left
// corner and the window's size, in the same units as DisplayInfo; what is read is what can be applied.
// Calls throw WindowManagerError when the window cannot do what is asked.
class WindowManager : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~WindowManager() override = default;

  virtual void setMinimumSize(QSize size) = 0;
  virtual QRect bounds() const = 0;
  virtual void setSize(QSize size) = 0;
  virtual void setPosition(QPoint position) = 0;
  // Restores a minimised window, shows it, brings it to the front and gives it the keyboard focus.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void minimize() = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isFocused() const = 0;
  // Whether the window lies in front of every other window of the desktop; nothing when the platform
  // cannot tell.
  virtual std::optional<bool> isOnTop() const { return std::nullopt; }
  // While set, the title bar's close button only raises closeRequested(); the window stays.
  virtual void setPreventClose(bool prevent) = 0;
  virtual bool isPreventClose() const = 0;
  // Releases the native window. The event loop keeps running: ending the process is the caller's.
  virtual void destroy() = 0;
  // Dark or light title bar and frame, where the platform lets the application choose.
  virtual void setFrameDark(bool dark) = 0;
  // Every display, in the order the platform lists them.
  virtual QList<DisplayInfo> displays() const = 0;

 Q_SIGNALS:
  // Qt reports moves and resizes as they happen; the watcher's debounce turns a run of them into one.
  void moved();
  void resized();
  // The user asked to close the window while prevent-close was set.
  void closeRequested();
  void focusGained();
};

// The primary display, or the first one when none is marked primary. Throws WindowManagerError when
// the list is empty.
DisplayInfo primaryDisplay(const QList<DisplayInfo>& displays);

// Brings the main window forward: restored when minimised, shown, active and focused.
void showMainWindow(WindowManager& window);
void showMainWindow(state::Container& container);
void hideMainWindow(WindowManager& window);
void hideMainWindow(state::Container& container);

// Set at start-up with overrideWithShared(the window manager of the main window).
inline const state::Provider<WindowManager> windowManagerProvider =
    state::Provider<WindowManager>::unset("windowManagerProvider",
                                          QStringLiteral("windowManagerProvider not initialized"));

}  // namespace calvane
