#pragma once

#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>

#include <memory>

#include "platform/PowerEvents.h"

namespace calvane {

// logind's PrepareForSleep on the system bus, with a delay lock held while awake so the system waits
// for the "sleep" handler (logind waits at most its InhibitDelayMaxSec); SIGTERM and SIGINT as
// "terminate_app". The signal handler only writes a byte to a pipe; the event loop does the work.
class PowerEventsLinux : public PowerEvents {
  Q_OBJECT
 public:
  explicit PowerEventsLinux(QObject* parent = nullptr);
  ~PowerEventsLinux() override;

  bool hasSleepLock() const { return m_sleepLock.isValid(); }

 protected:
  void startListening() override;
  void sleepHandled() override;

 private Q_SLOTS:
  void onPrepareForSleep(bool start);

 private:
  void takeSleepLock();
  void onSignalPipe();

  QDBusUnixFileDescriptor m_sleepLock;
  std::unique_ptr<QSocketNotifier> m_signalNotifier;
};

}  // namespace calvane
