/*
 * Checks how pairing, capture and notify requests end for the caller. The server gives a prepared
 * answer, the service sends its request, and the resulting outcome, the recorded requests or the
 * log are compared. A closed loopback port stands for a device that is gone.
 */
#include <gtest/gtest.h>

#include "model/WireRecords.h"
#include "protocol/SendServiceFixture.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using test::CannedAnswer;
using test::ReceivedRequest;

// Builds the body of an approval. The fingerprint is a parameter so that a test can claim a
// certificate other than the one the server presents.
QByteArray pairAnswer(const QString& fingerprint, const QString& pairId = QStringLiteral("b0b0")) {
  RegisterDto info;
  info.alias = QStringLiteral("Peer B");
  info.fingerprint = fingerprint;
  info.version = QStringLiteral("S10");
  return encodeJsonBody(PairDto{info, pairId}.toJson());
}

class SendServiceRequestTest : public ::testing::Test, public test::SendServiceFixture {
 protected:
  // The same device as peer(), but already paired and renamed: the edited alias "Office" differs
  // from the alias "Peer B", which shows which of the two an outcome uses.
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

TEST_F(SendServiceRequestTest, PairingGivesHowTheRequestEnded) {
  struct Case {
    const char* name;
    CannedAnswer answer;
    bool unreachable;
    RequestOutcome outcome;
  };
  const QString name = QStringLiteral("Peer B");
  // Status 200 alone does not pair: the second case names identity A in its body while the
  // connection is served by identity B, and is rejected as an invalid response. A 204 is a success
  // in HTTP terms but carries no pairing data, so it is reported with its status.
  const Case cases[] = {
      {"approved", {.body = pairAnswer(test::identityB().certificateHash)}, false, {RequestResult::paired, name}},
      {"another certificate holder", {.body = pairAnswer(test::identityA().certificateHash)}, false,
       {RequestResult::invalidResponse, name}},
      {"204", {.status = 204, .body = ""}, false, {RequestResult::answeredWithStatus, name, 204}},
      {"403", {.status = 403}, false, {RequestResult::declined, name, 403}},
      {"409", {.status = 409}, false, {RequestResult::busy, name, 409}},
      {"429", {.status = 429}, false, {RequestResult::waitingForApproval, name, 429}},
      {"500", {.status = 500, .body = R"({"message":"Boom","code":"E1"})"}, false,
       {RequestResult::failedOnDevice, name, 500, QStringLiteral("[500/E1] Boom")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops a favourite left by an earlier round, so each case starts with the peer unpaired.
    test::run(favorites().dispatch(RemoveFavoriteAction{peer().fingerprint}));
    server.handler = [&](const ReceivedRequest&) { return c.answer; };
    QStringList sentTo;
    const auto outcome = test::run(service->pair(peer(), [&](const QString& to) { sentTo << to; }));
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(sentTo, QStringList{name}) << "told before the request went out";
  }

  Device gone = peer();
  // Nothing listens on this port, so the connection fails. The recheck then answers false, the
  // default of stillAnswering, and the outcome is offline.
  gone.port = test::closedLoopbackPort();
  const auto offline = test::run(service->pair(gone));
  EXPECT_EQ(offline.result, RequestResult::offline);
  // The count covers the whole test, so it also shows that none of the answered cases above, not
  // even the 500, led to a recheck.
  EXPECT_EQ(rechecked.size(), 1);
}

TEST_F(SendServiceRequestTest, CaptureGivesHowTheRequestEnded) {
  struct Case {
    int status;
    RequestResult result;
  };
  const Case cases[] = {
      {200, RequestResult::captureSent},
      {401, RequestResult::notPaired},
      {403, RequestResult::noPermission},
      {409, RequestResult::blockedByAnotherSession},
      {500, RequestResult::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.handler = [&](const ReceivedRequest&) {
      // The 500 comes with an empty body, so this result has to follow from the status alone.
      return CannedAnswer{.status = c.status, .body = c.status == 500 ? "" : "{}"};
    };
    const auto outcome = test::run(service->requestCapture(peer(), 0, pairedFavorite(), 1));
    EXPECT_EQ(outcome.result, c.result);
    // The name given by the user is preferred to the peer's alias.
    EXPECT_EQ(outcome.displayName, QStringLiteral("Office"));
  }
  // Forgets the requests of the loop, so that the emptiness check below speaks for the unpaired
  // call alone.
  server.requests.clear();
  const auto unpaired = test::run(service->requestCapture(peer(), 0, pairedFavorite().withPairId(std::nullopt), 0));
  EXPECT_EQ(unpaired.result, RequestResult::needsPairing);
  EXPECT_TRUE(server.requests.isEmpty()) << "nothing is sent for a device that is not paired";
}

TEST_F(SendServiceRequestTest, NotifyIsLoggedAndNeverFails) {
  test::run(service->sendNotify(QStringLiteral("cap-1"), QStringLiteral("theirs"), peer()));
  const auto requests = requestsTo("/tolmek/ostel/notify");
  ASSERT_EQ(requests.size(), 1);
  // The pair id travels first and the capture id last; the -1 between them is also the number
  // shown in the log line.
  EXPECT_EQ(decodeJsonBody<NotifyDto>(requests[0].body), (NotifyDto{"theirs", -1, QStringLiteral("cap-1")}));
  EXPECT_EQ(logLines(), QStringList({"[TCP] Sending /NOTIFY:-1 to Peer B, 127.0.0.1"}));

  Device offline = peer();
  offline.port = test::closedLoopbackPort();
  // The call must return normally even though the connection fails; the error is visible just in
  // the log.
  test::run(service->sendNotify(QStringLiteral("cap-2"), QStringLiteral("theirs"), offline));
  EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("[TCP] Error /NOTIFY Peer B: ")));
}

}  // namespace
}  // namespace calvane
