#pragma once

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "discovery/WaitList.h"

namespace calvane {

// A running operation that several callers may wait for ("wait for the scan in progress instead of
// starting one"). It starts at once; every wait() gives its result or rethrows its failure, also after
// it ended. Copies share the one run; equality is identity.
template <class T>
class SharedRun {
 public:
  SharedRun() = default;

  static SharedRun start(QCoro::Task<T> task) {
    SharedRun run;
    run.m_state = std::make_shared<State>();
    drive(run.m_state, std::move(task));
    return run;
  }

  bool isValid() const { return m_state != nullptr; }
  bool isFinished() const { return m_state && m_state->finished; }
  bool operator==(const SharedRun& other) const { return m_state == other.m_state; }

  QCoro::Task<T> wait() const {
    auto state = m_state;
    if (!state->finished) co_await state->waiters.wait();
    if (state->error) std::rethrow_exception(state->error);
    // A copy: QCoro moves from a co_returned lvalue, which would empty the result for later waiters.
    co_return T(*state->value);
  }

 private:
  struct State {
    WaitList waiters;
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;
  };

  static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task) {
    try {
      state->value.emplace(co_await std::move(task));
    } catch (...) {
      state->error = std::current_exception();
    }
    state->finished = true;
    state->waiters.wakeAll();
  }

  std::shared_ptr<State> m_state;
};

// The result of a run that yields nothing (QCoro's Task cannot carry std::monostate).
struct Unit {
  bool operator==(const Unit&) const = default;
};

// A Task<> as a Task<Unit>, for SharedRun.
inline QCoro::Task<Unit> asUnitTask(QCoro::Task<> task) {
  co_await std::move(task);
  co_return Unit{};
}

}  // namespace calvane
