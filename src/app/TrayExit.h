#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace calvane {

// What the one orderly exit touches. Each step may throw; the exit logs it and goes on.
struct ExitSteps {
  // Stops handing decoded pictures to the window before it is hidden: Qt Quick asked a hidden
  // window's pictures for their textures and crashed there.
  std::function<void()> holdBackPictures;
  std::function<void()> hideWindow;
  std::function<void()> destroyTray;
  // The "exit" announcement to the local network; completes also when sending failed.
  std::function<QCoro::Task<>()> announceExit;
  // Prevent-close off, then the window released.
  std::function<void()> releaseWindow;
  // Ends the process with the status.
  std::function<void(int status)> endProcess;
  // How long the tray's removal and the announcement may take together.
  std::chrono::milliseconds cleanupLimit{400};
  bool desktop = true;
};

// exitApp: runs once per process. Holds back the pictures still being decoded, hides the window
// (unless the close handling already did), removes the tray icon and sends the exit announcement at
// the same time, waits for both at most cleanupLimit, then releases the window and ends the process
// with status 0. The guard is set before the first wait, so a second call from any path does nothing.
class ExitSequence {
 public:
  explicit ExitSequence(ExitSteps steps);

  QCoro::Task<> exitApp(bool windowAlreadyHidden = false);
  // The power facility's terminate request after its own announcement: the same exit without a
  // second announcement. Does nothing once an exit has started.
  QCoro::Task<> terminate();
  bool started() const { return m_started; }

 private:
  QCoro::Task<> run(bool windowAlreadyHidden, bool announce);

  ExitSteps m_steps;
  bool m_started = false;
};

}  // namespace calvane
