/*
 * Gives the send tests a complete sender inside one process: a temporary store, a container whose
 * providers are overridden, and an HTTPS server playing the peer. Tests set the server's handler,
 * call the service, then read the recorded requests and the discovery log. Member order matters,
 * because the container is built from the store and the constructor reads the service from the
 * container.
 */
#pragma once

#include <QStringList>

#include <memory>
#include <ostream>
#include <optional>

#include "common/DiscoveryLogNotifier.h"
#include "protocol/SendService.h"
#include "security/FavoritesNotifier.h"
#include "security/PeerTestServer.h"
#include "security/TempPersistence.h"
#include "settings/DeviceRawInfo.h"
#include "state/Container.h"

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace calvane::test {

// This installation (identity A, its own store) with the container's send service, whose recheck of an
// unreachable device is recorded, and a peer (identity B) served by a test HTTPS server on loopback.
class SendServiceFixture {
 public:
  SendServiceFixture() : service(&container.read(sendServiceProvider)) {}

  // The fingerprint is the hash of the certificate the server runs with, and the port is the one
  // it reports.
  Device peer() const {
    return Device{QStringLiteral("127.0.0.1"), server.port(), identityB().certificateHash, QStringLiteral("Peer B"),
                  QStringLiteral("Linux"), DeviceType::linux, 1};
  }
  FavoritesNotifier& favorites() { return container.read(favoritesProvider); }
  QStringList logLines() {
    QStringList lines;
    for (const auto& e : container.read(discoveryLogProvider).state()) lines << e.log;
    return lines;
  }
  // Matches the path without its query, so uploads with different tokens are found together, in
  // the order recorded.
  QList<ReceivedRequest> requestsTo(const QByteArray& path) const {
    QList<ReceivedRequest> out;
    for (const auto& r : server.requests)
      if (r.path() == path) out << r;
    return out;
  }

  TempPersistence store{identityA()};
  PeerTestServer server{identityB()};
  state::Container container{{persistenceProvider.overrideWithShared(store.service),
                              deviceRawInfoProvider.overrideWithValue(
                                  DeviceRawInfo{DeviceType::linux, QStringLiteral("Linux"), 2}),
                              sendServiceProvider.overrideWith([this](state::Container& c) {
                                SendServiceSeams seams;
                                // The seam captures this, so the fixture must stay at its address
                                // while the service lives.
                                seams.recheckDevice = [this](Device device) { return recheck(std::move(device)); };
                                return std::make_shared<SendService>(c, seams);
                              })}};
  SendService* service;

  bool stillAnswering = false;
  QList<Device> rechecked;

 private:
  // Takes the device by value, so the coroutine frame holds its own copy.
  QCoro::Task<bool> recheck(Device device) {
    rechecked << device;
    co_return stillAnswering;
  }
};

}  // namespace calvane::test
