/*
 * Asks single endpoints who they are and brings the answers into the registry. probeEndpoint
 * shares a running hello between callers and answers from the registry for a short time after the
 * last one; sendHello registers the device itself. requestInfo only fetches and updates a matching
 * favourite's endpoint, so its callers have to register the result. After a wait the code tests
 * that the service still exists before it touches members.
 */
#include <QPointer>

#include "common/Log.h"
#include "discovery/DiscoveryClient.h"
#include "discovery/NearbyDevicesService.h"

// The probes of the registry: the de-duplicated hello of passive sightings, the info probe of scans,
// the probe-back of a caller that announced itself and the re-check of a device that failed a request.

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kNearbyLog(u"NearbyDevices"_s);
}

std::optional<Device> NearbyDevicesService::checkCachedFingerprint(const std::optional<Device>& device,
                                                                   const std::optional<QString>& expected) {
  // Without a device or an expectation there is nothing to compare. Otherwise case is ignored, so
  // AB12 matches ab12.
  if (!device || !expected) return device;
  if (device->fingerprint.toLower() == expected->toLower()) return device;
  log(u"[TCP] Ignored cached device fingerprint mismatch from "_s + device->ip + u": expected "_s + *expected +
      u", got "_s + device->fingerprint);
  return std::nullopt;
}

QCoro::Task<std::optional<Device>> NearbyDevicesService::probeEndpoint(QString ip, int port,
                                                                       std::optional<QString> expected) {
  QPointer self(this);
  if (!discoverable()) co_return std::nullopt;
  const QString key = endpointKey(ip, port);
  if (auto it = m_inFlightProbes.find(key); it != m_inFlightProbes.end()) {
    // A second caller waits for the running hello but takes its answer from the registry. The
    // hello may have been sent with another expected fingerprint, so the caller's own is checked
    // here. A failure of the hello reaches only the caller that started it.
    const auto running = it.value();
    try {
      co_await running.wait();
    } catch (...) {
    }
    if (!self) co_return std::nullopt;
    co_return checkCachedFingerprint(deviceAt(ip), expected);
  }
  const auto cached = deviceAt(ip);
  // The time of the last hello alone is not enough: a device must also be registered at this
  // address with the same port, otherwise a new hello goes out.
  if (cached && cached->port == port) {
    const auto last = m_lastProbeAt.constFind(key);
    if (last != m_lastProbeAt.constEnd() &&
        microsBetween(last.value(), m_clock.now()) < secondsInMicros(kProbeCacheS)) {
      co_return checkCachedFingerprint(cached, expected);
    }
  }
  auto probe = SharedRun<std::optional<Device>>::start(sendHello(ip, port, expected));
  m_lastProbeAt[key] = m_clock.now();
  if (!probe.isFinished()) m_inFlightProbes.insert(key, probe);
  std::optional<Device> result;
  // The exception is held back until the in-flight entry is erased. If the entry stayed, later
  // callers would wait on a finished run and send no new hello.
  std::exception_ptr failure;
  try {
    result = co_await probe.wait();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    if (auto it = m_inFlightProbes.find(key); it != m_inFlightProbes.end() && it.value() == probe) {
      m_inFlightProbes.erase(it);
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<std::optional<Device>> NearbyDevicesService::sendHello(QString ip, int port,
                                                                   std::optional<QString> expected) {
  QPointer self(this);
  if (!discoverable()) co_return std::nullopt;
  kNearbyLog.fine(u"Sending /HELLO to "_s + ip);
  auto client = m_probeClient;
  auto device = co_await client->sendHello(expected, ip, port);
  // With the service gone the caller still gets the answer, but nothing is registered.
  if (!self) co_return device;
  if (device && discoverable()) {
    registerDevice(*device);
    co_await updateFavoriteEndpoint(*device);
  }
  co_return device;
}

QCoro::Task<std::optional<Device>> NearbyDevicesService::requestInfo(QString ip, int port,
                                                                     std::optional<QString> expected) {
  QPointer self(this);
  if (!discoverable()) co_return std::nullopt;
  kNearbyLog.fine(u"Requesting "_s + ip);
  auto client = m_probeClient;
  auto device = co_await client->fetchInfo(false, ip, port, expected);
  if (!self) co_return device;
  if (device && discoverable()) co_await updateFavoriteEndpoint(*device);
  co_return device;
}

QCoro::Task<> NearbyDevicesService::probeBack(QString ip, int port, std::optional<QString> fingerprint) {
  QPointer self(this);
  if (!discoverable()) co_return;
  if (const auto registered = deviceAt(ip); registered && registered->port == port) {
    // The registered entry suffices if the caller named no fingerprint or the same one. A changed
    // port or fingerprint leads to a new request.
    if (!fingerprint || fingerprint->toLower() == registered->fingerprint.toLower()) co_return;
  }
  const auto device = co_await requestInfo(ip, port, fingerprint);
  if (!self) co_return;
  if (device && discoverable()) registerDevice(*device);
}

QCoro::Task<bool> NearbyDevicesService::recheckDevice(Device device) {
  QPointer self(this);
  const auto fresh = co_await requestInfo(device.ip, device.port, device.fingerprint);
  if (!self) co_return fresh.has_value();
  // One missing answer is enough for removal here, without the failure count of the heartbeat.
  if (!fresh) {
    removeDevice(device.ip);
    co_return false;
  }
  registerDevice(*fresh);
  co_return true;
}

}  // namespace calvane
