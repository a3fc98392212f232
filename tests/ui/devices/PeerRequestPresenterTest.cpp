/*
 * Runs pairing and capture requests against a local server with canned answers and checks the
 * resulting notices, log lines, favourites and request bodies. A test sets the server's handler
 * and the values behind the seams, runs the presenter's task to its end, then reads the lists that
 * the seams filled. Server, container and lists belong to one fixture object per test, so cases
 * looped inside a test share them and must clear what they compare. The status of an answer
 * decides the notice, and a confirmed pairing is also stored as a favourite under the peer's
 * fingerprint.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include "model/WireRecords.h"
#include "protocol/SendServiceFixture.h"
#include "support/TestSupport.h"
#include "ui/devices/PeerRequestPresenter.h"

namespace calvane {
namespace {

using test::CannedAnswer;
using test::ReceivedRequest;

// Body of an approving answer. The fingerprint has to match the peer's certificate for the pairing
// to be stored; the pair id then becomes the favourite's pairId.
QByteArray pairAnswer(const QString& fingerprint, const QString& pairId = QStringLiteral("b0b0")) {
  RegisterDto info;
  info.alias = QStringLiteral("Peer B");
  info.fingerprint = fingerprint;
  info.version = QStringLiteral("S10");
  return encodeJsonBody(PairDto{info, pairId}.toJson());
}

// The send service's fixture with a presenter in the same container, whose notices, sheet and delay are
// recorded.
class PeerRequestFixture : public test::SendServiceFixture {
 public:
  // The seams capture this and read mounted and sheetAnswer when called, so a test can change them
  // between two requests. The fixture must therefore outlive any running task.
  PeerRequestFixture() {
    PeerRequestSeams seams;
    seams.contextMounted = [this] { return mounted; };
    seams.showError = [this](const QString& text) { errors << text; };
    seams.showInfo = [this](const QString& text) { infos << text; };
    seams.confirmPairing = [this](PairConfirmation sheet) { return confirm(std::move(sheet)); };
    // Hands back a task that is already finished, so a wait is recorded but costs no time.
    seams.delay = [this](int ms) {
      delays << ms;
      return immediately();
    };
    presenter = std::make_unique<PeerRequestPresenter>(container, seams);
  }

  std::unique_ptr<PeerRequestPresenter> presenter;
  bool mounted = true;
  QStringList errors;
  QStringList infos;
  QList<PairConfirmation> sheets;
  // True sends the request; false and no value both count as a dismissed sheet.
  std::optional<bool> sheetAnswer = true;
  QList<int> delays;

 private:
  QCoro::Task<std::optional<bool>> confirm(PairConfirmation sheet) {
    sheets << sheet;
    co_return sheetAnswer;
  }
  static QCoro::Task<> immediately() { co_return; }
};

class PeerRequestPairingTest : public ::testing::Test, public PeerRequestFixture {};

TEST_F(PeerRequestPairingTest, PairingOutcomesBecomeTheirNotices) {
  // An empty storedPairId means that no favourite may exist afterwards, not that one exists
  // without a pair id.
  struct Case {
    const char* name;
    CannedAnswer answer;
    bool unreachable;
    bool stillAnswering;
    QStringList errors;
    QStringList infos;
    std::optional<QString> storedPairId;
  };
  const QString sent = QStringLiteral("Pairing request sent to Peer B");
  // The answered fingerprint is compared without regard to case, and a missing or foreign one
  // fails the pairing despite status 200. A 204 fails too, although it is a success status. 429
  // gives an info, not an error. In the 500 row, code E1 and message Boom are joined to "[500/E1]
  // Boom". The sent notice appears even for the unreachable peer, as it does not wait for the
  // outcome.
  const Case cases[] = {
      {"approved, fingerprint in other case", {.body = pairAnswer(test::identityB().certificateHash.toUpper())}, false,
       false, {}, {sent, "Paired with Peer B"}, QStringLiteral("b0b0")},
      {"approved by another certificate holder", {.body = pairAnswer(test::identityA().certificateHash)}, false, false,
       {"Peer B: Pairing failed because the response was invalid"}, {sent}, std::nullopt},
      {"answer without fingerprint", {.body = R"({"pairId":"b0b0","info":{"alias":"B","version":"S10"}})"}, false,
       false, {"Peer B: Pairing failed because the response was invalid"}, {sent}, std::nullopt},
      {"204", {.status = 204, .body = ""}, false, false, {"Peer B: Pairing failed with error #204"}, {sent},
       std::nullopt},
      {"403", {.status = 403, .body = R"({"message":"Declined"})"}, false, false,
       {"Peer B: Pairing request declined"}, {sent}, std::nullopt},
      {"409", {.status = 409}, false, false, {"Peer B: Busy with another request"}, {sent}, std::nullopt},
      {"429", {.status = 429}, false, false, {}, {sent, "Waiting for approval on Peer B"}, std::nullopt},
      {"500", {.status = 500, .body = R"({"message":"Boom","code":"E1"})"}, false, false, {"Peer B: [500/E1] Boom"},
       {sent}, std::nullopt},
      {"unreachable and gone", {}, true, false, {"Peer B is offline"}, {sent}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    infos.clear();
    rechecked.clear();
    // The first row stores a favourite; left in place, it would make the next row find a pairing
    // although its answer was rejected.
    test::run(favorites().dispatch(RemoveFavoriteAction{peer().fingerprint}));
    server.handler = [&](const ReceivedRequest&) { return c.answer; };
    stillAnswering = c.stillAnswering;
    Device target = peer();
    if (c.unreachable) target.port = test::closedLoopbackPort();

    test::run(presenter->pair(target));
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(infos, c.infos);
    // A refused connection leads to one recheck of the device; an answer with an error status
    // leads to none.
    EXPECT_EQ(rechecked.size(), c.unreachable ? 1 : 0);
    const auto stored = favorites().findByFingerprint(peer().fingerprint);
    EXPECT_EQ(stored.has_value(), c.storedPairId.has_value());
    if (stored) {
      EXPECT_EQ(stored->pairId, c.storedPairId);
    }
  }
}

// When the recheck finds the peer still answering, an offline notice would be false, so the
// connection error itself is shown, with the address in it.
TEST_F(PeerRequestPairingTest, UnreachableButStillAnsweringShowsTheError) {
  stillAnswering = true;
  Device target = peer();
  target.port = test::closedLoopbackPort();
  test::run(presenter->pair(target, false));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("127.0.0.1"))) << errors[0].toStdString();
  EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("[TCP] Error while pairing with Peer B: ")));
}

// The pair id has to be 32 lower-case hex digits without dashes: 12 digits, the version digit 4,
// then 19 more.
TEST_F(PeerRequestPairingTest, SendsItsOwnDescriptionWithARandomPairId) {
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.body = pairAnswer(test::identityB().certificateHash)}; };
  test::run(presenter->pair(peer()));
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_EQ(sheets[0], (PairConfirmation{"Pair with Peer B?",
                                         "As soon as your pairing request is approved, you can capture screenshots "
                                         "remotely.",
                                         "Send Pairing Request", false}));
  const auto requests = requestsTo("/tolmek/ostel/pair");
  ASSERT_EQ(requests.size(), 1);
  const PairDto sentDto = decodeJsonBody<PairDto>(requests[0].body);
  EXPECT_EQ(sentDto.info.fingerprint, test::identityA().certificateHash);
  EXPECT_EQ(sentDto.info.version, QStringLiteral("S10"));
  EXPECT_EQ(sentDto.info.deviceType, DeviceType::linux);
  EXPECT_EQ(sentDto.info.monitorCount, 2);
  // Random (version 4), never time-based.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}4[0-9a-f]{19}$")).match(sentDto.pairId).hasMatch())
      << sentDto.pairId.toStdString();
  const auto stored = favorites().findByFingerprint(peer().fingerprint);
  ASSERT_TRUE(stored);
  // A favourite holds two ids: id is the one this side sent, pairId the one the peer answered
  // with.
  EXPECT_EQ(stored->id, sentDto.pairId);
  EXPECT_EQ(logLines().mid(0, 2), QStringList({"[TCP] Sending /PAIR to Peer B, 127.0.0.1",
                                               "[TCP] Pairing response from Peer B: 200"}));
}

TEST_F(PeerRequestPairingTest, ASentRequestStaysOpenUntilItsAnswerComes) {
  // The peer's user takes a while to decide.
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.status = 403, .delayMs = 300}; };
  int changes = 0;
  QObject::connect(presenter.get(), &PeerRequestPresenter::openPairingsChanged, [&] { ++changes; });
  sheetAnswer = false;
  test::run(presenter->pair(peer()));
  EXPECT_FALSE(presenter->isPairingOpen(peer().fingerprint)) << "a dismissed sheet sends nothing";
  EXPECT_EQ(changes, 0);

  sheetAnswer = true;
  // The task starts at once and runs until it has to wait, so the test can act while the answer is
  // still due.
  auto first = presenter->pair(peer());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("/tolmek/ostel/pair").isEmpty(); }, 5000));
  EXPECT_TRUE(presenter->isPairingOpen(peer().fingerprint));
  // Swapped after the first request has arrived, so that one keeps its 403 after 300 ms and the
  // second gets 429.
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.status = 429}; };
  test::run(presenter->pair(peer()));  // a second one, answered at once, does not end the first one's wait
  EXPECT_TRUE(presenter->isPairingOpen(peer().fingerprint));
  // The second request signals neither a start nor an end: the count is 1 from the first opening
  // and becomes 2 when the first request ends.
  EXPECT_EQ(changes, 1);

  test::run(std::move(first));
  EXPECT_FALSE(presenter->isPairingOpen(peer().fingerprint));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(errors.last(), QStringLiteral("Peer B: Pairing request declined"));
}

TEST_F(PeerRequestPairingTest, DismissedSheetSendsAndLogsNothing) {
  for (const auto answer : {std::optional<bool>(false), std::optional<bool>()}) {
    sheetAnswer = answer;
    test::run(presenter->pair(peer()));
  }
  EXPECT_TRUE(server.requests.isEmpty());
  EXPECT_TRUE(logLines().isEmpty());
  EXPECT_TRUE(infos.isEmpty());
}

// With no context the request is sent without a sheet. The 403 would otherwise give a declined
// notice, so the empty errors show that notices are held back too.
TEST_F(PeerRequestPairingTest, WithoutAContextTheRequestGoesAheadSilently) {
  mounted = false;
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.status = 403}; };
  test::run(presenter->pair(peer()));
  EXPECT_TRUE(sheets.isEmpty());
  EXPECT_EQ(requestsTo("/tolmek/ostel/pair").size(), 1);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(infos.isEmpty());
}

TEST_F(PeerRequestPairingTest, PairingKeepsTheUsersChoicesButNotTheMonitor) {
  FavoriteDevice saved;
  saved.id = QStringLiteral("old");
  saved.fingerprint = peer().fingerprint;
  saved.ip = QStringLiteral("10.0.0.9");
  saved.port = 1;
  saved.alias = QStringLiteral("Old alias");
  saved.editedAlias = QStringLiteral("Office");
  saved.deviceType = DeviceType::windows;
  saved.allowCapture = false;
  saved.hideDevice = true;
  saved.monitor = 1;
  test::run(favorites().dispatch(AddOrReplaceFavoriteAction{saved}));
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.body = pairAnswer(test::identityB().certificateHash)}; };

  test::run(presenter->pair(peer()));
  // The edited name wins over both the stored alias and the alias in the answer.
  EXPECT_EQ(infos.last(), QStringLiteral("Paired with Office"));
  const auto stored = favorites().findByFingerprint(peer().fingerprint);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->editedAlias, QStringLiteral("Office"));
  EXPECT_EQ(stored->alias, QStringLiteral("Old alias"));
  EXPECT_FALSE(stored->allowCapture);
  EXPECT_TRUE(stored->hideDevice);
  // Unlike the other choices, the monitor is dropped on pairing.
  EXPECT_EQ(stored->monitor, std::nullopt);
  EXPECT_EQ(stored->ip, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(stored->pairId, QStringLiteral("b0b0"));
}

TEST_F(PeerRequestPairingTest, PeerNamesReachNoticesAsTheyAre) {
  Device target = peer();
  // Looks like markup and like a placeholder. If the name were treated as part of a template,
  // {code} could turn into 204.
  target.alias = QStringLiteral("<b>{code}</b>");
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.status = 204, .body = ""}; };
  test::run(presenter->pair(target, false));
  EXPECT_EQ(errors, QStringList({"<b>{code}</b>: Pairing failed with error #204"}));
}

class PeerRequestCaptureTest : public ::testing::Test, public PeerRequestFixture {
 protected:
  // The two ids differ, as do the two names, so a test can tell which one reached a request or a
  // notice. Nothing is stored here: a test that needs the favourite in the container dispatches
  // it.
  FavoriteDevice pairedFavorite() {
    FavoriteDevice f;
    f.id = QStringLiteral("mine");
    f.fingerprint = peer().fingerprint;
    f.ip = peer().ip;
    f.port = peer().port;
    f.alias = peer().alias;
    f.editedAlias = QStringLiteral("Office");
    f.deviceType = DeviceType::linux;
    f.pairId = QStringLiteral("theirs");
    return f;
  }
};

TEST_F(PeerRequestCaptureTest, CaptureRefusalsBecomeTheirNotices) {
  struct Case {
    int status;
    QStringList errors;
  };
  const Case cases[] = {
      {200, {}},
      {401, {"Office: Devices are not paired"}},
      {403, {"Office: Screen capture permission is missing"}},
      {409, {"Office: Blocked by another session"}},
      {500, {"[500] Test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    errors.clear();
    delays.clear();
    server.requests.clear();
    // Pairing and capture share the server, so the path decides the answer. c is captured by
    // reference and the pairing may outlast requestCapture; the waits below keep it within this
    // iteration.
    server.handler = [&](const ReceivedRequest& r) {
      if (r.path() == "/tolmek/ostel/pair") return CannedAnswer{.status = 409};
      return CannedAnswer{.status = c.status, .body = c.status == 500 ? "" : "{}"};
    };
    test::run(presenter->requestCapture(peer(), 0, pairedFavorite(), 1));
    // Compares the leading part, as the 401 row may already hold a second error, from the pairing.
    EXPECT_EQ(errors.mid(0, c.errors.size()), c.errors);
    ASSERT_EQ(requestsTo("/tolmek/ostel/capture").size(), 1);
    if (c.status == 401) {
      // The pairing request follows 2 s later, with its sheet.
      EXPECT_EQ(delays, QList<int>({2000}));
      EXPECT_TRUE(QTest::qWaitFor([&] { return requestsTo("/tolmek/ostel/pair").size() == 1; }, 5000));
      EXPECT_EQ(sheets.size(), 1);
      EXPECT_TRUE(QTest::qWaitFor([&] { return errors.size() == 2; }, 5000));
      EXPECT_EQ(errors.value(1), QStringLiteral("Peer B: Busy with another request"));
    } else {
      EXPECT_TRUE(delays.isEmpty());
    }
  }
}

TEST_F(PeerRequestCaptureTest, SendsTheCaptureRequestWithTheFavouritesPairing) {
  test::run(presenter->requestCapture(peer(), 1, pairedFavorite(), std::nullopt));
  const auto requests = requestsTo("/tolmek/ostel/capture");
  ASSERT_EQ(requests.size(), 1);
  const CaptureDto dto = decodeJsonBody<CaptureDto>(requests[0].body);
  // The peer's id goes out, not the favourite's own id "mine".
  EXPECT_EQ(dto.pairId, QStringLiteral("theirs"));
  EXPECT_EQ(dto.captureMode, 1);
  EXPECT_EQ(dto.monitor, std::nullopt);
  EXPECT_EQ(dto.includeCursor, true);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(dto.captureId).hasMatch());
  EXPECT_EQ(logLines(), QStringList({"[TCP] Sending /CAPTURE:WINDOW to Peer B, 127.0.0.1",
                                     "[TCP] Capture response from Peer B: 200"}));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(infos.isEmpty());
}

// A favourite without a pair id and no favourite at all are treated alike: a sheet and a pairing
// request. With the pairing declined, no capture request follows.
TEST_F(PeerRequestCaptureTest, UnpairedDeviceGetsAPairingRequestInstead) {
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.status = 403}; };
  test::run(presenter->requestCapture(peer(), 0, pairedFavorite().withPairId(std::nullopt), 0));
  test::run(presenter->requestCapture(peer(), 0, std::nullopt, 0));
  EXPECT_EQ(sheets.size(), 2);
  EXPECT_EQ(requestsTo("/tolmek/ostel/pair").size(), 2);
  EXPECT_TRUE(requestsTo("/tolmek/ostel/capture").isEmpty());
}

TEST_F(PeerRequestCaptureTest, CaptureTargetRemembersTheMonitorEvenWhenOffline) {
  Device offline = peer();
  offline.port = test::closedLoopbackPort();
  FavoriteDevice favorite = pairedFavorite();
  favorite.port = offline.port;
  test::run(favorites().dispatch(AddOrReplaceFavoriteAction{favorite}));
  test::run(presenter->captureTarget(offline, 2));
  EXPECT_EQ(errors, QStringList({"Office is offline"}));
  EXPECT_EQ(favorites().findByFingerprint(offline.fingerprint)->monitor, 2);
}

// Pairing clears the monitor, so a monitor written beforehand would be lost; writing back a copy
// of the favourite read before the pairing would lose "b0b0" instead. Both values survive only if
// the monitor is set on the favourite as the pairing left it.
TEST_F(PeerRequestCaptureTest, CaptureTargetKeepsAPairingMadeOnTheWay) {
  test::run(favorites().dispatch(AddOrReplaceFavoriteAction{pairedFavorite().withPairId(std::nullopt)}));
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.body = pairAnswer(test::identityB().certificateHash)}; };
  test::run(presenter->captureTarget(peer(), 1));
  const auto stored = favorites().findByFingerprint(peer().fingerprint);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pairId, QStringLiteral("b0b0"));
  EXPECT_EQ(stored->monitor, 1);
}

// The server presents identityB while the device is known by identityA, so the connection must end
// before the request is written. Comparing certificates after sending would be too late, which is
// why the received bytes are counted.
TEST_F(PeerRequestCaptureTest, RequestsGoOnlyToTheDevicesOwnCertificate) {
  Device impostor = peer();
  impostor.fingerprint = test::identityA().certificateHash;  // someone else now answers at this address
  test::run(presenter->requestCapture(impostor, 0, pairedFavorite(), 0));
  EXPECT_EQ(server.bytesReceived(), 0);
  EXPECT_EQ(errors.size(), 1);
}

}  // namespace
}  // namespace calvane
