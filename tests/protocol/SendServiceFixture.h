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

// This installation (identity A, its own store) with a send service whose notices, sheet, delay and
// recheck are recorded, and a peer (identity B) served by a test HTTPS server on loopback.
class SendServiceFixture {
 public:
  SendServiceFixture() {
    SendServiceSeams seams;
    seams.contextMounted = [this] { return mounted; };
    seams.showError = [this](const QString& text) { errors << text; };
    seams.showInfo = [this](const QString& text) { infos << text; };
    seams.confirmPairing = [this](PairConfirmation sheet) { return confirm(std::move(sheet)); };
    seams.recheckDevice = [this](Device device) { return recheck(std::move(device)); };
    seams.delay = [this](int ms) {
      delays << ms;
      return immediately();
    };
    service = std::make_unique<SendService>(container, seams);
  }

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
                                  DeviceRawInfo{DeviceType::linux, QStringLiteral("Linux"), 2})}};
  std::unique_ptr<SendService> service;

  bool mounted = true;
  QStringList errors;
  QStringList infos;
  QList<PairConfirmation> sheets;
  std::optional<bool> sheetAnswer = true;
  QList<int> delays;
  bool stillAnswering = false;
  QList<Device> rechecked;

 private:
  QCoro::Task<std::optional<bool>> confirm(PairConfirmation sheet) {
    sheets << sheet;
    co_return sheetAnswer;
  }
  QCoro::Task<bool> recheck(Device device) {
    rechecked << device;
    co_return stillAnswering;
  }
  static QCoro::Task<> immediately() { co_return; }
};

}  // namespace calvane::test
