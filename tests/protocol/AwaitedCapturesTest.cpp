/*
 * Checks the waiting list for peers asked for a capture: expect starts a peer's time, settle ends
 * the wait, and a peer that stays silent is announced through the overdue signal. The waits run on
 * real timers and the event loop.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>

#include "protocol/AwaitedCaptures.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;

const QString kBravo = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF01");

TEST(AwaitedCaptures, ASilentPeerIsToldOnceByNameAndOneThatAnsweredIsNot) {
  AwaitedCaptures awaited(60ms);
  QSignalSpy overdue(&awaited, &AwaitedCaptures::overdue);
  const QString charlie = QString(40, QLatin1Char('c'));
  awaited.expect(kBravo, QStringLiteral("Bravo"));
  awaited.expect(charlie, QStringLiteral("Charlie"));
  // Charlie's pre-upload arrives; the fingerprint's letter case does not matter.
  awaited.settle(charlie.toUpper());
  EXPECT_FALSE(awaited.awaiting(charlie));
  EXPECT_TRUE(awaited.awaiting(kBravo.toLower()));

  ASSERT_TRUE(overdue.wait(2000));
  // Twice the 60 ms limit, so a repeated notice for Bravo or a late one for Charlie would show up
  // in the count.
  QTest::qWait(120);
  ASSERT_EQ(overdue.size(), 1);
  EXPECT_EQ(overdue.at(0).at(1).toString(), QStringLiteral("Bravo"));
  EXPECT_FALSE(awaited.awaiting(kBravo));
}

TEST(AwaitedCaptures, ASecondRequestWaitsAnewFromItsOwnAnswer) {
  AwaitedCaptures awaited(400ms);
  QSignalSpy overdue(&awaited, &AwaitedCaptures::overdue);
  awaited.expect(kBravo, QStringLiteral("Bravo"));
  // The first request would be due at 400 ms. The second, made at 250 ms, moves that to 650 ms, so
  // nothing may be announced at 500 ms.
  QTest::qWait(250);
  awaited.expect(kBravo, QStringLiteral("Bravo (office)"));
  QTest::qWait(250);  // the first request's time is over, the second's is not
  EXPECT_EQ(overdue.size(), 0);
  ASSERT_TRUE(overdue.wait(2000));
  EXPECT_EQ(overdue.at(0).at(1).toString(), QStringLiteral("Bravo (office)"));

  // Asked again from within the notice: that one is awaited in its turn.
  QObject::connect(&awaited, &AwaitedCaptures::overdue, &awaited,
                   [&](const QString& fingerprint, const QString& name) {
                     // The new request carries another name, so its own notice does not ask again
                     // and the chain ends.
                     if (name == QStringLiteral("Bravo"))
                       awaited.expect(fingerprint, QStringLiteral("again"));
                   });
  awaited.expect(kBravo, QStringLiteral("Bravo"));
  // Three in all: "Bravo (office)" from above, "Bravo", and "again" from the handler.
  ASSERT_TRUE(QTest::qWaitFor([&] { return overdue.size() == 3; }, 2000));
  EXPECT_EQ(overdue.at(2).at(1).toString(), QStringLiteral("again"));
}

}  // namespace
}  // namespace calvane
