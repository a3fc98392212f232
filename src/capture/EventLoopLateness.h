#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace calvane {

// How long the event loop went without turning, while this object lives: a timer due every few
// milliseconds notes how late each of its turns comes. The capture job keeps one for the time it
// serves a request, so that its log tells whether the grab, the encode or the transfer held up the
// window and the server.
class EventLoopLateness : public QObject {
 public:
  explicit EventLoopLateness(int periodMs = 4, QObject* parent = nullptr);
  // The longest gap between two turns beyond the period, in milliseconds, up to now.
  qint64 longestMs();

 private:
  void turn();
  QTimer m_timer;
  QElapsedTimer m_clock;
  int m_periodMs;
  qint64 m_lastTurn = 0;
  qint64 m_longest = 0;
};

}  // namespace calvane
