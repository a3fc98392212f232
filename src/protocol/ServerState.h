#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

#include "protocol/ReceiveSessionState.h"

namespace calvane {

class DecisionChannel;
class HttpServer;

// The running server: its listener, the name and port it announces, the one open receive session and
// the pairing request that waits for the user.
struct ServerState {
  std::shared_ptr<HttpServer> httpServer;
  QString alias;  // trimmed, never empty
  int port = 0;   // 1..65535
  std::optional<ReceiveSessionState> session;
  std::optional<QString> pairFingerprint;                // of the peer whose pairing request waits
  std::shared_ptr<DecisionChannel> pairResponseHandler;  // carries the user's decision on it

  bool operator==(const ServerState&) const = default;

  // An absent value (nullopt, nullptr) clears the member.
  ServerState withSession(std::optional<ReceiveSessionState> value) const;
  ServerState withPairFingerprint(std::optional<QString> value) const;
  ServerState withPairResponseHandler(std::shared_ptr<DecisionChannel> value) const;

  // "listening" in place of the listener, whether a pairing waits in place of its channel.
  QJsonObject toJson() const;
  QString toString() const;
};

}  // namespace calvane
