#pragma once

#include <QDBusUnixFileDescriptor>

#include <memory>

#include "platform/PowerEvents.h"

namespace calvane {

// logind's PrepareForSleep on the system bus, with a delay lock held while awake so the system waits
// for the "sleep" handler (logind waits at most its InhibitDelayMaxSec); SIGTERM and SIGINT as
// "terminate_app" (through the process's termination signals, which the event loop delivers).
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

  QDBusUnixFileDescriptor m_sleepLock;
  bool m_listensForSignals = false;
};

}  // namespace calvane
