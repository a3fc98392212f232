#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "model/GalleryItem.h"
#include "model/WireRecords.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"

namespace calvane {

// What the server needs of discovery: the registry's switch and updates, the probe-back of a caller
// that announces itself, and DNS-SD advertising. The default does nothing and is always discoverable;
// discovery overrides serverDiscoveryProvider with its registry and DNS-SD service.
class ServerDiscovery {
 public:
  virtual ~ServerDiscovery() = default;

  // NearbyDevicesState.discoverable: while false, info, hello and pair answer 404 "Not available".
  virtual bool isDiscoverable() const { return true; }
  // NearbyDevicesService.registerDevice for the sender of a hello.
  virtual void registerDevice(const Device& device) { (void)device; }
  // NearbyDevicesService.probeBack for a caller of info that asked to be probed (not awaited).
  virtual void probeBack(const QString& ip, int port, const std::optional<QString>& fingerprint) {
    (void)ip, (void)port, (void)fingerprint;
  }
  // MdnsService: started after a start when "mdns_scan" is on, both stopped at every stop.
  virtual QCoro::Task<> startAdvertising(int port) {
    (void)port;
    co_return;
  }
  virtual QCoro::Task<> startBrowsing() { co_return; }
  virtual QCoro::Task<> stopAdvertising() { co_return; }
  virtual QCoro::Task<> stopBrowsing() { co_return; }
};

inline const state::Provider<ServerDiscovery> serverDiscoveryProvider{
    "serverDiscoveryProvider", [](state::Container&) { return std::make_shared<ServerDiscovery>(); }};

// What the server's routes do in the application around them: the window, the navigator, the viewer
// and the capture job. Each member has a harmless default; the application shell (and a headless peer
// driver) replaces them when it builds the container.
struct ServerHooks {
  // The navigator is mounted: notices, pages and the viewer can be shown. Default: a snack-bar host is
  // installed.
  std::function<bool()> navigatorMounted;
  // Restores, shows and focuses the main window. Default: nothing.
  std::function<void()> showMainWindow;
  // The main window is visible, not minimised and focused, so a pairing request needs no showMainWindow.
  // Default: true.
  std::function<bool()> mainWindowInFront;
  // Closes every page above the navigator's first one. Default: nothing.
  std::function<void()> popToFirstRoute;
  // The full-screen viewer on these items, from `initialIndex`, with the hero tag. Default: nothing.
  std::function<void(QList<GalleryItem> items, int initialIndex, QString heroTag)> openImageViewer;
  // The capture job for an accepted capture request (runCaptureJob): the request, the caller's favourite
  // and the caller's address. Started on a zero-delay timer after the answer. Default: logs that no
  // capture job is installed.
  std::function<QCoro::Task<>(CaptureDto request, FavoriteDevice favorite, QString callerIp)> runCaptureJob;

  // Fills every empty member with its default.
  ServerHooks withDefaults() const;
};

inline const state::Provider<ServerHooks> serverHooksProvider{
    "serverHooksProvider",
    [](state::Container&) { return std::make_shared<ServerHooks>(ServerHooks{}.withDefaults()); }};

}  // namespace calvane
