/*
 * Checks the small shared helpers: size formatting, random ids, the coroutine delay, platform
 * queries and snack bars. The snack bar test installs a recording host through a global setter and
 * inspects the options the helper functions build.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "common/Platform.h"
#include "common/SnackBar.h"
#include "common/Utils.h"
#include "support/TestSupport.h"

using namespace calvane;

// The unit follows from the byte count before rounding. 1048575 is one byte short of a megabyte,
// so it stays in KB and rounds to "1024 KB". Halves round up: 1536 is 1.5 KB and gives "2 KB",
// 2560 is 2.5 KB and gives "3 KB".
TEST(FormatFileSize, DecidesUnitsOnTheByteCount) {
  struct Case {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},          {-1, "-1 B"},
      {1024, "1 KB"},       {1536, "2 KB"},          {2048, "2 KB"},            {2560, "3 KB"},
      {1048575, "1024 KB"}, {1048576, "1.0 MB"},     {1572864, "1.5 MB"},       {1073741823, "1024.0 MB"},
      {1073741824, "1.0 GB"}, {5368709120, "5.0 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFileSize(c.bytes), QString(c.text)) << c.bytes;
}

TEST(CompactUuid, IsRandomVersion4InThirtyTwoLowerHexDigits) {
  // A UUID without dashes: digit 13 is the version, 4, and digit 17 holds the variant bits, so it
  // is one of 8, 9, a or b.
  const QRegularExpression form("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$");
  const QString a = compactUuid(), b = compactUuid();
  EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
}

TEST(DelayMillis, CompletesAfterTheDelayWithoutBlockingTheLoop) {
  QElapsedTimer t;
  t.start();
  test::run(delayMillis(30));
  // One millisecond of slack, as elapsed() counts whole milliseconds.
  EXPECT_GE(t.elapsed(), 29);
}

TEST(Platform, LinuxBuildIsDesktop) {
  EXPECT_TRUE(isDesktop());
  EXPECT_FALSE(isMobile());
  EXPECT_TRUE(checkPlatform({TargetPlatform::linux}));
  EXPECT_FALSE(checkPlatform({TargetPlatform::windows, TargetPlatform::android}));
}

namespace {
struct RecordingHost : SnackBarHost {
  std::vector<SnackBarOptions> shown;
  void show(const SnackBarOptions& o) override { shown.push_back(o); }
};
}  // namespace

TEST(SnackBar, ErrorAndInfoBarsCarryTheirIconColoursDurationAndCloseIcon) {
  RecordingHost host;
  setSnackBarHost(&host);
  showErrorSnackBar("server failed");
  showErrorSnackBar("with action", std::nullopt, SnackBarAction{"Retry", [] {}});
  showInfoSnackBar("saved", QMarginsF(8, 8, 8, 8));
  // The host lives on this stack frame, so it is unregistered before the ASSERT below can leave
  // the test early.
  setSnackBarHost(nullptr);

  ASSERT_EQ(host.shown.size(), 3u);
  EXPECT_EQ(host.shown[0].iconCodePoint, 0xF02A0);
  EXPECT_EQ(host.shown[0].durationMs, 10000);
  EXPECT_TRUE(host.shown[0].showCloseIcon);
  EXPECT_EQ(host.shown[0].backgroundColor, SnackBarColor::error);
  EXPECT_EQ(host.shown[0].contentColor, SnackBarColor::onError);
  // A bar with an action shows no close icon, but keeps the ten seconds of an error bar.
  EXPECT_FALSE(host.shown[1].showCloseIcon);
  EXPECT_EQ(host.shown[1].durationMs, 10000);
  EXPECT_EQ(host.shown[2].iconCodePoint, 0xF128);
  EXPECT_EQ(host.shown[2].durationMs, 4000);
  EXPECT_TRUE(host.shown[2].margin.has_value());
  EXPECT_EQ(host.shown[2].backgroundColor, SnackBarColor::defaultColor);
}
