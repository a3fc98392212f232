#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Bootstrap.h"
#include "app/SingleInstance.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

TEST(SingleInstanceTest, TheSecondStartFindsTheOwnerAndAsksItToShow) {
  QTemporaryDir dir;
  SingleInstance first(dir.path());
  ASSERT_TRUE(first.tryAcquire());
  ASSERT_TRUE(first.listen());
  QSignalSpy shown(&first, &SingleInstance::showRequested);

  SingleInstance second(dir.path());
  EXPECT_FALSE(second.tryAcquire());
  EXPECT_TRUE(test::run(second.requestShow(std::chrono::milliseconds(1000))));
  EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstanceTest, AnOwnerThatDoesNotAnswerIsGivenUpAfterItsPatience) {
  QTemporaryDir dir;
  SingleInstance first(dir.path());
  ASSERT_TRUE(first.tryAcquire());  // owns the store but is still starting: no listener yet
  SingleInstance second(dir.path());
  EXPECT_FALSE(second.tryAcquire());
  EXPECT_FALSE(test::run(second.requestShow(std::chrono::milliseconds(300))));
}

TEST(SingleInstanceTest, TheLockIsFreeAgainOnceTheOwnerIsGone) {
  QTemporaryDir dir;
  {
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.tryAcquire());
    ASSERT_TRUE(first.listen());
  }
  SingleInstance next(dir.path());
  EXPECT_TRUE(next.tryAcquire());
  // A socket file left behind does not stop the new owner from listening.
  EXPECT_TRUE(next.listen());
}

TEST(SingleInstanceTest, InstallationsInOtherFoldersDoNotMeet) {
  QTemporaryDir a, b;
  SingleInstance first(a.path());
  ASSERT_TRUE(first.tryAcquire());
  SingleInstance other(b.path());
  EXPECT_TRUE(other.tryAcquire());
  EXPECT_NE(first.socketName(), other.socketName());
}

TEST(StartupArgumentsTest, FlagsAreWholeCaseSensitiveArgumentsAnywhere) {
  struct Case {
    QStringList arguments;
    bool verbose, hidden;
  };
  const Case cases[] = {
      {{QStringLiteral("--verbose")}, true, false},
      {{QStringLiteral("x"), QStringLiteral("-v")}, true, false},
      {{QStringLiteral("-V")}, false, false},
      {{QStringLiteral("--Verbose")}, false, false},
      {{QStringLiteral("/startup")}, false, true},
      {{QStringLiteral("-v"), QStringLiteral("-startup")}, true, true},
      {{QStringLiteral("/startupx")}, false, false},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    const auto parsed = StartupArguments::parse(c.arguments);
    EXPECT_EQ(parsed.verbose, c.verbose) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(parsed.startHidden, c.hidden) << c.arguments.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace calvane
