#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <utility>

namespace calvane::state {

// The QObject face of every notifier: QML and Qt code connect to changed(); C++ code that wants the
// previous and the new state uses Notifier<T>::listen.
class NotifierBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~NotifierBase() override = default;

 Q_SIGNALS:
  void changed();
};

// Holds one immutable record. setState always replaces the record but tells listeners only when the
// new record differs from the old one (the equality strategy), so a setter that writes an equal value
// changes nothing visible.
template <class T>
class Notifier : public NotifierBase {
 public:
  using State = T;
  using Listener = std::function<void(const T& previous, const T& next)>;

  explicit Notifier(T initial = T{}, QObject* parent = nullptr) : NotifierBase(parent), m_state(std::move(initial)) {}

  const T& state() const { return m_state; }

  void setState(T next) {
    const bool differs = !(next == m_state);
    T previous = std::exchange(m_state, std::move(next));
    if (!differs) return;
    // Copy first: a listener may add or remove listeners while we call them.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) {
      if (m_listeners.count(id)) listener(previous, m_state);
    }
    Q_EMIT changed();
  }

  // Returns an id for unlisten. With fireImmediately the listener is called once with the current
  // state as both previous and next.
  int listen(Listener listener, bool fireImmediately = false) {
    const int id = ++m_nextListenerId;
    if (fireImmediately) listener(m_state, m_state);
    m_listeners.emplace(id, std::move(listener));
    return id;
  }

  void unlisten(int id) { m_listeners.erase(id); }

 private:
  T m_state;
  std::map<int, Listener> m_listeners;
  int m_nextListenerId = 0;
};

}  // namespace calvane::state
