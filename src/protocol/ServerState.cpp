/*
 * Makes changed copies of the server state and renders it as JSON and as text. Each with-method
 * copies the whole struct and replaces one member, leaving the original as it was. The copies
 * still point to the same listener and, unless it is the member replaced, the same decision
 * channel.
 */
#include "protocol/ServerState.h"

#include "common/RecordFields.h"
#include "http/HttpServer.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

ServerState ServerState::withSession(std::optional<ReceiveSessionState> value) const {
  auto copy = *this;
  copy.session = std::move(value);
  return copy;
}

ServerState ServerState::withPairFingerprint(std::optional<QString> value) const {
  auto copy = *this;
  copy.pairFingerprint = std::move(value);
  return copy;
}

ServerState ServerState::withPairResponseHandler(std::shared_ptr<DecisionChannel> value) const {
  auto copy = *this;
  copy.pairResponseHandler = std::move(value);
  return copy;
}

QJsonObject ServerState::toJson() const {
  return QJsonObject{
      {u"listening"_s, httpServer && httpServer->isListening()},
      {u"alias"_s, alias},
      {u"port"_s, port},
      {u"session"_s, session ? QJsonValue(session->toJson()) : QJsonValue(QJsonValue::Null)},
      {u"pairFingerprint"_s, json::orNull(pairFingerprint)},
      {u"pairPending"_s, pairResponseHandler != nullptr},
  };
}

QString ServerState::toString() const {
  // The listener and the channel appear only as present or null, with none of their contents.
  return TextForm("ServerState"_L1)
      .field("httpServer"_L1, httpServer ? u"HttpServer"_s : u"null"_s)
      .field("alias"_L1, alias)
      .field("port"_L1, port)
      .field("session"_L1, session ? session->toString() : u"null"_s)
      .field("pairFingerprint"_L1, pairFingerprint)
      .field("pairResponseHandler"_L1, pairResponseHandler ? u"present"_s : u"null"_s)
      .text();
}

}  // namespace calvane
