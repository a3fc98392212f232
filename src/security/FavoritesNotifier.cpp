/*
 * Keeps the list of favourite devices, identified by fingerprint, the same in memory and in the
 * persistence service. A dispatched action waits for its turn in the queue; then apply reads the
 * current state, works out the new list and hands it to store. Reading only within the turn lets
 * an action build on the result of the one before it.
 */
#include "security/FavoritesNotifier.h"

#include <stdexcept>

#include "settings/PersistenceService.h"
#include "settings/PreferenceKeys.h"

namespace calvane {

FavoritesNotifier::FavoritesNotifier(state::Container& container)
    : FavoritesNotifier(container.readShared(persistenceProvider)) {}

// The base is initialised before m_persistence, so the list is read through the parameter before
// the pointer is moved out of it.
FavoritesNotifier::FavoritesNotifier(std::shared_ptr<PersistenceService> persistence)
    : state::Notifier<QList<FavoriteDevice>>(readFavoriteDevices(*persistence)), m_persistence(std::move(persistence)) {}

// Returns a copy, which stays valid when a later action replaces the list.
std::optional<FavoriteDevice> FavoritesNotifier::findByFingerprint(const QString& fingerprint) const {
  for (const auto& favorite : state()) {
    if (favorite.fingerprint == fingerprint) return favorite;
  }
  return std::nullopt;
}

QCoro::Task<> FavoritesNotifier::store(QList<FavoriteDevice> next) {
  // Writing comes first: if it throws, setState is not reached and the old list stays in the
  // state.
  co_await writeFavoriteDevices(*m_persistence, next);
  setState(std::move(next));
}

// Each action's step runs in its turn of the queue. The steps are member coroutines on the action kept in
// the dispatching frame (which waits for the turn), not coroutine lambdas with captures.
QCoro::Task<> FavoritesNotifier::dispatch(AddOrReplaceFavoriteAction action) {
  co_await m_queue.run([this, &action] { return apply(action); });
}

QCoro::Task<> FavoritesNotifier::dispatch(UpdateFavoriteEndpointAction action) {
  co_await m_queue.run([this, &action] { return apply(action); });
}

QCoro::Task<> FavoritesNotifier::dispatch(RemoveFavoriteAction action) {
  co_await m_queue.run([this, &action] { return apply(action); });
}

QCoro::Task<> FavoritesNotifier::dispatch(ReorderFavoritesAction action) {
  co_await m_queue.run([this, &action] { return apply(action); });
}

QCoro::Task<> FavoritesNotifier::apply(const AddOrReplaceFavoriteAction& action) {
  QList<FavoriteDevice> next = state();
  const auto it = std::find_if(next.begin(), next.end(),
                               [&](const FavoriteDevice& f) { return f.fingerprint == action.device.fingerprint; });
  // A known fingerprint keeps its position: storing a new B into A, B, C leaves the order alone,
  // while an unknown D goes to the end.
  if (it != next.end()) {
    *it = action.device;
  } else {
    next.append(action.device);
  }
  co_await store(std::move(next));
}

QCoro::Task<> FavoritesNotifier::apply(const UpdateFavoriteEndpointAction& action) {
  // This reference and the iterator below point into the live state, so they must not be used
  // after store has replaced it.
  const QList<FavoriteDevice>& current = state();
  const auto it = std::find_if(current.cbegin(), current.cend(),
                               [&](const FavoriteDevice& f) { return f.fingerprint == action.fingerprint; });
  if (it == current.cend()) co_return;
  // An unchanged endpoint causes neither a write nor a state change.
  if (it->alias == action.alias && it->ip == action.ip && it->port == action.port) co_return;
  QList<FavoriteDevice> next = current;
  // The iterator belongs to current, so only its index carries over to the copy: a match at
  // position 2 becomes next[2].
  FavoriteDevice& entry = next[std::distance(current.cbegin(), it)];
  entry = entry.withAlias(action.alias).withIp(action.ip).withPort(action.port);
  co_await store(std::move(next));
}

QCoro::Task<> FavoritesNotifier::apply(const RemoveFavoriteAction& action) {
  QList<FavoriteDevice> next = state();
  next.removeIf([&](const FavoriteDevice& f) { return f.fingerprint == action.fingerprint; });
  // Runs even when no entry matched, so removing an unknown fingerprint still writes the list.
  co_await store(std::move(next));
}

QCoro::Task<> FavoritesNotifier::apply(const ReorderFavoritesAction& action) {
  QList<FavoriteDevice> next = state();
  const auto size = next.size();
  // QList::move needs both indexes inside the list. With three entries 0 to 2 pass and 3 throws;
  // an empty list refuses every pair.
  if (action.fromIndex < 0 || action.fromIndex >= size || action.toIndex < 0 || action.toIndex >= size) {
    throw std::out_of_range("Favourite index outside the list");
  }
  // toIndex is the entry's final position: moving 0 to 2 turns A, B, C into B, C, A.
  next.move(action.fromIndex, action.toIndex);
  co_await store(std::move(next));
}

QList<FavoriteDevice> readFavoriteDevices(const PersistenceService& persistence) {
  return persistence.getRecords<FavoriteDevice>(prefkeys::devices, &FavoriteDeviceMapper::fromMap);
}

QCoro::Task<> writeFavoriteDevices(PersistenceService& persistence, const QList<FavoriteDevice>& devices) {
  // Uses the same key as readFavoriteDevices and the opposite mapper, so the two must change
  // together.
  return persistence.setRecords<FavoriteDevice>(prefkeys::devices, devices, &FavoriteDeviceMapper::toMap);
}

}  // namespace calvane
