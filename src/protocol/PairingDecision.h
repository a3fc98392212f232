#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "model/WireRecords.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"

namespace calvane {

// A one-shot channel of one yes/no decision: the first deliver() counts, later ones find it closed.
class DecisionChannel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Delivers the decision and closes the channel; false (and nothing changes) when it is closed already.
  bool deliver(bool decision);
  // Closes without a decision; a waiting take() gets nothing.
  void close();
  bool isClosed() const { return m_closed; }

  // The decision, or nothing when the channel closes without one or `timeout` passes first.
  QCoro::Task<std::optional<bool>> take(std::chrono::milliseconds timeout);

 Q_SIGNALS:
  void settled();

 private:
  std::optional<bool> m_decision;
  bool m_closed = false;
};

// A pairing request as the person deciding sees it.
struct PairingQuestion {
  PairDto request;
  FavoriteDevice candidate;  // the favourite that approval stores
  QString callerIp;
};

// Where the server asks this installation's user about a pairing request (the pairing request page).
// The pair route waits on it while the request stays open; the connection's idle time-out does not
// run meanwhile.
class PairingDecision {
 public:
  virtual ~PairingDecision() = default;

  // Whether there is a view to ask in. Without one nothing is shown and the request waits for a
  // decision through ServerRouteHandler::answerPairRequest (at most the pair route's time limit).
  virtual bool canAsk() const = 0;
  // Shows the question and completes once it is gone. An approving implementation stores the candidate
  // (AddOrReplaceFavoriteAction) before it answers true. The answer reaches the route either through
  // answerPairRequest or as the value returned here; the first one counts.
  virtual QCoro::Task<std::optional<bool>> ask(PairingQuestion question) = 0;
};

// The default until a view installs its own: nobody to ask.
class NoPairingDecision : public PairingDecision {
 public:
  bool canAsk() const override { return false; }
  QCoro::Task<std::optional<bool>> ask(PairingQuestion) override { co_return std::nullopt; }
};

// Answers every request the same way at once, doing what the page does on approval: it stores the
// candidate as a favourite first. For headless installations (the test peer driver) and tests; the
// questions it was asked are kept.
class ScriptedPairingDecision : public PairingDecision {
 public:
  explicit ScriptedPairingDecision(state::Container& container, std::optional<bool> answer = true)
      : answer(answer), m_container(container) {}

  bool canAsk() const override { return true; }
  QCoro::Task<std::optional<bool>> ask(PairingQuestion question) override;

  std::optional<bool> answer;  // nothing: leave the question unanswered
  QList<PairingQuestion> questions;

 private:
  state::Container& m_container;
};

inline const state::Provider<PairingDecision> pairingDecisionProvider{
    "pairingDecisionProvider", [](state::Container&) { return std::make_shared<NoPairingDecision>(); }};

}  // namespace calvane
