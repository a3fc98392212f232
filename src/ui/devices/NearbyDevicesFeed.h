#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "state/Container.h"

namespace calvane {

// What the screens read of discovery's registry: the devices found on the network in the registry's
// order, whether a scan runs, and the scans and look-ups the screens start. This base lists nothing and
// does nothing; the application's feed is discovery itself (nearbyDevicesProvider, scanProvider,
// discoveryClientProvider), and tests fill one by hand.
class NearbyDevicesFeed : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual QList<Device> devices() const { return {}; }
  virtual bool scanningNow() const { return false; }
  // The capture page's first frame: a quick scan unless one runs.
  virtual QCoro::Task<> quickScanIfIdle();
  // The refresh button and pull to refresh on the capture page.
  virtual QCoro::Task<> forceSmartScan();
  // The nearby-devices dialog's first frame.
  virtual QCoro::Task<> smartScan();
  // A probe of one address (the add-device dialog's look-up): the device that answers, or nothing.
  virtual QCoro::Task<std::optional<Device>> fetchInfo(QString ip, int port);
  // Whether a typed host name stands for an address at all (a word that names no computer is the
  // user's typing, not a silent device).
  virtual QCoro::Task<bool> hostNameResolves(QString name);

 Q_SIGNALS:
  // The devices or the scanning flag changed.
  void changed();
};

// Discovery's registry, scans and probes.
std::shared_ptr<NearbyDevicesFeed> discoveryNearbyDevicesFeed(state::Container& container);

inline const state::Provider<NearbyDevicesFeed> nearbyDevicesFeedProvider{
    "nearbyDevicesFeedProvider", [](state::Container& c) { return discoveryNearbyDevicesFeed(c); }};

}  // namespace calvane
