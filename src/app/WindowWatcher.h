#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "state/Container.h"

namespace calvane {

class SettingsNotifier;
class WindowDimensionsService;
class WindowManager;

struct WindowWatcherOptions {
  // The shell's exit; told whether the window is hidden already. Required.
  std::function<QCoro::Task<>(bool windowAlreadyHidden)> exitApp;
  // Whether a tray icon can be shown at all. Empty: QSystemTrayIcon::isSystemTrayAvailable().
  std::function<bool()> trayAvailable;
  // Quiet time after the last move or resize before the bounds are saved.
  std::chrono::milliseconds persistDelay{300};
  // How long a close waits for the bounds to be saved.
  std::chrono::milliseconds closeSaveLimit{250};
};

// Follows the main window: saves its bounds once moves and resizes have settled, and turns the close
// button into hiding to the tray or exiting, as "close_to_tray" says. Without a tray to come back
// from, a close that would hide minimises instead, so the window can always be reached again.
class WindowWatcher : public QObject {
  Q_OBJECT
 public:
  // Reads windowManagerProvider, windowDimensionsProvider and settingsProvider once.
  WindowWatcher(state::Container& container, WindowWatcherOptions options, QObject* parent = nullptr);
  ~WindowWatcher() override;

  // Call once after the first frame: from then on the close button asks instead of closing.
  void enablePreventClose();

  // The close button's handling (also the close-window shortcut's). A second call while one runs, and
  // every call after the close ended in exitApp, does nothing.
  QCoro::Task<> onWindowClose();

  bool isClosing() const { return m_closing; }

 private:
  void onWindowMoved();
  void onWindowResized();
  void schedulePersist();
  QCoro::Task<> persistDimensions();
  QCoro::Task<> persistAfterDebounce();

  std::shared_ptr<WindowManager> m_window;
  std::shared_ptr<WindowDimensionsService> m_dimensions;
  std::shared_ptr<SettingsNotifier> m_settings;
  WindowWatcherOptions m_options;
  QTimer m_persistTimer;
  std::optional<QPoint> m_lastPosition;
  std::optional<QSize> m_lastSize;
  bool m_closing = false;
};

}  // namespace calvane
