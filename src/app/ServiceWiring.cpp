#include "app/ServiceWiring.h"

#include "capture/CaptureBackend.h"
#include "capture/CaptureJob.h"
#include "common/Log.h"
#include "common/SnackBar.h"
#include "discovery/DiscoveryOverrides.h"
#include "discovery/NearbyDevicesService.h"
#include "discovery/NetworkState.h"
#include "discovery/ScanService.h"
#include "discovery/SettingsFollower.h"
#include "i18n/LocaleSettings.h"
#include "platform/CaptureBackendFactory.h"
#include "platform/ConnectivityWatcherFactory.h"
#include "platform/DnsSdBackendFactory.h"
#include "protocol/CaptureResponder.h"
#include "protocol/PairingDecision.h"
#include "protocol/SendService.h"
#include "protocol/ServerNotifier.h"
#include "settings/PersistenceService.h"
#include "ui/capture/ServerEventPresenter.h"
#include "ui/devices/AddDeviceController.h"
#include "ui/devices/PeerRequestPresenter.h"
#include "ui/gallery/GalleryDropImport.h"
#include "ui/pairing/PairingRequestController.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ShellServices.h"

namespace calvane {

namespace {

QCoro::Task<> restartOnNetworkChange(state::Container* container, NetworkState previous, NetworkState next) {
  try {
    co_await onNetworkStateChanged(*container, std::move(previous), std::move(next));
  } catch (...) {
    Logger(QStringLiteral("Discovery")).warning(QStringLiteral("Restart after a network change failed"),
                                               exceptionText(std::current_exception()));
  }
}

}  // namespace

std::vector<state::Override> applicationServiceOverrides() {
  std::vector<state::Override> overrides{
      captureBackendProvider.overrideWithShared(createPlatformCaptureBackend()),
      dnsSdBackendProvider.overrideWithShared(createPlatformDnsSdBackend()),
      connectivityWatcherProvider.overrideWithShared(createPlatformConnectivityWatcher()),
      // Accepted capture requests from peers are answered by the capture job.
      captureResponderProvider.overrideWith(
          [](state::Container& c) -> std::shared_ptr<CaptureResponder> { return std::make_shared<CaptureJob>(c); }),
      // An incoming pairing request waits for the user's answer on the pairing page.
      pairingDecisionProvider.overrideWith([](state::Container& c) -> std::shared_ptr<PairingDecision> {
        return std::make_shared<PairingRequestDecision>(c, Navigator::instance());
      }),
  };
  for (auto& discovery : discoveryOverrides()) overrides.push_back(std::move(discovery));
  return overrides;
}

void connectShellServices(state::Container& c) {
  state::Container* container = &c;
  // The root view's listener: discovery restarts on every change of the local addresses.
  c.read(networkStateProvider).listen([container](const NetworkState& previous, const NetworkState& next) {
    restartOnNetworkChange(container, previous, next);
  });

  connectGalleryDropImport(c, Navigator::instance());

  // A store write that did not reach the disk (a full disk, a failing device) is told once per run of
  // failures; the log has every one, and the store keeps its last good state.
  c.read(persistenceProvider).health().setListener([](const QString&) {
    showErrorSnackBar(LocaleSettings::instance().currentTranslations()->text(QStringLiteral("storeWriteFailed")));
  });

  c.read(peerRequestPresenterProvider).setConfirmPairing(pairConfirmationSheet(Navigator::instance()));
  // What the server's routes report reaches the window from now on.
  c.read(serverEventPresenterProvider);
  // A failed request to a peer is re-checked against the registry before "offline" is shown.
  c.read(sendServiceProvider).setRecheckDevice([container](Device device) -> QCoro::Task<bool> {
    co_return co_await container->read(nearbyDevicesProvider).recheckDevice(std::move(device));
  });

  // A stored name, port or discovery setting takes effect here, whichever screen stored it.
  auto& follower = c.read(settingsFollowerProvider);
  QObject::connect(&follower, &SettingsFollower::failed, &follower,
                   [](const QString& message) { showErrorSnackBar(message); });
  follower.start();

  auto& server = c.read(serverProvider);
  QPointer<ShellServices> target = &c.read(shellServicesProvider);
  server.listen(
      [target](const std::optional<ServerState>&, const std::optional<ServerState>& next) {
        if (target) target->setServerRunning(next.has_value());
      },
      true);
}

}  // namespace calvane
