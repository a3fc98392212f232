#include "capture/EventLoopLateness.h"

#include <algorithm>

namespace calvane {

EventLoopLateness::EventLoopLateness(int periodMs, QObject* parent) : QObject(parent), m_periodMs(periodMs) {
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(periodMs);
  connect(&m_timer, &QTimer::timeout, this, &EventLoopLateness::turn);
  m_clock.start();
  m_timer.start();
}

void EventLoopLateness::turn() {
  const qint64 now = m_clock.elapsed();
  m_longest = std::max(m_longest, now - m_lastTurn - m_periodMs);
  m_lastTurn = now;
}

qint64 EventLoopLateness::longestMs() {
  // A loop still blocked counts up to now.
  turn();
  return m_longest;
}

}  // namespace calvane
