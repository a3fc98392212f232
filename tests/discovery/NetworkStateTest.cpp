/*
 * Checks how local addresses are ordered, read and published. The interface list and the wifi
 * address come from lambdas put into a NetworkAddressSource, so the results do not depend on the
 * machine's own network. The last stage runs through NetworkStateNotifier: a dispatched init
 * action or a watcher event leads to a read, and listeners hear of it only if the list differs.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "discovery/ConnectivityWatcher.h"
#include "discovery/NetworkState.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

QStringList ips(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out << QString::fromLatin1(t);
  return out;
}

// The defaults describe an address that a sweep accepts, so a test names only what deviates. The
// fixed eth0 and 2 turn up again in the expected log text.
InterfaceAddress address(const char* ip, std::optional<int> prefix = 24, bool up = true, bool preferred = true) {
  return InterfaceAddress{QString::fromLatin1(ip), QStringLiteral("eth0"), 2, prefix, up, preferred};
}

TEST(NetworkState, OrderAddresses) {
  struct Case {
    const char* name;
    QStringList addresses;
    std::optional<QString> wifi;
    QStringList expected;
  };
  const Case cases[] = {
      {"wifi first", ips({"10.0.0.1", "192.168.1.50", "172.20.0.1"}), QStringLiteral("192.168.1.50"),
       ips({"192.168.1.50", "10.0.0.1", "172.20.0.1"})},
      {"no wifi: .1 addresses last", ips({"10.0.0.1", "192.168.1.50", "172.20.0.1"}), std::nullopt,
       ips({"192.168.1.50", "10.0.0.1", "172.20.0.1"})},
      {"wifi ending in .1 sorts as .1", ips({"192.168.137.1", "10.2.0.7"}), QStringLiteral("192.168.137.1"),
       ips({"10.2.0.7", "192.168.137.1"})},
      {"wifi alone", {}, QStringLiteral("192.168.1.5"), ips({"192.168.1.5"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orderAddresses(c.addresses, c.wifi), c.expected);
  }
}

TEST(NetworkState, ReadLocalAddressesKeepsPointToPointOutOfSweeps) {
  test::LogCapture logs;
  NetworkAddressSource source;
  source.listInterfaces = [] {
    // One address for each outcome: the /24 is kept in both lists, the /32 only in localIps, and
    // the public one and the one that is down in neither.
    return QList<InterfaceAddress>{address("192.168.1.20"), address("10.8.0.2", 32), address("85.1.2.3"),
                                   address("192.168.7.3", 24, false)};
  };
  source.wifiAddress = [] { return std::optional<QString>(QStringLiteral("85.1.2.3")); };  // public: ignored
  const LocalAddresses read = readLocalAddresses(source);
  EXPECT_EQ(read.localIps, ips({"192.168.1.20", "10.8.0.2"}));
  EXPECT_EQ(read.legacyScanAddresses, ips({"192.168.1.20"}));
  EXPECT_TRUE(logs.contains(QStringLiteral("Ignoring automatic legacy scan addresses: [10.8.0.2/32 (eth0 #2, up: "
                                           "true, preferred: true), 192.168.7.3/24 (eth0 #2, up: false, preferred: "
                                           "true)]")));
}

TEST(NetworkState, FailingSourcesDegradeToNoAddresses) {
  NetworkAddressSource source;
  // The return type must be spelled out: a lambda that only throws would otherwise return void and
  // not fit the source's function type.
  source.listInterfaces = []() -> QList<InterfaceAddress> { throw std::runtime_error("no netlink"); };
  source.wifiAddress = []() -> std::optional<QString> { throw std::runtime_error("no wifi"); };
  const LocalAddresses read = readLocalAddresses(source);
  EXPECT_TRUE(read.localIps.isEmpty());
  EXPECT_TRUE(read.legacyScanAddresses.isEmpty());
}

class ManualWatcher : public ConnectivityWatcher {
 public:
  // Keeps the callback instead of watching anything. fire is empty until this has run, so a test
  // must dispatch the init action before calling it.
  void start(std::function<void()> onChange) override {
    ++starts;
    fire = std::move(onChange);
  }
  std::function<void()> fire;
  int starts = 0;
};

TEST(NetworkState, RefreshPublishesOnlyChangesAndBurstsCauseOneRefresh) {
  auto watcher = std::make_shared<ManualWatcher>();
  int reads = 0;
  // Captured by reference below: assigning to it changes what the next read returns, but nothing
  // notices until a read happens.
  QList<InterfaceAddress> listed{address("192.168.1.20")};
  NetworkAddressSource source;
  source.listInterfaces = [&] {
    ++reads;
    return listed;
  };
  NetworkStateNotifier notifier(watcher, source);
  int notified = 0;
  notifier.listen([&](const NetworkState&, const NetworkState&) { ++notified; });

  test::run(notifier.dispatch(InitNetworkStateAction{}));
  EXPECT_EQ(notifier.state(), (NetworkState{ips({"192.168.1.20"}), true}));
  EXPECT_EQ(notified, 1);
  // A second init reads the interfaces again, which brings reads to 2, but does not start the
  // watcher again.
  test::run(notifier.dispatch(InitNetworkStateAction{}));
  EXPECT_EQ(notified, 1);  // same list: watchers are not told
  EXPECT_EQ(watcher->starts, 1);
  EXPECT_EQ(reads, 2);

  listed = {address("192.168.1.20"), address("10.0.0.7")};
  QElapsedTimer timer;
  timer.start();
  // Events at about 0, 100 and 200 ms. Each one restarts the delay, so at the end of the loop, 100
  // ms after the last event, no read has happened yet.
  for (int i = 0; i < 3; ++i) {
    watcher->fire();
    QTest::qWait(100);
  }
  EXPECT_EQ(reads, 2);
  // The read is due at about 200 + 400 = 600 ms, and the lower bound of 580 leaves some room for
  // timer inaccuracy. A delay counted from the first event would end at 400 ms and fail that
  // bound.
  EXPECT_TRUE(QTest::qWaitFor([&] { return reads == 3; }, 2000));
  EXPECT_EQ(reads, 3);
  // 400 ms after the third event, which came about 200 ms after the first.
  EXPECT_GE(timer.elapsed(), 580);
  // Longer than the 400 ms delay, so a second refresh left over from the burst would show up here.
  QTest::qWait(500);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(notifier.state().localIps, ips({"192.168.1.20", "10.0.0.7"}));
  EXPECT_EQ(notified, 2);
}

TEST(NetworkState, JsonRoundTrip) {
  const NetworkState state{ips({"192.168.1.2"}), true};
  EXPECT_EQ(NetworkState::fromJson(state.toJson()), state);
  EXPECT_EQ(state.toString(), QStringLiteral("NetworkState(localIps: [192.168.1.2], initialized: true)"));
}

}  // namespace
}  // namespace calvane
