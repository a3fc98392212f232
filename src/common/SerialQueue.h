#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <type_traits>
#include <utility>

namespace calvane {

namespace detail {
template <class T>
struct SerialStepResult {
  using type = T;
  static constexpr bool isTask = false;
};
template <class T>
struct SerialStepResult<QCoro::Task<T>> {
  using type = T;
  static constexpr bool isTask = true;
};
}  // namespace detail

// Runs steps one at a time, in the order they were queued. A step may wait while it holds the queue;
// later steps wait for it. A step that fails passes its failure to its own caller only: the queue goes
// on with the next step. Steps still waiting when the queue is destroyed never run.
class SerialQueue : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Runs `step` (a function returning a value, nothing, or a QCoro::Task of either) once every step
  // queued before it has ended, and gives its result or rethrows its failure.
  template <class Step, class Result = detail::SerialStepResult<std::invoke_result_t<Step&>>>
  QCoro::Task<typename Result::type> run(Step step) {
    const quint64 ticket = m_nextTicket++;
    while (ticket != m_serving) co_await qCoro(this, &SerialQueue::advanced);
    Turn turn(this);
    if constexpr (Result::isTask) {
      co_return co_await step();
    } else {
      co_return step();
    }
  }

  // Steps queued or running.
  quint64 size() const { return m_nextTicket - m_serving; }

 Q_SIGNALS:
  void advanced();

 private:
  // Ends a step's turn however the step ends. The next step starts from the event loop, not inside
  // the end of this one.
  struct Turn {
    explicit Turn(SerialQueue* q) : queue(q) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() {
      ++queue->m_serving;
      QTimer::singleShot(0, queue, [q = queue] { Q_EMIT q->advanced(); });
    }
    SerialQueue* queue;
  };

  quint64 m_nextTicket = 0;
  quint64 m_serving = 0;
};

}  // namespace calvane
