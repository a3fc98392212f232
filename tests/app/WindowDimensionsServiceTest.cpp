#include <gtest/gtest.h>

#include <QJsonObject>

#include "platform/FakeWindowManager.h"
#include "app/WindowDimensionsService.h"
#include "settings/SettingsTestSupport.h"

using namespace calvane;
using calvane::test::FakeWindowManager;
using calvane::test::StoreFixture;

namespace {

const DisplayInfo kPrimary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true};
const DisplayInfo kLeftOfPrimary{QRect(-1920, 0, 1920, 1080), QRect(-1920, 0, 1920, 1080), false};

QJsonObject savedBounds(double x, double y, double width, double height) {
  return {{"window_dimensions", QStringLiteral("{\"x\":%1,\"y\":%2,\"width\":%3,\"height\":%4}")
                                    .arg(x)
                                    .arg(y)
                                    .arg(width)
                                    .arg(height)}};
}

}  // namespace

TEST(WindowDimensions, DefaultSizeFitsTheWorkAreaButNeverGoesBelowTheMinimum) {
  struct Case {
    QSize workArea;
    QSize expected;
  };
  const Case cases[] = {
      {{1920, 1040}, {820, 680}},
      {{700, 450}, {700, 500}},
      {{300, 300}, {400, 500}},
      {{820, 680}, {820, 680}},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultWindowSize(c.workArea), c.expected) << c.workArea.width();
}

TEST(WindowDimensions, InitWindowUsesSavedBoundsOnlyWhenTheirCornerIsOnADisplay) {
  struct Case {
    const char* name;
    QList<DisplayInfo> displays;
    QJsonObject stored;
    QRect expected;
  };
  const QJsonObject positionOnly{{"window_pos_x", 300.0}, {"window_pos_y", 200.0}};
  const Case cases[] = {
      // Centred on the primary work area: ((1920 - 820) / 2, (1040 - 680) / 2).
      {"first start", {kPrimary}, {}, QRect(550, 180, 820, 680)},
      {"saved on screen", {kPrimary}, savedBounds(100, 50, 900, 700), QRect(100, 50, 900, 700)},
      {"saved size is not clamped", {kPrimary}, savedBounds(10, 10, 3000, 2000), QRect(10, 10, 3000, 2000)},
      {"left display gone", {kPrimary}, savedBounds(-1200, 100, 900, 700), QRect(550, 180, 820, 680)},
      {"left display present", {kLeftOfPrimary, kPrimary}, savedBounds(-1200, 100, 900, 700),
       QRect(-1200, 100, 900, 700)},
      {"corner under the task bar", {kPrimary}, savedBounds(100, 1050, 900, 700), QRect(550, 180, 820, 680)},
      {"position without a size", {kPrimary}, positionOnly, QRect(300, 200, 820, 680)},
      {"small work area", {{QRect(0, 0, 700, 480), QRect(0, 0, 700, 450), true}}, {}, QRect(0, -25, 700, 500)},
  };
  for (const Case& c : cases) {
    StoreFixture f;
    f.writeFile(c.stored);
    auto window = std::make_shared<FakeWindowManager>(c.displays);
    WindowDimensionsService(f.open(), window).initWindow();
    EXPECT_EQ(window->frame, c.expected) << c.name;
    EXPECT_EQ(window->minimumSize, QSize(400, 500)) << c.name;
    EXPECT_EQ(window->calls.first(), "setMinimumSize") << c.name;
  }
}

TEST(WindowDimensions, CentringThatFailsLeavesTheWindowWhereItIs) {
  StoreFixture f;
  auto window = std::make_shared<FakeWindowManager>();
  window->failing << "setPosition";
  WindowDimensionsService(f.open(), window).initWindow();
  EXPECT_EQ(window->frame, QRect(0, 0, 820, 680));

  window->failing = {"setSize"};
  EXPECT_THROW(WindowDimensionsService(f.open(), window).initWindow(), WindowManagerError);
}

TEST(WindowDimensions, APositionIsOnScreenWhenAWorkAreaContainsIt) {
  auto window = std::make_shared<FakeWindowManager>(QList<DisplayInfo>{
      kPrimary, {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), false}});
  StoreFixture f;
  const WindowDimensionsService service(f.open(), window);
  struct Case {
    std::optional<QPointF> position;
    bool onScreen;
  };
  const Case cases[] = {
      {std::nullopt, false},  {QPointF(0, 0), true},        {QPointF(1919.5, 1039), true},
      {QPointF(1920, 0), true}, {QPointF(3199, 1023), true}, {QPointF(3200, 0), false},
      {QPointF(0, 1040), false}, {QPointF(2000, 1020), true}, {QPointF(-1, 0), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(service.isPositionOnScreen(c.position), c.onScreen) << (c.position ? c.position->x() : -99999);
}

TEST(WindowDimensions, SaveKeepsTheLastBoundsThatWereOnScreen) {
  StoreFixture f;
  auto persistence = f.open();
  WindowDimensionsService service(persistence, std::make_shared<FakeWindowManager>());

  test::run(service.saveDimensions(QPoint(100, 60), QSize(900, 700)));
  const WindowDimensions saved{QSizeF(900, 700), QPointF(100, 60)};
  EXPECT_EQ(persistence->getWindowDimensions(), saved);

  test::run(service.saveDimensions(QPoint(-1200, 60), QSize(500, 500)));
  EXPECT_EQ(persistence->getWindowDimensions(), saved);
  EXPECT_EQ(f.open()->getWindowDimensions(), saved);
}
