#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace calvane {

// Coroutines waiting for something to happen, resumed in the order they began to wait. Unlike a
// signal awaited through QCoro (which resumes through a queued call per emission), it may be woken
// any number of times: a wake-up resumes only the coroutines waiting at that moment, each once.
class WaitList {
 public:
  struct Awaiter {
    WaitList* list;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { list->m_waiting.push_back(handle); }
    void await_resume() const noexcept {}
  };

  Awaiter wait() { return Awaiter{this}; }

  void wakeAll() {
    const auto waiting = std::exchange(m_waiting, {});
    for (auto handle : waiting) handle.resume();
  }

  bool empty() const { return m_waiting.empty(); }

 private:
  std::vector<std::coroutine_handle<>> m_waiting;
};

}  // namespace calvane
