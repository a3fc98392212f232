/*
 * Checks the stack of routes above the home page and how each one ends. Opening a route gives an
 * id and emits a signal for the host, and closing it hands a result to the opener, either through
 * a callback or through the awaited push. A route closed without an answer gives an empty
 * optional, which differs from an answer of false. Home has the id 0, doesn't count towards the
 * depth and is shown only while a host is attached.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/shell/Navigator.h"

namespace calvane {
namespace {

const QUrl kPage(QStringLiteral("qrc:/Page.qml"));
const QUrl kDialog(QStringLiteral("qrc:/Dialog.qml"));

// A host that closes the route it is shown with the given result as soon as it opens.
struct AnsweringHost {
  // The connection belongs to the navigator and not to this object, so it goes on answering routes
  // for as long as the navigator lives.
  explicit AnsweringHost(Navigator& navigator, QVariant answer) {
    QObject::connect(&navigator, &Navigator::routeOpened, &navigator,
                     [&navigator, answer](int id, int, const QUrl&, const QVariantMap&) {
                       // Queued, so the route closes only after the opening call has returned and
                       // push is waiting for the result.
                       QMetaObject::invokeMethod(&navigator, [&navigator, id, answer] { navigator.popRoute(id, answer); },
                                                 Qt::QueuedConnection);
                     });
  }
};

TEST(NavigatorTest, PushCompletesWithTheResultOrNothingWhenDismissed) {
  struct Case {
    const char* name;
    QVariant answer;
    std::optional<QVariant> expected;
  };
  // Only an invalid QVariant turns into no value. Declining is a real answer, so false has to
  // arrive as false.
  const Case cases[] = {
      {"confirmed", QVariant(true), QVariant(true)},
      {"declined", QVariant(false), QVariant(false)},
      {"text", QVariant(QStringLiteral("name")), QVariant(QStringLiteral("name"))},
      {"dismissed", QVariant(), std::nullopt},
  };
  for (const auto& c : cases) {
    Navigator navigator;
    AnsweringHost host(navigator, c.answer);
    const auto result = test::run(navigator.push(RouteKind::dialog, kDialog));
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(navigator.depth(), 0) << c.name;
  }
}

TEST(NavigatorTest, RoutesStackAndCloseInOrderWithStillShownChecks) {
  Navigator navigator;
  std::vector<std::pair<int, std::optional<QVariant>>> results;
  // The numbers 1 and 2 mark whose callback ran, so results also shows the order of closing.
  const int page = navigator.open(RouteKind::page, kPage, {}, [&](auto r) { results.emplace_back(1, r); });
  const int dialog = navigator.open(RouteKind::dialog, kDialog, {}, [&](auto r) { results.emplace_back(2, r); });
  EXPECT_EQ(navigator.depth(), 2);
  EXPECT_EQ(navigator.topRoute(), dialog);
  EXPECT_TRUE(navigator.isShown(page));
  EXPECT_TRUE(navigator.isShown(dialog));

  // Escape closes the topmost route without a result; a route that refuses stays.
  navigator.setPoppable(dialog, false);
  // A refusing top route blocks the request; it is not passed on to the page below.
  EXPECT_FALSE(navigator.maybePop());
  navigator.setPoppable(dialog, true);
  EXPECT_TRUE(navigator.maybePop());
  EXPECT_FALSE(navigator.isShown(dialog));
  EXPECT_TRUE(navigator.isShown(page));

  EXPECT_TRUE(navigator.pop(QVariant(42)));
  EXPECT_FALSE(navigator.isShown(page));
  ASSERT_EQ(results.size(), 2u);
  // The dialog closed first and without a value, then the page with 42.
  EXPECT_EQ(results[0], std::make_pair(2, std::optional<QVariant>()));
  EXPECT_EQ(results[1], std::make_pair(1, std::optional<QVariant>(QVariant(42))));

  // Home is never popped.
  EXPECT_FALSE(navigator.pop());
  EXPECT_FALSE(navigator.maybePop());
}

TEST(NavigatorTest, PopToFirstClosesEverythingAboveHomeWithoutResults) {
  Navigator navigator;
  int closed = 0;
  for (int i = 0; i < 3; ++i)
    navigator.open(RouteKind::page, kPage, {}, [&](auto r) {
      // Runs for each of the three routes, so a result given to any one of them fails the test.
      EXPECT_FALSE(r.has_value());
      ++closed;
    });
  QSignalSpy spy(&navigator, &Navigator::routeClosed);
  navigator.popToFirst();
  EXPECT_EQ(closed, 3);
  EXPECT_EQ(spy.count(), 3);
  // Closed from the top down, so a host can pop its stack in order.
  EXPECT_GT(spy.at(0).at(0).toInt(), spy.at(2).at(0).toInt());
  navigator.popToFirst();  // on the first page: nothing
  EXPECT_EQ(closed, 3);
}

TEST(NavigatorTest, ClosingAMiddleRouteKeepsTheOthersAndHomeFollowsTheHost) {
  Navigator navigator;
  EXPECT_FALSE(navigator.isShown(0));
  navigator.attachHost();
  EXPECT_TRUE(navigator.isShown(0));
  const int a = navigator.open(RouteKind::page, kPage);
  const int b = navigator.open(RouteKind::page, kPage);
  EXPECT_TRUE(navigator.popRoute(a, {}));
  // An id that is already closed is refused, and the route above it stays on top.
  EXPECT_FALSE(navigator.popRoute(a, {}));
  EXPECT_EQ(navigator.topRoute(), b);
  // A view that closed by itself ends its route without a result.
  std::optional<QVariant> result = QVariant(1);
  // The result starts with a value, so finding it empty afterwards proves that the callback ran.
  const int c = navigator.open(RouteKind::sheet, kDialog, {}, [&](auto r) { result = r; });
  navigator.dismissed(c);
  EXPECT_FALSE(result.has_value());
  navigator.detachHost();
  EXPECT_FALSE(navigator.isShown(0));
}

TEST(NavigatorTest, OpenedRoutesCarryTheirIdToTheView) {
  Navigator navigator;
  QSignalSpy spy(&navigator, &Navigator::routeOpened);
  const int id = navigator.open(RouteKind::sheet, kDialog, {{QStringLiteral("title"), QStringLiteral("T")}});
  ASSERT_EQ(spy.count(), 1);
  const auto props = spy.at(0).at(3).toMap();
  // The navigator adds routeId to the caller's own properties, which is how a view knows which
  // route to close.
  EXPECT_EQ(props.value(QStringLiteral("routeId")).toInt(), id);
  EXPECT_EQ(props.value(QStringLiteral("title")).toString(), QStringLiteral("T"));
  EXPECT_EQ(spy.at(0).at(1).toInt(), static_cast<int>(RouteKind::sheet));
}

}  // namespace
}  // namespace calvane
