#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace calvane {

// Tells a waiting close that the save it started has ended, however it ended.
class WindowSaveCompletion : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  bool finished = false;
  std::optional<QString> error;
 Q_SIGNALS:
  void done();
};

// Waits for `task` at most `limit`: empty when it completed in time, otherwise its error or the
// time-out. A task that overruns keeps running and its end is dropped.
QCoro::Task<std::optional<QString>> awaitWithin(QCoro::Task<> task, std::chrono::milliseconds limit);

}  // namespace calvane
