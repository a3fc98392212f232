/*
 * Tests the pairing page at two levels. PairingFixture opens a PairingRequestController on a real
 * navigator and checks that each way of leaving gives exactly one answer, and that approval stores
 * the favourite before it answers. The decision tests go through PairingRequestDecision, which
 * opens the page itself, waits for its answer and closes it when the request ends elsewhere or
 * time runs out. In both, the seams record the answers while favourites go to the real store,
 * unless a test replaces that seam.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "protocol/PairingDecision.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "common/Utils.h"
#include "support/TestSupport.h"
#include "ui/shell/Navigator.h"
#include "ui/pairing/PairingRequestController.h"
#include "ui/ScreensTestSupport.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;

FavoriteDevice candidateFrom(QString alias) {
  FavoriteDevice f;
  f.id = "pair-1";
  f.fingerprint = "fp";
  f.ip = "10.0.0.7";
  f.port = 41283;
  f.alias = std::move(alias);
  f.deviceType = DeviceType::mac;
  return f;
}

// The pairing page's seams over the real favourites store, recording answers and notices.
struct PairingFixture {
  PairingFixture() {
    // Starts from the real seams and replaces only those that answer, show or edit, so storing
    // still reaches the favourites that favorites() reads.
    seams = std::make_shared<PairingPageSeams>(defaultPairingPageSeams(*screens.container, navigator));
    seams->answer = [this](bool a) { answers.push_back(a); };
    seams->showInfo = [this](const QString& t) { infos.push_back(t); };
    seams->showError = [this](const QString& t) { errors.push_back(t); };
    seams->editFavorite = [this](FavoriteDevice f) -> QCoro::Task<std::optional<FavoriteDevice>> {
      // An empty result stands for an edit that was cancelled.
      if (!editedName) co_return std::nullopt;
      co_return f.withEditedAlias(*editedName);
    };
    navigator.attachHost();
  }
  // A page as the decision opens it.
  std::unique_ptr<PairingRequestController> openPage(const QString& alias) {
    auto page = std::make_unique<PairingRequestController>(candidateFrom(alias), seams, navigator);
    // The navigator keeps the close callback and outlives the page, which the tests declare after
    // the fixture. The weak pointer turns a late call into nothing.
    QPointer<PairingRequestController> weak(page.get());
    // The page needs the id of its own route to close itself, so it is set before any test acts on
    // the page.
    page->setRouteId(navigator.open(RouteKind::page, pairingRequestPageUrl(), {}, [weak](auto) {
      if (weak) weak->onRouteClosed();
    }));
    return page;
  }
  QList<FavoriteDevice> favorites() { return screens.container->read(favoritesProvider).state(); }

  test::ScreensFixture screens;
  Navigator navigator;
  std::shared_ptr<PairingPageSeams> seams;
  std::vector<bool> answers;
  std::vector<QString> infos;
  std::vector<QString> errors;
  std::optional<QString> editedName;
};

TEST(PairingRequestControllerTest, ApproveAfterEditStoresTheEditedNameThenAnswersAndThanks) {
  PairingFixture f;
  f.editedName = "Studio";
  auto page = f.openPage("Mac mini");
  test::run(page->editCandidate());
  EXPECT_EQ(page->deviceName(), "Studio");
  // The new name is only held by the page at this point; accepting is what stores it and sends the
  // answer.
  EXPECT_TRUE(f.answers.empty());  // editing answers nothing
  test::run(page->accept());
  ASSERT_EQ(f.favorites().size(), 1);
  EXPECT_EQ(f.favorites()[0].editedAlias, QString("Studio"));
  EXPECT_EQ(f.answers, std::vector<bool>{true});
  EXPECT_FALSE(f.navigator.isShown(page->routeId()));
  EXPECT_EQ(f.infos, std::vector<QString>{"Paired with Studio"});
  EXPECT_EQ(page->decision(), true);
}

TEST(PairingRequestControllerTest, DeclineAndEveryOtherWayOutAnswerNo) {
  struct Case {
    const char* name;
    std::function<void(PairingFixture&, PairingRequestController&)> leave;
  };
  const Case cases[] = {
      {"decline", [](PairingFixture&, PairingRequestController& p) { p.decline(); }},
      {"back button", [](PairingFixture& f, PairingRequestController& p) { f.navigator.popRoute(p.routeId()); }},
      {"escape", [](PairingFixture& f, PairingRequestController&) { f.navigator.maybePop(); }},
  };
  for (const auto& c : cases) {
    PairingFixture f;
    auto page = f.openPage("Peer");
    c.leave(f, *page);
    // Exactly one answer: declining also closes the route, and the close callback must not answer
    // a second time.
    EXPECT_EQ(f.answers, std::vector<bool>{false}) << c.name;
    EXPECT_TRUE(page->isClosed()) << c.name;
    EXPECT_TRUE(f.favorites().isEmpty()) << c.name;
    EXPECT_TRUE(f.infos.empty()) << c.name;
  }
}

TEST(PairingRequestControllerTest, ApprovalThatCannotBeStoredAnswersNothingAndKeepsThePage) {
  PairingFixture f;
  f.seams->storeFavorite = [](FavoriteDevice) -> QCoro::Task<> {
    throw std::runtime_error("disk full");
    // Never reached, but it makes the lambda a coroutine. The exception then travels in the task
    // and surfaces where it is awaited, not where the seam is called.
    co_return;
  };
  auto page = f.openPage("Peer");
  test::run(page->accept());
  EXPECT_TRUE(f.answers.empty());
  EXPECT_TRUE(f.navigator.isShown(page->routeId()));
  EXPECT_EQ(f.errors, std::vector<QString>{"disk full"});
  // The request is still open after the failure, so leaving the page now counts as a refusal.
  f.navigator.popRoute(page->routeId());
  EXPECT_EQ(f.answers, std::vector<bool>{false});
}

TEST(PairingRequestControllerTest, EditCancelledChangesNothing) {
  PairingFixture f;
  auto page = f.openPage("Peer");
  QSignalSpy changed(page.get(), &PairingRequestController::candidateChanged);
  test::run(page->editCandidate());
  EXPECT_EQ(page->deviceName(), "Peer");
  EXPECT_EQ(changed.count(), 0);
}

// The decision as the pair route uses it: the page it pushes, and when it goes.
class PairingRequestDecisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    navigator.attachHost();
    // Taken by reference, so the changes land in the container's own seams, where the decision
    // finds them.
    auto& seams = screens.container->read(pairingPageSeamsProvider);
    seams.answer = [this](bool a) { answers.push_back(a); };
    seams.showInfo = [](const QString&) {};
  }
  // Runs up to its first wait as soon as it is called, so the page is already open when the caller
  // gets the task. The decision is held by reference and must outlive that task.
  QCoro::Task<> askAndKeep(PairingRequestDecision& decision) {
    PairingQuestion question;
    question.candidate = candidateFrom("Peer");
    question.callerIp = "10.0.0.7";
    result = co_await decision.ask(std::move(question));
    finished = true;
  }
  void pump() { test::run(delayMillis(0)); }

  test::ScreensFixture screens;
  Navigator navigator;
  std::vector<bool> answers;
  std::optional<bool> result;
  bool finished = false;
};

TEST_F(PairingRequestDecisionTest, PageSurvivesAPopToTheFirstRouteAndGivesTheAnswer) {
  PairingRequestDecision decision(*screens.container, navigator);
  EXPECT_TRUE(decision.canAsk());
  auto task = askAndKeep(decision);
  ASSERT_TRUE(decision.openPage());
  const int route = decision.openPage()->routeId();
  EXPECT_EQ(navigator.sourceOf(route), pairingRequestPageUrl());
  const int viewer = navigator.open(RouteKind::page, QUrl("qrc:/Viewer.qml"));
  // The viewer above goes but the pairing page stays, and the question is still waiting for its
  // answer.
  navigator.popToFirst();  // a capture arrived
  EXPECT_FALSE(navigator.isShown(viewer));
  EXPECT_TRUE(navigator.isShown(route));
  EXPECT_FALSE(finished);
  // Accepting comes before the task is run to its end: the task waits for this answer, so the
  // other order would not finish.
  test::run(decision.openPage()->accept());
  test::run(std::move(task));
  EXPECT_EQ(result, true);
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(screens.container->read(favoritesProvider).state().size(), 1);
}

TEST_F(PairingRequestDecisionTest, PageClosesWhenTheRequestEndsElsewhereOrTheTimeLimitPasses) {
  {
    // Another answer reached the waiting request (for example the server stopped).
    auto channel = std::make_shared<DecisionChannel>();
    ServerState server;
    server.alias = "me";
    server.port = 41283;
    // The server state has to hold the channel before the question is asked, so that the decision
    // can notice when it closes.
    server.pairResponseHandler = channel;
    screens.container->read(serverProvider).setState(server);
    PairingRequestDecision decision(*screens.container, navigator);
    auto task = askAndKeep(decision);
    const int route = decision.openPage()->routeId();
    // The page goes during this very call, so the route is checked without pumping events first.
    channel->close();
    EXPECT_FALSE(navigator.isShown(route));
    test::run(std::move(task));
    EXPECT_EQ(result, false);
    // Takes the closed channel out of the server state, so that the next block depends on its time
    // limit alone.
    screens.container->read(serverProvider).setState(std::nullopt);
  }
  answers.clear();
  finished = false;
  {
    // Nobody answers here. After 50 ms the page closes itself, which counts as one refusal and
    // leaves the navigator empty.
    PairingRequestDecision decision(*screens.container, navigator, 50ms);
    auto task = askAndKeep(decision);
    test::run(std::move(task));
    EXPECT_EQ(result, false);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(navigator.depth(), 0);
  }
}

TEST_F(PairingRequestDecisionTest, NoViewNoQuestion) {
  // Without a host there is nothing to show a page on, so the caller can learn in advance that
  // asking is pointless.
  navigator.detachHost();
  PairingRequestDecision decision(*screens.container, navigator);
  EXPECT_FALSE(decision.canAsk());
}

}  // namespace
}  // namespace calvane
