#include "discovery/SettingsFollower.h"

#include <QCoroSignal>
#include <QTimer>
#include <exception>
#include <memory>

#include "common/Log.h"
#include "common/Utils.h"
#include "discovery/NearbyDevicesService.h"
#include "discovery/ScanService.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("Settings");

QCoro::Task<std::optional<std::pair<QString, int>>> restartServerWith(std::shared_ptr<ServerNotifier> server,
                                                                      QString alias, int port) {
  const auto state = co_await server->restartServer(alias, port);
  if (!state) co_return std::nullopt;
  co_return std::make_pair(state->alias, state->port);
}

// Started and left to run: the task's frame lives until it ends.
QCoro::Task<> scanLogged(std::shared_ptr<ScanService> scans) {
  try {
    co_await scans->smartScan(true);
  } catch (...) {
    Logger(kLogger).warning(QStringLiteral("Scan failed"), exceptionText(std::current_exception()));
  }
}

QCoro::Task<> helloLogged(std::shared_ptr<NearbyDevicesService> nearby, FavoriteDevice favorite) {
  try {
    co_await nearby->sendHello(favorite.ip, favorite.port, favorite.fingerprint);
  } catch (...) {
    Logger(kLogger).warning(QStringLiteral("Hello to a paired device failed"),
                            exceptionText(std::current_exception()));
  }
}
}  // namespace

SettingsFollowerSeams defaultSettingsFollowerSeams(state::Container& container) {
  state::Container* c = &container;
  SettingsFollowerSeams seams;
  seams.restartServer = [c](QString alias, int port) {
    return restartServerWith(c->readShared(serverProvider), std::move(alias), port);
  };
  // Discovery is read when a step needs it, not when the follower is made.
  seams.clearNearbyDevices = [c] { c->read(nearbyDevicesProvider).clearAll(); };
  seams.restartMulticast = [c] { return c->read(nearbyDevicesProvider).restartMulticast(); };
  seams.startLightSmartScan = [c] { scanLogged(c->readShared(scanProvider)); };
  seams.greetPairedPeers = [c] {
    const auto nearby = c->readShared(nearbyDevicesProvider);
    for (const FavoriteDevice& favorite : c->read(favoritesProvider).state()) {
      if (favorite.pairId) helloLogged(nearby, favorite);
    }
  };
  return seams;
}

SettingsFollower::SettingsFollower(state::Container& container)
    : SettingsFollower(container, defaultSettingsFollowerSeams(container)) {}

SettingsFollower::SettingsFollower(state::Container& container, SettingsFollowerSeams seams)
    : m_container(container), m_seams(std::move(seams)) {}

SettingsFollower::~SettingsFollower() {
  if (m_started) {
    auto& settings = m_container.read(settingsProvider);
    settings.unlistenNetworkWrites(m_writeListener);
    settings.setBatchEndListener({});
  }
}

void SettingsFollower::start() {
  if (m_started) return;
  m_started = true;
  auto& settings = m_container.read(settingsProvider);
  m_writeListener = settings.listenNetworkWrites([this](NetworkSetting setting) {
    if (m_writingBack && (setting == NetworkSetting::deviceName || setting == NetworkSetting::port)) return;
    requested();
  });
  settings.setBatchEndListener([this] {
    if (m_pending) schedule();
  });
}

void SettingsFollower::requested() {
  m_pending = true;
  if (!m_container.read(settingsProvider).batchOpen()) schedule();
}

void SettingsFollower::schedule() {
  if (m_running) return;  // the running pass looks at m_pending when it is done
  m_running = true;
  // After the writes of this turn of the event loop, so that they are applied together.
  QTimer::singleShot(0, this, [this] { run(); });
}

QCoro::Task<> SettingsFollower::run() {
  // A batch opened meanwhile is waited for; its end schedules again.
  while (m_pending && !m_container.read(settingsProvider).batchOpen()) {
    m_pending = false;
    co_await applyOnce();
  }
  m_running = false;
  Q_EMIT idle();
}

QCoro::Task<> SettingsFollower::settled() {
  while (busy()) co_await qCoro(this, &SettingsFollower::idle);
}

QCoro::Task<> SettingsFollower::applyOnce() {
  auto& settings = m_container.read(settingsProvider);
  const SettingsState wanted = settings.state();
  const auto& before = m_container.read(serverProvider).state();
  const std::optional<std::pair<QString, int>> previous =
      before ? std::optional(std::make_pair(before->alias, before->port)) : std::nullopt;

  std::optional<std::pair<QString, int>> running;
  try {
    running = co_await m_seams.restartServer(wanted.deviceName, wanted.port);
  } catch (...) {
    // As when no server came back: the stored name and port stay, discovery still starts over.
    const QString text = exceptionText(std::current_exception());
    Logger(kLogger).warning(QStringLiteral("The server did not restart"), text);
    Q_EMIT failed(text);
  }
  if (running) {
    // The server trims the name and may correct the port: store what it runs with, unless a newer
    // value was stored meanwhile (the next pass applies that one).
    m_writingBack = true;
    try {
      const SettingsState& now = settings.state();
      if (running->first != wanted.deviceName && now.deviceName == wanted.deviceName)
        co_await settings.setDeviceName(running->first);
      if (running->second != wanted.port && settings.state().port == wanted.port)
        co_await settings.setPort(running->second);
    } catch (...) {
      const QString text = exceptionText(std::current_exception());
      Logger(kLogger).warning(QStringLiteral("Storing the server's name and port failed"), text);
      Q_EMIT failed(text);
    }
    m_writingBack = false;
  }

  // Peers knew this computer under its old name or port: forget them and find them again.
  m_seams.clearNearbyDevices();
  if (running && running != previous) m_seams.greetPairedPeers();
  try {
    co_await m_seams.restartMulticast();
  } catch (...) {
    const QString text = exceptionText(std::current_exception());
    Logger(kLogger).warning(QStringLiteral("Multicast did not restart"), text);
    Q_EMIT failed(text);
  }
  m_seams.startLightSmartScan();
}

}  // namespace calvane
