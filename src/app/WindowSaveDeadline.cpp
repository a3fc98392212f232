/*
 * Races a task against a time limit without cancelling it. awaitWithin starts reportCompletion,
 * which runs the task and writes its outcome into a completion object that the waiter then reads.
 */
#include "app/WindowSaveDeadline.h"

#include <QCoroSignal>
#include <QPointer>

#include <exception>
#include <memory>

namespace calvane {

namespace {

QCoro::Task<> reportCompletion(QCoro::Task<> task, QPointer<WindowSaveCompletion> completion) {
  std::optional<QString> error;
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (!completion) co_return;
  // Both fields are set before the signal, because emitting it can resume the waiter, which reads
  // them.
  completion->finished = true;
  completion->error = std::move(error);
  Q_EMIT completion->done();
}

}  // namespace

QCoro::Task<std::optional<QString>> awaitWithin(QCoro::Task<> task, std::chrono::milliseconds limit) {
  // Deletion is deferred because the waiter may resume while this object is still emitting done().
  std::unique_ptr<WindowSaveCompletion, void (*)(WindowSaveCompletion*)> completion(
      new WindowSaveCompletion, [](WindowSaveCompletion* c) { c->deleteLater(); });
  // Runs up to its first wait; a task that needs none has finished when this returns.
  reportCompletion(std::move(task), QPointer<WindowSaveCompletion>(completion.get()));
  // The flag is checked before waiting, as a done() already emitted would be missed, and again
  // afterwards to tell a time-out from completion.
  if (!completion->finished) co_await qCoro(completion.get(), &WindowSaveCompletion::done, limit);
  if (!completion->finished) co_return QStringLiteral("not completed within %1 ms").arg(limit.count());
  co_return completion->error;
}

}  // namespace calvane
