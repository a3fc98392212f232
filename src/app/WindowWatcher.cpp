/*
 * Turns window events into saved bounds and a close request into hiding, minimising or exiting.
 * Moves and resizes each refresh their half of the cached bounds and restart one timer, whose
 * expiry writes them. A close stops that timer, hides the window where it can, saves the bounds
 * itself within a limit and only then exits or stays in the tray. m_closing ties the two paths
 * together: while it is set, no new timer starts and no second close runs.
 */
#include "app/WindowWatcher.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <exception>
#include <stdexcept>

#include "common/Log.h"
#include "common/Platform.h"
#include "app/WindowDimensionsService.h"
#include "app/WindowSaveDeadline.h"
#include "platform/WindowManager.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

namespace {

const Logger& logger() {
  static const Logger logger(QStringLiteral("WindowWatcher"));
  return logger;
}

}  // namespace

WindowWatcher::WindowWatcher(state::Container& container, WindowWatcherOptions options, QObject* parent)
    : QObject(parent),
      m_window(container.readShared(windowManagerProvider)),
      m_dimensions(container.readShared(windowDimensionsProvider)),
      m_settings(container.readShared(settingsProvider)),
      m_options(std::move(options)) {
  if (!m_options.exitApp) throw std::invalid_argument("WindowWatcher needs the shell's exit");
  // Filled in here so that the close handling can call it without testing for an empty function.
  if (!m_options.trayAvailable) m_options.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  m_persistTimer.setSingleShot(true);
  m_persistTimer.setInterval(m_options.persistDelay);
  connect(&m_persistTimer, &QTimer::timeout, this, [this] { persistAfterDebounce(); });
  connect(m_window.get(), &WindowManager::moved, this, &WindowWatcher::onWindowMoved);
  connect(m_window.get(), &WindowManager::resized, this, &WindowWatcher::onWindowResized);
  connect(m_window.get(), &WindowManager::closeRequested, this, [this] { onWindowClose(); });
}

WindowWatcher::~WindowWatcher() = default;

void WindowWatcher::enablePreventClose() {
  try {
    m_window->setPreventClose(true);
  } catch (...) {
    logger().warning(QStringLiteral("Failed to set prevent close"), exceptionText(std::current_exception()));
  }
}

void WindowWatcher::onWindowMoved() {
  try {
    m_lastPosition = m_window->bounds().topLeft();
  } catch (...) {
    m_lastPosition.reset();  // read again when the timer fires
  }
  schedulePersist();
}

void WindowWatcher::onWindowResized() {
  try {
    m_lastSize = m_window->bounds().size();
  } catch (...) {
    m_lastSize.reset();
  }
  schedulePersist();
}

void WindowWatcher::schedulePersist() {
  if (m_closing) return;
  // With the default 300 ms, events at 0, 200 and 400 ms lead to one save at about 700 ms.
  m_persistTimer.start();  // a pending save is replaced, so only the last event of a run saves
}

QCoro::Task<> WindowWatcher::persistDimensions() {
  // Asks the window only for the half that no event has supplied, for example both when it was
  // never moved or resized. What is read stays cached for later saves.
  if (!m_lastPosition || !m_lastSize) {
    const QRect bounds = m_window->bounds();
    if (!m_lastPosition) m_lastPosition = bounds.topLeft();
    if (!m_lastSize) m_lastSize = bounds.size();
  }
  // Held by the frame: the watcher may go while the write runs.
  const auto dimensions = m_dimensions;
  co_await dimensions->saveDimensions(*m_lastPosition, *m_lastSize);
}

QCoro::Task<> WindowWatcher::persistAfterDebounce() {
  // The timer's callback drops the returned task, so a failure has to be logged here or nobody
  // would see it.
  try {
    co_await persistDimensions();
  } catch (...) {
    logger().warning(QStringLiteral("Failed to persist window dimensions"), exceptionText(std::current_exception()));
  }
}

QCoro::Task<> WindowWatcher::onWindowClose() {
  if (!isDesktop() || m_closing) co_return;
  QPointer<WindowWatcher> self(this);
  // Set before the first wait, so that a close request arriving during the save returns at the
  // check above.
  m_closing = true;
  m_persistTimer.stop();

  // Read once, before the wait: a setting changed during the save does not alter how this close
  // ends.
  const bool closeToTray = m_settings->state().closeToTray;
  // Hidden with no tray icon to bring it back, the window would be lost until the next start.
  const bool minimiseInstead = closeToTray && !m_options.trayAvailable();
  if (minimiseInstead) logger().fine(QStringLiteral("No system tray: the window is minimised instead of hidden"));

  bool hidden = false;
  if (!minimiseInstead) {
    try {
      m_window->hide();
      hidden = true;
    } catch (...) {
      logger().warning(QStringLiteral("Failed to hide window while closing"), exceptionText(std::current_exception()));
    }
  }

  std::optional<QString> saveError;
  try {
    // A failed or overdue save comes back as text and is only logged; the close goes on either
    // way.
    saveError = co_await awaitWithin(persistDimensions(), m_options.closeSaveLimit);
  } catch (...) {
    saveError = exceptionText(std::current_exception());
  }
  // The watcher may have been destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  if (saveError) logger().warning(QStringLiteral("Failed to persist window dimensions while closing"), *saveError);

  if (!closeToTray) {
    // A copy in the frame: the callback must outlive its own coroutine even if the watcher goes.
    const auto exitApp = m_options.exitApp;
    try {
      // Passing on whether the hide worked lets the exit skip hiding again, or try it if it failed
      // here.
      co_await exitApp(hidden);
    } catch (...) {
      if (!self) co_return;
      logger().warning(QStringLiteral("Failed to close window"), exceptionText(std::current_exception()));
      // Cleared only when the exit threw, so that the close button works again; after a normal
      // return it stays set.
      m_closing = false;
    }
    co_return;
  }

  // Reached only with close-to-tray on: either there is no tray or hiding threw, and both end in
  // minimising.
  if (!hidden) {
    try {
      m_window->minimize();
    } catch (...) {
      logger().warning(QStringLiteral("Failed to minimize window after hide failure"),
                    exceptionText(std::current_exception()));
    }
  }
  m_closing = false;
}

}  // namespace calvane
