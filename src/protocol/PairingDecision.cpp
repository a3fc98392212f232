/*
 * Settles one yes/no answer between a waiting coroutine and whoever decides: take() sleeps until
 * settled(), which deliver() and close() emit at most once between them.
 */
#include "protocol/PairingDecision.h"

#include <QCoroSignal>
#include <QPointer>

#include "security/FavoritesNotifier.h"

namespace calvane {

bool DecisionChannel::deliver(bool decision) {
  if (m_closed) return false;
  m_decision = decision;
  m_closed = true;
  // Emitted last, because the signal may resume take(), which reads m_decision.
  Q_EMIT settled();
  return true;
}

void DecisionChannel::close() {
  if (m_closed) return;
  m_closed = true;
  Q_EMIT settled();
}

QCoro::Task<std::optional<bool>> DecisionChannel::take(std::chrono::milliseconds timeout) {
  if (!m_closed) {
    // The channel may be destroyed during the wait; m_decision must not be read then.
    QPointer self(this);
    co_await qCoro(this, &DecisionChannel::settled, timeout);
    if (!self) co_return std::nullopt;
  }
  co_return m_decision;
}

QCoro::Task<std::optional<bool>> ScriptedPairingDecision::ask(PairingQuestion question) {
  questions.append(question);
  const std::optional<bool> decision = answer;
  if (decision.value_or(false)) {
    AddOrReplaceFavoriteAction store{question.candidate};
    co_await m_container.read(favoritesProvider).dispatch(std::move(store));
  }
  co_return decision;
}

}  // namespace calvane
