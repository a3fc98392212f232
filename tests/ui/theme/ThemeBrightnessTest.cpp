/*
 * Tests how a brightness reaches the system bars and the window frame. Recorder stands in for the
 * platform: its seams store what they are given, or throw on request, and the tests then read the
 * stored calls. Applying a brightness directly lets a frame error out to the caller, while
 * reacting to a platform change turns the same error into a log record. The last tests use the
 * real seams without a window and check the byte order of the accent colour.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ui/theme/ThemeBrightness.h"
#include "platform/windows/DynamicColorsWindows.h"
#include "support/TestSupport.h"

using namespace calvane;

namespace {

struct Recorder {
  std::vector<SystemUiOverlayStyle> styles;
  std::vector<Brightness> frames;
  Brightness platform = Brightness::light;
  bool frameFails = false;

  // The lambdas capture this, so the Recorder must stay alive and in place for as long as the
  // seams are used.
  BrightnessSeams seams() {
    return BrightnessSeams{
        .applySystemUiStyle = [this](const SystemUiOverlayStyle& style) { styles.push_back(style); },
        .setFrameBrightness =
            [this](Brightness b) {
              // Throws before storing, so a refused call leaves no entry in frames.
              if (frameFails) throw std::runtime_error("frame refused");
              frames.push_back(b);
            },
        .platformBrightness = [this] { return platform; },
    };
  }
};

}  // namespace

TEST(ThemeBrightnessTest, applyBrightnessSetsTheFrameOnlyOnTheDesktop) {
  Recorder desktop;
  applyBrightness(Brightness::dark, desktop.seams(), TargetPlatform::windows);
  EXPECT_EQ(desktop.frames, std::vector{Brightness::dark});
  ASSERT_EQ(desktop.styles.size(), 1u);
  EXPECT_EQ(desktop.styles[0].statusBarColor, 0x00000000u);
  EXPECT_EQ(desktop.styles[0].statusBarBrightness, Brightness::dark);

  Recorder phone;
  applyBrightness(Brightness::dark, phone.seams(), TargetPlatform::android);
  // Android gets an overlay style but no frame call at all. Its navigation bar takes the theme's
  // black or white, and the icons take the opposite brightness.
  EXPECT_TRUE(phone.frames.empty());
  ASSERT_EQ(phone.styles.size(), 1u);
  EXPECT_EQ(phone.styles[0].navigationBarColor, 0xff000000u);
  EXPECT_EQ(phone.styles[0].navigationBarIconBrightness, Brightness::light);
  EXPECT_EQ(phone.styles[0].navigationBarContrastEnforced, false);
  EXPECT_EQ(phone.styles[0].statusBarIconBrightness, Brightness::light);
  EXPECT_EQ(systemUiStyleForBrightness(Brightness::light, TargetPlatform::android).navigationBarColor,
            0xffffffffu);

  // Linux counts as a desktop here: the frame seam is called, and its exception passes through
  // applyBrightness.
  Recorder failing;
  failing.frameFails = true;
  EXPECT_THROW(applyBrightness(Brightness::light, failing.seams(), TargetPlatform::linux),
               std::runtime_error);
}

TEST(ThemeBrightnessTest, frameFollowsThePlatformOnlyInSystemMode) {
  struct Case {
    ThemeMode mode;
    TargetPlatform platform;
    std::vector<Brightness> frames;
  };
  // The platform is dark in every case, so an empty list means the frame was left alone, either
  // because the user fixed the mode or because the target has no frame to set.
  const Case cases[] = {{ThemeMode::system, TargetPlatform::windows, {Brightness::dark}},
                        {ThemeMode::light, TargetPlatform::windows, {}},
                        {ThemeMode::dark, TargetPlatform::linux, {}},
                        {ThemeMode::system, TargetPlatform::android, {}}};
  for (const auto& c : cases) {
    Recorder recorder;
    recorder.platform = Brightness::dark;
    didChangePlatformBrightness(c.mode, recorder.seams(), c.platform);
    EXPECT_EQ(recorder.frames, c.frames) << toString(c.mode).toStdString();
  }
}

TEST(ThemeBrightnessTest, aFailedFrameUpdateIsLoggedNotThrown) {
  test::LogCapture logs;
  Recorder recorder;
  recorder.frameFails = true;
  // The same failure that applyBrightness passes on must stop here, leaving one warning that
  // carries the exception's text.
  EXPECT_NO_THROW(didChangePlatformBrightness(ThemeMode::system, recorder.seams(), TargetPlatform::windows));
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].level, LogLevel::Warning);
  EXPECT_EQ(logs.records[0].loggerName, QStringLiteral("WindowWatcher"));
  EXPECT_EQ(logs.records[0].message, QStringLiteral("Failed to update window brightness"));
  EXPECT_EQ(logs.records[0].error, QStringLiteral("frame refused"));
}

TEST(ThemeBrightnessTest, linuxFrameCallIsANoOpAndTheSystemSeamsSurviveAClosedWindow) {
  // Neither a null window nor seams made from one may throw.
  EXPECT_NO_THROW(setWindowFrameBrightness(nullptr, Brightness::dark));
  auto seams = systemBrightnessSeams(nullptr);
  EXPECT_NO_THROW(applyBrightness(Brightness::dark, seams));
  EXPECT_NO_THROW(updateWindowBrightness(seams));
  // The offscreen platform's palette is light.
  EXPECT_EQ(platformBrightness(), Brightness::light);
}

TEST(ThemeBrightnessTest, registryAccentIsStoredBlueGreenRed) {
  // Red and blue trade places while green stays: d4, 78, 00 is read as blue, green, red and
  // becomes 00, 78, d4.
  EXPECT_EQ(win::argbFromAbgr(0xffd47800), 0xff0078d4u);
  // The alpha byte of the input is dropped and the result is opaque: 00 in, ff out.
  EXPECT_EQ(win::argbFromAbgr(0x00112233), 0xff332211u);
}
