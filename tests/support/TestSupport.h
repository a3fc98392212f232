#pragma once

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <exception>
#include <optional>
#include <vector>

#include "common/Log.h"

namespace calvane::test {

// Runs a task to completion on the event loop and returns its result (rethrowing its exception).
// QCoro::waitFor alone never returns when the task throws, so the exception is caught inside a wrapper.
template <class T>
T run(QCoro::Task<T>&& task) {
  std::optional<T> result;
  std::exception_ptr error;
  QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>& r, std::exception_ptr& e) -> QCoro::Task<> {
    try {
      r.emplace(co_await std::move(t));
    } catch (...) {
      e = std::current_exception();
    }
  }(std::move(task), result, error));
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}
inline void run(QCoro::Task<>&& task) {
  std::exception_ptr error;
  QCoro::waitFor([](QCoro::Task<> t, std::exception_ptr& e) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      e = std::current_exception();
    }
  }(std::move(task), error));
  if (error) std::rethrow_exception(error);
}

// Collects log records while alive.
class LogCapture {
 public:
  LogCapture() {
    logging::setSink([this](const LogRecord& r) { records.push_back(r); });
  }
  ~LogCapture() { logging::resetSink(); }
  bool contains(const QString& text) const {
    for (const auto& r : records)
      if (r.message.contains(text)) return true;
    return false;
  }
  std::vector<LogRecord> records;
};

// The folder of committed test fixtures.
inline QString fixturePath(const QString& name) {
  return QDir(QStringLiteral(CALVANE_SOURCE_DIR "/tests/fixtures")).filePath(name);
}

}  // namespace calvane::test
