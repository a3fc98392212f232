#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "protocol/RateLimiter.h"

namespace calvane {

// Ends a receive session that has been idle too long. Every sign of life (a pre-upload that opened the
// session, an upload passing its checks, each progress report) calls start(); a periodic tick ends the
// watched session once the idle limit has passed since the last one, so an idle session goes between
// the limit and the limit plus one interval after its last activity.
class ReceiveWatchdog : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::chrono::milliseconds interval{30'000};
    std::chrono::milliseconds idleLimit{120'000};
    MonotonicClock clock = steadyClock();
  };

  // `onIdle` gets the id of the session to end.
  ReceiveWatchdog(Options options, std::function<void(const QString& sessionId)> onIdle,
                  QObject* parent = nullptr);

  // Watches this session from now on and counts now as its last activity.
  void start(const QString& sessionId);
  // Stops watching, only when this is the watched session.
  void stop(const QString& sessionId);
  // One periodic check; the timer calls it, tests may too.
  void tick();

  bool isRunning() const { return m_timer.isActive(); }
  const std::optional<QString>& watchedSessionId() const { return m_watchedSessionId; }

 private:
  Options m_options;
  std::function<void(const QString&)> m_onIdle;
  QTimer m_timer;
  std::optional<QString> m_watchedSessionId;
  std::optional<std::chrono::steady_clock::time_point> m_lastActivity;
};

}  // namespace calvane
