#include "app/TrayExit.h"

#include <QCoroSignal>
#include <QObject>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

#include "common/Log.h"

namespace calvane {

namespace {
const Logger kTray(QStringLiteral("TrayHelper"));

// Where the clean-up and its time limit meet: whichever comes first settles the wait.
class CleanupWait : public QObject {
  Q_OBJECT
 public:
  bool settled = false;
  bool timedOut = false;
  std::optional<QString> failure;
  void settle(bool byTimeout) {
    if (settled) return;
    settled = true;
    timedOut = byTimeout;
    Q_EMIT done();
  }
 Q_SIGNALS:
  void done();
};

// Runs independently of the wait: a step that is still running when time is up may finish later.
QCoro::Task<> runCleanup(std::shared_ptr<CleanupWait> wait, std::function<void()> destroyTray,
                         std::function<QCoro::Task<>()> announce) {
  try {
    if (destroyTray) destroyTray();
  } catch (...) {
    wait->failure = exceptionText(std::current_exception());
  }
  try {
    if (announce) co_await announce();
  } catch (...) {
    if (!wait->failure) wait->failure = exceptionText(std::current_exception());
  }
  wait->settle(false);
}
}  // namespace

ExitSequence::ExitSequence(ExitSteps steps) : m_steps(std::move(steps)) {}

QCoro::Task<> ExitSequence::exitApp(bool windowAlreadyHidden) { return run(windowAlreadyHidden, true); }

QCoro::Task<> ExitSequence::terminate() { return run(false, false); }

QCoro::Task<> ExitSequence::run(bool windowAlreadyHidden, bool announce) {
  if (m_started) co_return;
  m_started = true;
  // Copied: the sequence's owner may go away while the clean-up waits.
  const ExitSteps steps = m_steps;

  if (steps.holdBackPictures) {
    try {
      steps.holdBackPictures();
    } catch (...) {
      kTray.warning(QStringLiteral("Failed to hold back pictures while exiting"), exceptionText(std::current_exception()));
    }
  }
  if (steps.desktop && !windowAlreadyHidden && steps.hideWindow) {
    try {
      steps.hideWindow();
    } catch (...) {
      kTray.warning(QStringLiteral("Failed to hide window while exiting"), exceptionText(std::current_exception()));
    }
  }

  auto wait = std::make_shared<CleanupWait>();
  QTimer limit;
  limit.setSingleShot(true);
  limit.setTimerType(Qt::PreciseTimer);
  QObject::connect(&limit, &QTimer::timeout, wait.get(), [raw = wait.get()] { raw->settle(true); });
  limit.start(steps.cleanupLimit);
  runCleanup(wait, steps.destroyTray, announce ? steps.announceExit : nullptr);
  if (!wait->settled) co_await qCoro(wait.get(), &CleanupWait::done);
  limit.stop();
  if (wait->timedOut || wait->failure) {
    kTray.warning(QStringLiteral("Exit cleanup did not complete"),
                  wait->timedOut ? QStringLiteral("timed out after %1 ms").arg(steps.cleanupLimit.count())
                                 : *wait->failure);
  }

  if (steps.desktop && steps.releaseWindow) {
    try {
      steps.releaseWindow();
    } catch (...) {
      kTray.warning(QStringLiteral("Failed to destroy window while exiting"), exceptionText(std::current_exception()));
    }
  }
  // Releasing the window does not end a Qt process that lives in the tray; ending it is ours.
  if (steps.endProcess) steps.endProcess(0);
}

}  // namespace calvane

#include "TrayExit.moc"
