/*
 * Checks how log times and records become text, how one root level filters several loggers, and
 * how control characters are escaped. The format tests are tables run through the formatting
 * functions. The logger test goes through test::LogCapture, which collects what passes the level,
 * so it must exist before anything is logged.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "common/Log.h"
#include "support/TestSupport.h"

using namespace calvane;
using namespace std::chrono;

namespace {
// Builds the instant from local wall-clock fields, so the expected texts hold in whatever time
// zone the machine uses. The microseconds are added last because toSecsSinceEpoch has no fraction.
system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s, int micros) {
  const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
  return system_clock::time_point(seconds(dt.toSecsSinceEpoch())) + microseconds(micros);
}
}  // namespace

TEST(LogFormat, TimeHasMillisecondsAndMicrosecondsOnlyWhenNotZero) {
  struct Case {
    int micros;
    const char* expected;
  } cases[] = {
      {123456, "2025-03-01 14:05:09.123456"},
      {123000, "2025-03-01 14:05:09.123"},
      {0, "2025-03-01 14:05:09.000"},
      {7, "2025-03-01 14:05:09.000007"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatLogTime(localTime(2025, 3, 1, 14, 5, 9, c.micros)), QString::fromLatin1(c.expected));
  }
}

// The bracketed level is right-aligned in nine columns: "[WARNING]" fills them, while "[FINE]" has
// six characters and gets three more spaces. Error and stack follow as list entries of their own
// and leave no blank entry when absent.
TEST(LogFormat, LineHasLevelPaddedToNineAndOptionalErrorAndStack) {
  const auto t = localTime(2025, 3, 1, 14, 5, 9, 123456);
  struct Case {
    LogLevel level;
    std::optional<QString> error, stack;
    QStringList expected;
  } cases[] = {
      {LogLevel::Warning, std::nullopt, std::nullopt,
       {"2025-03-01 14:05:09.123456 [WARNING] [TrayHelper] Failed to init tray"}},
      {LogLevel::Fine, std::nullopt, std::nullopt,
       {"2025-03-01 14:05:09.123456    [FINE] [TrayHelper] Failed to init tray"}},
      {LogLevel::Info, QString("boom"), QString("#0 main"),
       {"2025-03-01 14:05:09.123456    [INFO] [TrayHelper] Failed to init tray", "boom", "#0 main"}},
      {LogLevel::Warning, std::nullopt, QString("#0 main"),
       {"2025-03-01 14:05:09.123456 [WARNING] [TrayHelper] Failed to init tray", "#0 main"}},
  };
  for (const auto& c : cases) {
    LogRecord r{t, c.level, "TrayHelper", "Failed to init tray", c.error, c.stack};
    EXPECT_EQ(formatLogRecord(r), c.expected);
  }
}

TEST(Logger, RootLevelGovernsEveryLogger) {
  test::LogCapture capture;
  Logger init("Init"), server("Server");
  logging::setRootLevel(LogLevel::Info);
  init.fine("hidden");
  server.info("shown");
  logging::setRootLevel(LogLevel::All);
  server.fine("now shown");
  // The level is shared by both loggers, so it goes back to Info before an ASSERT can end the
  // test.
  logging::setRootLevel(LogLevel::Info);
  ASSERT_EQ(capture.records.size(), 2u);
  EXPECT_EQ(capture.records[0].loggerName, "Server");
  EXPECT_EQ(capture.records[1].message, "now shown");
}

TEST(Logger, ControlCharactersOfPeerTextAreEscaped) {
  EXPECT_EQ(escapeControlCharacters(QString::fromUtf8("a\nb\x1b[31m\tc")), QString("a\\nb\\u001b[31m\\tc"));
  EXPECT_EQ(escapeControlCharacters(QString::fromUtf8("Gerät – ok")), QString::fromUtf8("Gerät – ok"));
}
