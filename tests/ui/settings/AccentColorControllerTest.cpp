/*
 * Tests the accent colour dialog's controller together with the colour code helpers it uses. The
 * fixture joins a real settings notifier, a theme that follows it and the controller, and replaces
 * the clipboard with a string. A colour takes one of two paths: a preview recolours the theme
 * only, while a pick or a commit also goes through the settings to persistence. Cancel undoes
 * both, and once the dialog is accepted or cancelled, later calls change nothing.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "settings/SettingsNotifier.h"
#include "ui/UiTestSupport.h"
#include "ui/settings/AccentColorController.h"
#include "ui/theme/Theme.h"

namespace calvane {
namespace {

TEST(AccentColorCode, ParsesSixHexDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<QRgb> rgb;
  };
  // The hash is optional, as are capitals, and outer spaces are dropped. Three or seven digits,
  // other letters and a doubled hash give no colour. The result is opaque, hence the FF in front
  // of each expected value.
  const Case cases[] = {
      {"#1A2B3C", 0xFF1A2B3C}, {"1a2b3c", 0xFF1A2B3C}, {"  #abcdef ", 0xFFABCDEF}, {"#ABC", std::nullopt},
      {"#GGGGGG", std::nullopt}, {"#1234567", std::nullopt}, {"", std::nullopt},     {"##123456", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto color = parseColorCode(QString::fromUtf8(c.text));
    ASSERT_EQ(color.has_value(), c.rgb.has_value()) << c.text;
    if (color) {
      EXPECT_EQ(color->rgba(), *c.rgb) << c.text;
    }
  }
  // The alpha 80 is dropped, and zeros are kept, so each channel has two digits.
  EXPECT_EQ(colorCodeText(QColor::fromRgba(0x800A0B0C)), QStringLiteral("#0A0B0C"));
}

TEST(AccentColorCode, ShownColourIsStoredThenSystemThenDefault) {
  const QColor stored(0x11, 0x22, 0x33), system(0x44, 0x55, 0x66);
  EXPECT_EQ(shownAccentColor(stored, system), stored);
  EXPECT_EQ(shownAccentColor(std::nullopt, system), system);
  EXPECT_EQ(shownAccentColor(std::nullopt, std::nullopt).rgba(), 0xFFB8AA2E);
}

struct AccentFixture {
  explicit AccentFixture(std::optional<QColor> initial = std::nullopt) {
    // A new store starts with the default seed; these cases name their own start.
    test::run(settings().setPrimaryColor(initial));
    theme.followSettings(settings());
    controller.attach(*shell.container);
    controller.setTheme(&theme);
    controller.seams().copyText = [this](QString text) { clipboard = text; };
    controller.seams().pasteText = [this] { return clipboard; };
  }
  SettingsNotifier& settings() { return shell.container->read(settingsProvider); }
  // Reads persistence and not the notifier, so a match proves that the colour was really written.
  std::optional<QColor> stored() const { return shell.persistence->getPrimaryColor(); }

  test::ShellFixture shell;
  Theme theme;
  AccentColorController controller;
  QString clipboard;
};

TEST(AccentColorController, AWheelDragRecoloursAtOnceAndStoresOnceWhereItEnds) {
  AccentFixture f(QColor(0x21, 0x96, 0xF3));
  const QColor before = f.theme.primary();
  // Counts the changes the settings publish, which tells a preview from a stored colour.
  QSignalSpy published(&f.settings(), &state::NotifierBase::changed);

  f.controller.preview(QColor(0xF4, 0x43, 0x36));
  // Kept so that the second preview can be compared with the first, not just with the start.
  const QColor during = f.theme.primary();
  f.controller.preview(QColor(0x4C, 0xAF, 0x50));
  EXPECT_NE(during, before);
  EXPECT_NE(f.theme.primary(), during);  // every move shows at once
  EXPECT_EQ(f.controller.colorCode(), QStringLiteral("#4CAF50"));
  EXPECT_EQ(published.count(), 0);       // nothing stored while dragging
  EXPECT_EQ(f.stored(), QColor(0x21, 0x96, 0xF3));

  test::run(f.controller.commitPreviewFlow());
  EXPECT_EQ(published.count(), 1);
  EXPECT_EQ(f.stored(), QColor(0x4C, 0xAF, 0x50));
  EXPECT_FALSE(f.theme.previewing());
  test::run(f.controller.commitPreviewFlow());  // nothing left to store
  EXPECT_EQ(published.count(), 1);
}

TEST(AccentColorController, CancelAndDismissalPutTheOpeningColourBack) {
  struct Case {
    const char* name;
    std::optional<QColor> initial;
    bool dragOnly;
  };
  // The cases undo different things: after a pick the old value must be written back, after a drag
  // only the preview has to go. Starting with no colour checks that cancel restores the absence
  // itself, not the default that was shown for it.
  const Case cases[] = {
      {"no colour, swatch picked", std::nullopt, false},
      {"custom colour, swatch picked", QColor(0x9C, 0x27, 0xB0), false},
      {"custom colour, wheel dragged", QColor(0x9C, 0x27, 0xB0), true},
  };
  for (const auto& c : cases) {
    AccentFixture f(c.initial);
    const QColor before = f.theme.primary();
    if (c.dragOnly) {
      f.controller.preview(QColor(0xFF, 0x98, 0x00));
    } else {
      test::run(f.controller.pickFlow(QColor(0xFF, 0x98, 0x00)));
      EXPECT_EQ(f.stored(), QColor(0xFF, 0x98, 0x00)) << c.name;  // a swatch is stored at once
    }
    EXPECT_NE(f.theme.primary(), before) << c.name;
    test::run(f.controller.cancelFlow());
    EXPECT_EQ(f.stored(), c.initial) << c.name;
    EXPECT_EQ(f.theme.primary(), before) << c.name;
    EXPECT_FALSE(f.theme.previewing()) << c.name;
    // Closed: a late pick from the fading view changes nothing.
    test::run(f.controller.pickFlow(QColor(0x00, 0x00, 0xFF)));
    EXPECT_EQ(f.stored(), c.initial) << c.name;
  }
}

TEST(AccentColorController, OkKeepsTheColourAndStoresAWheelColourNotYetStored) {
  AccentFixture f;
  // Never committed, so accepting has to store it.
  f.controller.preview(QColor(0x00, 0x96, 0x88));
  test::run(f.controller.acceptFlow());
  EXPECT_EQ(f.stored(), QColor(0x00, 0x96, 0x88));
  test::run(f.controller.cancelFlow());  // the view's close after OK is no cancel
  EXPECT_EQ(f.stored(), QColor(0x00, 0x96, 0x88));
}

TEST(AccentColorController, DynamicColourTwiceFromACustomColourEndsWithTheDefaultSeed) {
  AccentFixture f(QColor(0x12, 0x34, 0x56));
  EXPECT_FALSE(f.controller.dynamicColor());
  test::run(f.controller.toggleDynamicColorFlow());
  EXPECT_TRUE(f.controller.dynamicColor());
  EXPECT_EQ(f.stored(), std::nullopt);
  // Switching dynamic colour off does not bring 123456 back: the first toggle cleared it from the
  // store, so the default seed is stored instead.
  test::run(f.controller.toggleDynamicColorFlow());
  EXPECT_EQ(f.stored()->rgba(), 0xFFB8AA2E);
}

TEST(AccentColorController, CopyAndPasteGoThroughTheColourCode) {
  AccentFixture f(QColor(0x3F, 0x51, 0xB5));
  f.controller.copyCode();
  EXPECT_EQ(f.clipboard, QStringLiteral("#3F51B5"));
  f.clipboard = QStringLiteral("not a colour");
  // Text that is no colour code is refused before anything is stored.
  EXPECT_FALSE(f.controller.pasteCode());
  EXPECT_EQ(f.stored(), QColor(0x3F, 0x51, 0xB5));
  f.clipboard = QStringLiteral("#e91e63");
  EXPECT_TRUE(f.controller.pasteCode());
  // A true result only says that the text was a colour. Storing it goes on after the call, so the
  // test waits for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.stored() == QColor(0xE9, 0x1E, 0x63); }));
}

}  // namespace
}  // namespace calvane
