#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "protocol/PairingDecision.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"
#include "ui/shell/Navigator.h"

namespace calvane {

// What the pairing request page does outside itself; tests replace it through
// pairingPageSeamsProvider.
struct PairingPageSeams {
  // Stores the approved candidate (AddOrReplaceFavoriteAction); a failure stops the approval.
  std::function<QCoro::Task<>(FavoriteDevice candidate)> storeFavorite;
  // The decision for the waiting pair route (answerPendingPairRequest); later answers are ignored there.
  std::function<void(bool approved)> answer;
  // The favourite editor: the edited copy, or nothing when cancelled.
  std::function<QCoro::Task<std::optional<FavoriteDevice>>(FavoriteDevice candidate)> editFavorite;
  std::function<void(const QString&)> showInfo;
  std::function<void(const QString&)> showError;
};

PairingPageSeams defaultPairingPageSeams(state::Container& container, Navigator& navigator);

inline const state::Provider<PairingPageSeams> pairingPageSeamsProvider{
    "pairingPageSeamsProvider", [](state::Container& c) {
      return std::make_shared<PairingPageSeams>(defaultPairingPageSeams(c, Navigator::instance()));
    }};

// The state and flows of one open pairing request page; PairingRequestPage.qml lays it out.
class PairingRequestController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the pairing decision")
  Q_PROPERTY(QString deviceName READ deviceName NOTIFY candidateChanged)
  Q_PROPERTY(QString ip READ ip NOTIFY candidateChanged)
  Q_PROPERTY(int deviceIcon READ deviceIcon NOTIFY candidateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  PairingRequestController(FavoriteDevice candidate, std::shared_ptr<PairingPageSeams> seams, Navigator& navigator,
                           QObject* parent = nullptr);

  const FavoriteDevice& candidate() const { return m_candidate; }
  QString deviceName() const { return m_candidate.displayName(); }
  QString ip() const { return m_candidate.ip; }
  int deviceIcon() const;  // a code point of the icon font
  bool busy() const { return m_busy; }
  // The user's answer, once given (leaving the page counts as declining).
  std::optional<bool> decision() const { return m_decision; }
  bool isClosed() const { return m_closed; }

  // The page's route in the navigator.
  void setRouteId(int routeId) { m_routeId = routeId; }
  int routeId() const { return m_routeId; }

  Q_INVOKABLE void approve() { accept(); }
  QCoro::Task<> accept();
  Q_INVOKABLE void decline();
  Q_INVOKABLE void editName() { editCandidate(); }
  QCoro::Task<> editCandidate();
  // The page's route closed, by a button or any other way: an open question is declined.
  void onRouteClosed();

 Q_SIGNALS:
  void candidateChanged();
  void busyChanged();
  void closed();

 private:
  void answer(bool approved);
  void closePage();
  bool shown() const;

  FavoriteDevice m_candidate;
  std::shared_ptr<PairingPageSeams> m_seams;
  Navigator& m_navigator;
  int m_routeId = 0;
  bool m_busy = false;
  bool m_closed = false;
  std::optional<bool> m_decision;
};

// The server's question to this computer's user: pushes the pairing request page and completes with
// the user's answer once the page is gone. The page survives a pop to the first route; it closes by
// itself when the request ends elsewhere (answered, server stopped) or after `timeLimit`, which
// declines it.
class PairingRequestDecision : public PairingDecision {
 public:
  PairingRequestDecision(state::Container& container, Navigator& navigator,
                         std::chrono::milliseconds timeLimit = std::chrono::seconds(300));

  bool canAsk() const override;
  QCoro::Task<std::optional<bool>> ask(PairingQuestion question) override;

  // The page of the question being asked, while one is open.
  PairingRequestController* openPage() const { return m_open; }

 private:
  state::Container& m_container;
  Navigator& m_navigator;
  std::chrono::milliseconds m_timeLimit;
  QPointer<PairingRequestController> m_open;
};

// The page the pairing request is shown on.
QUrl pairingRequestPageUrl();

}  // namespace calvane
