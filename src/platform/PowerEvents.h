#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace calvane {

inline constexpr char kPowerSleep[] = "sleep";
inline constexpr char kPowerWokeUp[] = "woke_up";
inline constexpr char kPowerTerminate[] = "terminate_app";

// The operating system's power events as texts ("sleep", "woke_up", "terminate_app"). Sleep waits
// for the handler before the system may go on (a delay lock where the platform has one), so the exit
// announcement leaves first.
class PowerEvents : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<QCoro::Task<>(QString event)>;

  using QObject::QObject;
  ~PowerEvents() override = default;

  // Replaces the handler registered before; starts listening on first call.
  void listen(Handler handler);
  // The terminate request: lets the window go and the process end.
  std::function<QCoro::Task<>()> terminateWindow;

  // Delivers one event to the handler (the platform sources call this; tests too).
  QCoro::Task<> deliver(QString event);

 protected:
  virtual void startListening() {}
  // Called once the handler has finished with a "sleep" event.
  virtual void sleepHandled() {}

 private:
  Handler m_handler;
  bool m_listening = false;
};

// The power events of this platform: logind and SIGTERM/SIGINT on Linux; events only delivered by hand
// elsewhere.
std::unique_ptr<PowerEvents> createPlatformPowerEvents(QObject* parent = nullptr);

}  // namespace calvane
