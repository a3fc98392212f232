/*
 * Asks the user whether another device may pair, by opening a page and suspending a coroutine
 * until that page's route has closed. The buttons, the server's settled signal and the time limit
 * pop the route; its close callback reaches onRouteClosed(), which emits closed() and so resumes
 * ask(). An approval stores the device first and is answered only once that has worked. The
 * controller outlives its route for a moment, so code that runs after a wait checks a QPointer
 * before touching it.
 */
#include "ui/pairing/PairingRequestController.h"

#include <QCoroSignal>
#include <QTimer>
#include <QVariant>

#include <exception>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "i18n/LocaleSettings.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "ui/devices/EditFavoriteDialogState.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kLog(u"PairingRequestPage"_s);
}

QUrl pairingRequestPageUrl() { return QUrl(u"qrc:/qt/qml/Calvane/PairingRequestPage.qml"_s); }

PairingPageSeams defaultPairingPageSeams(state::Container& container, Navigator& navigator) {
  // The lambdas keep plain pointers, so the container and the navigator must outlive these seams.
  state::Container* c = &container;
  Navigator* n = &navigator;
  PairingPageSeams seams;
  seams.storeFavorite = [c](FavoriteDevice candidate) -> QCoro::Task<> {
    AddOrReplaceFavoriteAction action(std::move(candidate));
    co_await c->read(favoritesProvider).dispatch(std::move(action));
  };
  seams.answer = [c](bool approved) { answerPendingPairRequest(*c, approved); };
  seams.editFavorite = [n](FavoriteDevice candidate) { return showEditFavoriteDialog(*n, std::move(candidate)); };
  seams.showInfo = [](const QString& text) { showInfoSnackBar(text); };
  seams.showError = [](const QString& text) { showErrorSnackBar(text); };
  return seams;
}

PairingRequestController::PairingRequestController(FavoriteDevice candidate, std::shared_ptr<PairingPageSeams> seams,
                                                   Navigator& navigator, QObject* parent)
    : QObject(parent), m_candidate(std::move(candidate)), m_seams(std::move(seams)), m_navigator(navigator) {}

int PairingRequestController::deviceIcon() const { return deviceTypeIcon(m_candidate.deviceType).unicode(); }

bool PairingRequestController::shown() const { return !m_closed && m_navigator.isShown(m_routeId); }

void PairingRequestController::answer(bool approved) {
  // The first answer stands: after an approval the closing page still calls answer(false), which
  // must change nothing.
  if (m_decision) return;
  m_decision = approved;
  m_seams->answer(approved);
}

void PairingRequestController::closePage() {
  // 0 means that no route has been set yet, so there is nothing to pop.
  if (m_routeId != 0) m_navigator.popRoute(m_routeId);
}

QCoro::Task<> PairingRequestController::accept() {
  if (m_busy || m_decision) co_return;
  QPointer self(this);
  m_busy = true;
  Q_EMIT busyChanged();
  // Copied, like the seams, so that nothing after the wait depends on members of a controller that
  // may be gone.
  const FavoriteDevice candidate = m_candidate;
  auto seams = m_seams;
  std::exception_ptr failure;
  try {
    co_await seams->storeFavorite(candidate);
  } catch (...) {
    // Kept for later, so that success and failure both pass the check of self and the reset of
    // m_busy.
    failure = std::current_exception();
  }
  if (!self) co_return;
  m_busy = false;
  Q_EMIT busyChanged();
  if (failure) {
    // Nothing is answered: the page stays, and leaving it declines.
    kLog.warning(u"Storing the paired device failed"_s, exceptionText(failure));
    if (shown()) seams->showError(exceptionText(failure));
    co_return;
  }
  if (m_decision) co_return;  // the page was left meanwhile, which declined
  answer(true);
  // Read before closing, because the closing route sets m_closed and shown() would then be false.
  const bool stillShown = shown();
  closePage();
  if (!stillShown) co_return;
  seams->showInfo(
      LocaleSettings::instance().currentTranslations()->text(u"pairedWith"_s, {{u"device"_s, candidate.displayName()}}));
}

void PairingRequestController::decline() {
  // While the device is being stored the button does nothing; leaving the page still declines, and
  // accept() notices that after its wait.
  if (m_busy) return;
  answer(false);
  closePage();
}

QCoro::Task<> PairingRequestController::editCandidate() {
  if (m_busy || m_decision) co_return;
  QPointer self(this);
  auto seams = m_seams;
  const std::optional<FavoriteDevice> edited = co_await seams->editFavorite(m_candidate);
  // An edit that comes back after the page was left or the question decided is dropped.
  if (!self || !edited || m_decision || !shown()) co_return;
  m_candidate = *edited;
  Q_EMIT candidateChanged();
}

void PairingRequestController::onRouteClosed() {
  // Set before closed() is emitted, so the signal goes out once and isClosed() is already true for
  // its receivers.
  if (m_closed) return;
  m_closed = true;
  answer(false);
  Q_EMIT closed();
}

PairingRequestDecision::PairingRequestDecision(state::Container& container, Navigator& navigator,
                                               std::chrono::milliseconds timeLimit)
    : m_container(container), m_navigator(navigator), m_timeLimit(timeLimit) {}

bool PairingRequestDecision::canAsk() const { return m_navigator.attached(); }

QCoro::Task<std::optional<bool>> PairingRequestDecision::ask(PairingQuestion question) {
  auto seams = m_container.readShared(pairingPageSeamsProvider);
  auto* controller = new PairingRequestController(question.candidate, seams, m_navigator);
  QPointer<PairingRequestController> page(controller);
  m_open = controller;
  Navigator* navigator = &m_navigator;

  const int routeId = m_navigator.open(RouteKind::page, pairingRequestPageUrl(),
                                       {{u"controller"_s, QVariant::fromValue<QObject*>(controller)}},
                                       [page](std::optional<QVariant>) {
                                         if (page) page->onRouteClosed();
                                       });
  controller->setRouteId(routeId);
  m_navigator.setKeptOnPopToFirst(routeId, true);

  // The request can end without this page: another answer, a stopped server.
  const auto& server = m_container.read(serverProvider).state();
  if (server && server->pairResponseHandler) {
    // With the controller as context the connection ends with it. When the page itself decided,
    // accept() or decline() closes the route, so the signal is ignored.
    QObject::connect(server->pairResponseHandler.get(), &DecisionChannel::settled, controller,
                     [page, navigator, routeId] {
                       if (page && !page->decision()) navigator->popRoute(routeId);
                     });
  }
  // Running out of time closes the route like leaving the page does, so ask() gives false here,
  // not an empty result.
  QTimer::singleShot(m_timeLimit, controller, [navigator, routeId] { navigator->popRoute(routeId); });

  // If the route closed before this point, closed() has already been emitted and waiting for it
  // would never end.
  if (!controller->isClosed()) co_await qCoro(controller, &PairingRequestController::closed);
  // The controller was destroyed, so there is no decision left to read.
  if (!page) co_return std::nullopt;
  const std::optional<bool> decision = page->decision();
  // The page's view goes after its closing transition; the object it binds to must outlive it.
  QTimer::singleShot(2000, page, &QObject::deleteLater);
  co_return decision;
}

}  // namespace calvane
