/*
 * Implements the function table through which Avahi asks for socket watches and timers, using Qt
 * notifiers and timers. Avahi creates, updates and frees the objects through the table, and Qt
 * signals lead back to Avahi's callbacks. Each object counts the callbacks running on it, so that
 * a free from inside one is only marked and carried out after the outermost callback returns.
 */
#include "platform/linux/AvahiPoll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-common/timeval.h>

#include <algorithm>

// Avahi names its opaque watch and timeout types; the adapter defines them.
struct AvahiWatch {
  int fd = -1;
  AvahiWatchEvent wanted = AvahiWatchEvent(0);
  // Set only while the callback runs, for watch_get_events; zero at other times.
  AvahiWatchEvent happened = AvahiWatchEvent(0);
  AvahiWatchCallback callback = nullptr;
  void* userdata = nullptr;
  QSocketNotifier* read = nullptr;
  QSocketNotifier* write = nullptr;
  // Number of callbacks now running for this watch; above one when an event loop runs inside a
  // callback.
  int depth = 0;
  bool freed = false;
};

struct AvahiTimeout {
  QTimer* timer = nullptr;
  AvahiTimeoutCallback callback = nullptr;
  void* userdata = nullptr;
  int depth = 0;
  bool freed = false;
};

namespace calvane {

namespace {

void releaseNotifier(QSocketNotifier*& notifier) {
  if (!notifier) return;
  notifier->setEnabled(false);
  QObject::disconnect(notifier, nullptr, nullptr, nullptr);
  // Deleted later because this can run while the notifier is still emitting the signal that led
  // here.
  notifier->deleteLater();
  notifier = nullptr;
}

void destroyWatch(AvahiWatch* w) {
  releaseNotifier(w->read);
  releaseNotifier(w->write);
  delete w;
}

void applyWanted(AvahiWatch* w) {
  // A watch marked as freed stays silent whatever events are wanted.
  if (w->read) w->read->setEnabled(!w->freed && (w->wanted & AVAHI_WATCH_IN));
  if (w->write) w->write->setEnabled(!w->freed && (w->wanted & AVAHI_WATCH_OUT));
}

void dispatchWatch(AvahiWatch* w, AvahiWatchEvent event) {
  if (w->freed) return;
  w->happened = event;
  ++w->depth;
  w->callback(w, w->fd, event, w->userdata);
  --w->depth;
  w->happened = AvahiWatchEvent(0);
  // The watch may have been freed during the callback, so it is destroyed here, once no outer call
  // still uses it.
  if (w->freed && w->depth == 0) destroyWatch(w);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata) {
  auto* w = new AvahiWatch;
  w->fd = fd;
  w->wanted = event;
  w->callback = callback;
  w->userdata = userdata;
  w->read = new QSocketNotifier(fd, QSocketNotifier::Read);
  w->write = new QSocketNotifier(fd, QSocketNotifier::Write);
  // The notifier is its own context object, so releaseNotifier() cuts the connection and the
  // lambda cannot run with a deleted watch.
  QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] { dispatchWatch(w, AVAHI_WATCH_IN); });
  QObject::connect(w->write, &QSocketNotifier::activated, w->write, [w] { dispatchWatch(w, AVAHI_WATCH_OUT); });
  applyWanted(w);
  return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent event) {
  w->wanted = event;
  applyWanted(w);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->happened; }

void watchFree(AvahiWatch* w) {
  if (w->depth > 0) {
    // dispatchWatch() still reads w after the callback, so deleting it now would leave that code
    // with freed memory.
    w->freed = true;
    applyWanted(w);
    return;
  }
  destroyWatch(w);
}

void destroyTimeout(AvahiTimeout* t) {
  t->timer->stop();
  QObject::disconnect(t->timer, nullptr, nullptr, nullptr);
  t->timer->deleteLater();
  delete t;
}

void armTimeout(AvahiTimeout* t, const struct timeval* tv) {
  // A null time disarms the timeout but keeps it for a later update.
  if (!tv) {
    t->timer->stop();
    return;
  }
  // avahi_age is how long ago tv was: negative for a time still ahead. Round up so a timeout never fires
  // early and spins.
  const AvahiUsec ahead = -avahi_age(tv);
  // For a time 1500 µs ahead, (1500 + 999) / 1000 gives 2 ms. A time already past gives zero or
  // less and fires on the next turn of the event loop.
  const qint64 ms = std::max<qint64>(0, (ahead + 999) / 1000);
  // QTimer takes an int, so longer waits are capped at its largest value.
  t->timer->start(int(std::min<qint64>(ms, 0x7fffffff)));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
  auto* t = new AvahiTimeout;
  t->callback = callback;
  t->userdata = userdata;
  t->timer = new QTimer;
  t->timer->setSingleShot(true);
  t->timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] {
    if (t->freed) return;
    ++t->depth;
    t->callback(t, t->userdata);
    --t->depth;
    if (t->freed && t->depth == 0) destroyTimeout(t);
  });
  armTimeout(t, tv);
  return t;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) { armTimeout(t, tv); }

void timeoutFree(AvahiTimeout* t) {
  if (t->depth > 0) {
    t->freed = true;
    // Stopped at once, since the callback may have armed the timer again before freeing it.
    t->timer->stop();
    return;
  }
  destroyTimeout(t);
}

}  // namespace

AvahiQtPoll::AvahiQtPoll() {
  m_api.userdata = this;
  m_api.watch_new = watchNew;
  m_api.watch_update = watchUpdate;
  m_api.watch_get_events = watchGetEvents;
  m_api.watch_free = watchFree;
  m_api.timeout_new = timeoutNew;
  m_api.timeout_update = timeoutUpdate;
  m_api.timeout_free = timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll() = default;

}  // namespace calvane
