/*
 * Keeps one watched session id with its last activity time and lets a repeating timer compare that
 * time with the clock.
 */
#include "protocol/ReceiveWatchdog.h"

namespace calvane {

ReceiveWatchdog::ReceiveWatchdog(Options options, std::function<void(const QString&)> onIdle, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_onIdle(std::move(onIdle)) {
  m_timer.setInterval(m_options.interval);
  connect(&m_timer, &QTimer::timeout, this, &ReceiveWatchdog::tick);
}

void ReceiveWatchdog::start(const QString& sessionId) {
  m_watchedSessionId = sessionId;
  m_lastActivity = m_options.clock();
  // A running timer is left alone, because restarting it on each progress report would keep
  // putting off the next tick.
  if (!m_timer.isActive()) m_timer.start();
}

void ReceiveWatchdog::stop(const QString& sessionId) {
  // A late stop for an earlier session must not end the watch on its successor.
  if (m_watchedSessionId != sessionId) return;
  m_watchedSessionId.reset();
  m_lastActivity.reset();
  m_timer.stop();
}

void ReceiveWatchdog::tick() {
  if (!m_watchedSessionId || !m_lastActivity) return;
  // A copy: ending the session stops this watchdog, which clears the watched id.
  const QString sessionId = *m_watchedSessionId;
  if (m_options.clock() - *m_lastActivity >= m_options.idleLimit) m_onIdle(sessionId);
}

}  // namespace calvane
