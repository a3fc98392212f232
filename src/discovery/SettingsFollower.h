#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "state/Container.h"

namespace calvane {

// What the follower does to the server and to discovery; the defaults use the server notifier, the
// nearby-devices registry, the scans and the favourites. Tests replace them.
struct SettingsFollowerSeams {
  // Restarts the server under a name and port: the alias and port it runs with, or nullopt when none
  // came back. Throws what the start throws.
  std::function<QCoro::Task<std::optional<std::pair<QString, int>>>(QString alias, int port)> restartServer;
  std::function<void()> clearNearbyDevices;
  // Rebuilds or stops the multicast listener after the settings of now.
  std::function<QCoro::Task<bool>()> restartMulticast;
  // A light smart scan; nobody waits for it.
  std::function<void()> startLightSmartScan;
  // A hello to every paired favourite, so that it sends its next pictures to where we listen now;
  // nobody waits for them.
  std::function<void()> greetPairedPeers;
};

SettingsFollowerSeams defaultSettingsFollowerSeams(state::Container& container);

// Makes a stored change of the device name, the port or the discovery settings take effect, whichever
// screen stored it: the server restarts under the stored name and port (what it runs with is stored
// back), the registry forgets the peers found under the old ones, multicast restarts, a light scan
// looks for them again, and when the name or port changed the paired peers are told by a hello.
//
// Writes that come together are applied together: the writes of one settings batch once the batch
// ends, the writes that arrive while a change is being applied once more afterwards.
class SettingsFollower : public QObject {
  Q_OBJECT
 public:
  explicit SettingsFollower(state::Container& container);
  SettingsFollower(state::Container& container, SettingsFollowerSeams seams);
  ~SettingsFollower() override;

  SettingsFollowerSeams& seams() { return m_seams; }

  // From now on stored changes are applied (the start-up starts the server itself before).
  void start();
  bool busy() const { return m_running || m_pending; }
  // Completes once nothing waits to be applied and nothing is being applied.
  QCoro::Task<> settled();

 Q_SIGNALS:
  // A step failed (the server did not start, a write failed): its text, for the user.
  void failed(const QString& message);
  void idle();

 private:
  void requested();
  void schedule();
  QCoro::Task<> run();
  QCoro::Task<> applyOnce();

  state::Container& m_container;
  SettingsFollowerSeams m_seams;
  bool m_started = false;
  bool m_pending = false;
  bool m_running = false;
  // Our own write-back of what the server runs with is no new request.
  bool m_writingBack = false;
  int m_writeListener = 0;
};

inline const state::Provider<SettingsFollower> settingsFollowerProvider{
    "settingsFollowerProvider", [](state::Container& c) { return std::make_shared<SettingsFollower>(c); }};

}  // namespace calvane
