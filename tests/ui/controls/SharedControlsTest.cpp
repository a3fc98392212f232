/*
 * Checks the small functions that the controls share: the width and margins of centred content,
 * the limit for a compact width, the shortening of long text, and the icon glyphs. The layout
 * functions are called with plain numbers, so no window is needed. The icon test loads the font
 * first and then compares glyphs with one another by meaning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/controls/MaterialIcons.h"
#include "ui/controls/SharedControls.h"

namespace calvane {
namespace {

TEST(SharedControlsTest, CenteredContentLayoutKeepsContentAtMost500AndCentred) {
  struct Case {
    double width;
    QMarginsF padding;
    CenteredContentLayout expected;
  };
  // The padding comes off first, and what 500 leaves over is split evenly. Width 600 with 40 on
  // the right leaves 560, so 60 is spare: 30 on the left and 30 + 40 = 70 on the right. Width 10
  // with 20 on both sides would be negative and becomes 0, and an infinite width gets no margins.
  const Case cases[] = {
      {1000, {}, {500, 250, 250}},
      {300, QMarginsF(20, 0, 20, 0), {260, 20, 20}},
      {std::numeric_limits<double>::infinity(), {}, {500, 0, 0}},
      {10, QMarginsF(20, 0, 20, 0), {0, 20, 20}},
      {600, QMarginsF(0, 0, 40, 0), {500, 30, 70}},
  };
  for (const auto& c : cases) EXPECT_EQ(centeredContentLayout(c.width, c.padding), c.expected) << c.width;
  EXPECT_EQ(centeredContentPadding({500, 4, 4}, 0, 16), QMarginsF(16, 0, 16, 0));
  // The minimum of 16 applies to each side before the extra 2 is added: the left is 30 + 2 = 32,
  // the right is 16 + 2 = 18 because 10 is under the minimum. The last two values pass through as
  // top and bottom.
  EXPECT_EQ(centeredContentPadding({500, 30, 10}, 2, 16, 5, 6), QMarginsF(32, 5, 18, 6));
}

TEST(SharedControlsTest, CompactBelow700AndEllipsisFrom33Characters) {
  EXPECT_TRUE(isCompactWidth(699));
  EXPECT_TRUE(isCompactWidth(699.5));
  EXPECT_FALSE(isCompactWidth(700));
  // Comparisons with NaN are false, so an unknown width counts as not compact.
  EXPECT_FALSE(isCompactWidth(std::nan("")));
  const QString s32(32, QLatin1Char('x'));
  const QString s33(33, QLatin1Char('y'));
  EXPECT_EQ(truncateWithEllipsis(s32), s32);
  // The dots count towards the limit: 29 characters and 3 dots make 32.
  EXPECT_EQ(truncateWithEllipsis(s33), QString(29, QLatin1Char('y')) + QStringLiteral("..."));
  EXPECT_EQ(truncateWithEllipsis(s33).size(), 32);
}

TEST(SharedControlsTest, IconsMapMeaningsAndForeignCodePointsOntoTheFont) {
  EXPECT_TRUE(MaterialIcons::loadFont());
  EXPECT_EQ(MaterialIcons::glyph(QStringLiteral("error")), QString(QChar(0xE000)));
  // The snack bars' error and information icons and the refresh button, by meaning.
  EXPECT_EQ(MaterialIcons::glyphForCodePoint(0xF02A0), MaterialIcons::glyph(QStringLiteral("errorOutline")));
  EXPECT_EQ(MaterialIcons::glyphForCodePoint(0xF128), MaterialIcons::glyph(QStringLiteral("infoOutline")));
  EXPECT_EQ(MaterialIcons::glyphForCodePoint(0xE514), MaterialIcons::glyph(QStringLiteral("refresh")));
  EXPECT_EQ(MaterialIcons::glyphForCodePoint(0), QString());
  // An unknown meaning shows a visible stand-in, never an empty box of nothing.
  EXPECT_EQ(MaterialIcons::glyph(QStringLiteral("noSuchIcon")), MaterialIcons::glyph(QStringLiteral("help")));
  for (const char* meaning : {"capture", "gallery", "devices", "settings", "about", "menu", "zoomIn", "zoomOut",
                              "add", "dropImages", "quickOptions"})
    EXPECT_TRUE(MaterialIcons::has(QString::fromLatin1(meaning))) << meaning;
}

}  // namespace
}  // namespace calvane
