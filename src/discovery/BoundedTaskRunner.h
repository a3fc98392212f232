#pragma once

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "discovery/WaitList.h"

namespace calvane {

// Runs asynchronous tasks with at most `maxConcurrent` of them in flight and hands out each result the
// moment its task finishes, as one stream: the caller registers devices while later probes still run.
// Tasks start in list order; results arrive in completion order. Results that arrive before the
// caller asks for them are kept. A task that throws delivers nothing (every task of discovery turns
// its failures into an empty result anyway).
//
//   auto runner = BoundedTaskRunner<Result>::start(8, std::move(tasks));
//   while (auto result = co_await runner->next()) { ... }
template <class T>
class BoundedTaskRunner : public std::enable_shared_from_this<BoundedTaskRunner<T>> {
 public:
  using TaskFn = std::function<QCoro::Task<T>()>;

  static std::shared_ptr<BoundedTaskRunner> start(int maxConcurrent, std::vector<TaskFn> tasks) {
    std::shared_ptr<BoundedTaskRunner> runner(new BoundedTaskRunner(maxConcurrent < 1 ? 1 : maxConcurrent));
    for (auto& task : tasks) runner->m_queue.push_back(std::move(task));
    // An empty list closes at once: a stream that never closes would leave its reader waiting forever.
    if (runner->m_queue.empty()) runner->close();
    runner->pump();
    return runner;
  }

  // The next result, or nullopt once the stream is closed (all tasks done, or cancelled).
  QCoro::Task<std::optional<T>> next() {
    auto self = this->shared_from_this();
    while (self->m_results.empty() && !self->m_closed) {
      co_await self->m_waiters.wait();
    }
    if (self->m_results.empty()) co_return std::nullopt;
    T value = std::move(self->m_results.front());
    self->m_results.pop_front();
    co_return value;
  }

  // Drops the queued tasks and every result that arrives from now on; the stream closes when the
  // running tasks have finished (at once when none runs).
  void cancel() {
    m_cancelled = true;
    m_queue.clear();
    m_results.clear();
    if (m_running == 0) close();
  }

  bool isCancelled() const { return m_cancelled; }
  bool isClosed() const { return m_closed; }
  int running() const { return m_running; }
  int maxConcurrent() const { return m_maxConcurrent; }

 private:
  explicit BoundedTaskRunner(int maxConcurrent) : m_maxConcurrent(maxConcurrent) {}

  void pump() {
    if (m_cancelled) return;
    while (!m_queue.empty() && m_running < m_maxConcurrent && !m_closed) {
      ++m_running;
      worker(this->shared_from_this());
    }
  }

  static QCoro::Task<> worker(std::shared_ptr<BoundedTaskRunner> self) {
    while (!self->m_queue.empty() && !self->m_cancelled) {
      TaskFn task = std::move(self->m_queue.front());
      self->m_queue.pop_front();
      std::optional<T> result;
      try {
        result.emplace(co_await task());
      } catch (...) {
      }
      if (self->m_cancelled || self->m_closed) break;
      if (result) {
        self->m_results.push_back(std::move(*result));
        self->m_waiters.wakeAll();
      }
    }
    --self->m_running;
    if (self->m_cancelled || self->m_running == 0) self->close();
  }

  void close() {
    if (m_closed) return;
    m_closed = true;
    m_waiters.wakeAll();
  }

  int m_maxConcurrent;
  std::deque<TaskFn> m_queue;
  std::deque<T> m_results;
  WaitList m_waiters;
  int m_running = 0;
  bool m_cancelled = false;
  bool m_closed = false;
};

}  // namespace calvane
