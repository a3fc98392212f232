/*
 * Runs a task inside a coroutine that holds the task and its strings by value, and logs a
 * std::exception from it as a warning.
 */
#include "ui/controls/Detached.h"

#include <exception>

#include "common/Log.h"

namespace calvane {

namespace {
QCoro::Task<> awaitLogged(QCoro::Task<> task, QString logger, QString what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    Logger(logger).warning(what, QString::fromUtf8(e.what()));
  }
}
}  // namespace

void runDetached(QCoro::Task<> task, QString logger, QString what) {
  awaitLogged(std::move(task), std::move(logger), std::move(what));
}

}  // namespace calvane
