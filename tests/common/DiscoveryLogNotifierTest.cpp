/*
 * Checks the discovery log's line limit, its forwarding to the logger, its escaping and the JSON
 * form of an entry. Each notifier test adds lines, then compares the kept state with the records
 * caught by a LogCapture, which is created first so that it misses none.
 */
#include <gtest/gtest.h>

#include "common/DecodeError.h"
#include "common/DiscoveryLogNotifier.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

TEST(DiscoveryLogNotifierTest, KeepsTheNewest300LinesAndPrintsEachOnNetwork) {
  test::LogCapture capture;
  DiscoveryLogNotifier log;
  int published = 0;
  log.listen([&](const auto&, const auto&) { ++published; });
  for (int i = 1; i <= 301; ++i) log.addLog(QStringLiteral("[TCP] line %1").arg(i));
  ASSERT_EQ(log.state().size(), 300);
  EXPECT_EQ(log.state().first().log, QStringLiteral("[TCP] line 2"));
  EXPECT_EQ(log.state().last().log, QStringLiteral("[TCP] line 301"));
  // Dropping the oldest line causes no extra notification: 301 additions publish 301 times.
  EXPECT_EQ(published, 301);
  // The limit applies to the kept state only; the logger still receives all 301 lines.
  ASSERT_EQ(capture.records.size(), 301u);
  EXPECT_EQ(capture.records.back().loggerName, QStringLiteral("Network"));
  EXPECT_EQ(capture.records.back().level, LogLevel::Info);
  EXPECT_EQ(capture.records.back().message, QStringLiteral("[TCP] line 301"));

  log.clear();
  log.addLog(QStringLiteral("[UDP] after clear"));
  ASSERT_EQ(log.state().size(), 1);
  EXPECT_EQ(log.state().first().log, QStringLiteral("[UDP] after clear"));
}

TEST(DiscoveryLogNotifierTest, StampsLinesAndEscapesControlCharacters) {
  const QDateTime at = QDateTime::fromString(QStringLiteral("2024-05-01T10:20:30.123"), Qt::ISODateWithMs);
  test::LogCapture capture;
  DiscoveryLogNotifier log([at] { return at; });
  // An unescaped newline in a peer's name would let it start a log line of its own, so both the
  // state and the printed record are checked.
  log.addLog(QStringLiteral("[TCP] Sending /PAIR to Evil\nName, 10.0.0.5"));
  ASSERT_EQ(log.state().size(), 1);
  EXPECT_EQ(log.state().first().timestamp, at);
  EXPECT_FALSE(log.state().first().log.contains(QLatin1Char('\n')));
  EXPECT_FALSE(capture.records.front().message.contains(QLatin1Char('\n')));
}

TEST(DiscoveryLogNotifierTest, LogEntryRoundTripsAndRefusesBadTimes) {
  // The 123 milliseconds would be lost, and the comparison fail, if the JSON kept whole seconds
  // only.
  const LogEntry entry{QDateTime::fromString(QStringLiteral("2024-05-01T10:20:30.123"), Qt::ISODateWithMs),
                       QStringLiteral("[mDNS] found")};
  EXPECT_EQ(LogEntry::fromJson(entry.toJson()), entry);
  EXPECT_TRUE(entry.toString().startsWith(QStringLiteral("LogEntry(timestamp: 2024-05-01T10:20:30.123")));
  EXPECT_THROW(LogEntry::fromJson(QJsonObject{{"timestamp", "soon"}, {"log", "x"}}), DecodeError);
  // The time is valid here, so the missing log text alone must cause the error.
  EXPECT_THROW(LogEntry::fromJson(QJsonObject{{"timestamp", entry.timestamp.toString(Qt::ISODateWithMs)}}), DecodeError);
}

}  // namespace
}  // namespace calvane
