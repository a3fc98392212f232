#include "ui/shell/ShellNetwork.h"

#include "discovery/NearbyDevicesService.h"
#include "discovery/NetworkState.h"
#include "discovery/ScanService.h"
#include "protocol/ServerNotifier.h"

namespace calvane {

// Each call reads its service when it runs: the container creates them on first use, and a shell
// that never reaches the network (a second instance, a test) creates none.

QCoro::Task<> ContainerShellNetwork::initNetworkState() {
  co_await m_container.read(networkStateProvider).dispatch(InitNetworkStateAction());
}

QCoro::Task<> ContainerShellNetwork::startServerFromSettings() {
  co_await m_container.read(serverProvider).startServerFromSettings();
}

QCoro::Task<> ContainerShellNetwork::restartServerFromSettings() {
  co_await m_container.read(serverProvider).restartServerFromSettings();
}

QCoro::Task<> ContainerShellNetwork::smartScanLight() { co_await m_container.read(scanProvider).smartScan(true); }

QCoro::Task<> ContainerShellNetwork::restartDiscovery() { co_await m_container.read(scanProvider).restartDiscovery(); }

QCoro::Task<> ContainerShellNetwork::quickScan() { co_await m_container.read(scanProvider).quickScan(); }

QCoro::Task<> ContainerShellNetwork::announceExit() {
  co_await m_container.read(nearbyDevicesProvider).announceExit();
}

}  // namespace calvane
