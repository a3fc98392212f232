#include <QtGlobal>

#ifdef Q_OS_LINUX

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "platform/linux/NetlinkAddressWatcher.h"

namespace calvane {
namespace {

// Changes an address of the loopback interface, so it runs only inside the test command's own network
// namespace, never in the machine's.
TEST(NetlinkAddressWatcher, ReportsNewAndRemovedAddresses) {
  if (qgetenv("CALVANE_IN_TEST_NETNS") != "1") GTEST_SKIP() << "needs the test command's network namespace";
  NetlinkAddressWatcher watcher;
  int events = 0;
  watcher.start([&] { ++events; });
  ASSERT_TRUE(watcher.isOpen());

  const auto ip = [](const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments);
  };
  ASSERT_EQ(ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.1/32"), QStringLiteral("dev"),
                QStringLiteral("lo")}),
            0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return events >= 1; }, 3000));
  const int afterAdd = events;
  ASSERT_EQ(ip({QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.77.0.1/32"), QStringLiteral("dev"),
                QStringLiteral("lo")}),
            0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return events > afterAdd; }, 3000));
}

}  // namespace
}  // namespace calvane

#endif
