#pragma once

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <vector>

#include "common/Log.h"

namespace calvane::test {

// Runs a task to completion on the event loop and returns its result (rethrowing its exception).
template <class T>
T run(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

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
  return QDir(QString::fromLocal8Bit(qgetenv("CALVANE_FIXTURES"))).filePath(name);
}

}  // namespace calvane::test
