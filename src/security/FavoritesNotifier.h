#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

#include "common/SerialQueue.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

class PersistenceService;

// The four changes of the favourites list. Entries are matched by exact fingerprint.
//
// Each has a constructor although a plain aggregate would do: callers write
// `co_await dispatch(Action{...})` (docs/DEVELOPING.md, "Compiler pitfalls").
struct AddOrReplaceFavoriteAction {
  explicit AddOrReplaceFavoriteAction(FavoriteDevice device) : device(std::move(device)) {}
  FavoriteDevice device;  // replaces the entry with its fingerprint in place, or is appended
  bool operator==(const AddOrReplaceFavoriteAction&) const = default;
};
struct UpdateFavoriteEndpointAction {
  UpdateFavoriteEndpointAction(QString fingerprint, QString alias, QString ip, int port)
      : fingerprint(std::move(fingerprint)), alias(std::move(alias)), ip(std::move(ip)), port(port) {}
  QString fingerprint;
  QString alias;
  QString ip;
  int port = 0;
  bool operator==(const UpdateFavoriteEndpointAction&) const = default;
};
struct RemoveFavoriteAction {
  explicit RemoveFavoriteAction(QString fingerprint) : fingerprint(std::move(fingerprint)) {}
  QString fingerprint;  // every entry with it goes
  bool operator==(const RemoveFavoriteAction&) const = default;
};
struct ReorderFavoritesAction {
  ReorderFavoritesAction(int fromIndex, int toIndex) : fromIndex(fromIndex), toIndex(toIndex) {}
  int fromIndex = 0;
  int toIndex = 0;  // the entry's final position
  bool operator==(const ReorderFavoritesAction&) const = default;
};

// The paired and saved peers in the user's order, persisted as "devices". Every action computes the new
// list from the one its predecessor published, writes it, and only then publishes it; actions take
// effect one at a time in dispatch order, so two changes arriving together both survive. A failed write
// (or a reorder outside the list) fails the action and leaves the state as it was.
class FavoritesNotifier : public state::Notifier<QList<FavoriteDevice>> {
 public:
  // Reads persistenceProvider; the first state is the stored list.
  explicit FavoritesNotifier(state::Container& container);
  explicit FavoritesNotifier(std::shared_ptr<PersistenceService> persistence);

  QCoro::Task<> dispatch(AddOrReplaceFavoriteAction action);
  // Nothing is written when no entry has the fingerprint or alias, ip and port are all unchanged.
  QCoro::Task<> dispatch(UpdateFavoriteEndpointAction action);
  QCoro::Task<> dispatch(RemoveFavoriteAction action);
  // Throws std::out_of_range for an index outside the list.
  QCoro::Task<> dispatch(ReorderFavoritesAction action);

  // The first entry with this fingerprint, if any.
  std::optional<FavoriteDevice> findByFingerprint(const QString& fingerprint) const;

 private:
  QCoro::Task<> apply(const AddOrReplaceFavoriteAction& action);
  QCoro::Task<> apply(const UpdateFavoriteEndpointAction& action);
  QCoro::Task<> apply(const RemoveFavoriteAction& action);
  QCoro::Task<> apply(const ReorderFavoritesAction& action);
  QCoro::Task<> store(QList<FavoriteDevice> next);

  std::shared_ptr<PersistenceService> m_persistence;
  SerialQueue m_queue;
};

inline const state::Provider<FavoritesNotifier> favoritesProvider{
    "favoritesProvider", [](state::Container& c) { return std::make_shared<FavoritesNotifier>(c); }};

// The favourites as the store keeps them under "devices", one JSON text per device.
QList<FavoriteDevice> readFavoriteDevices(const PersistenceService& persistence);
QCoro::Task<> writeFavoriteDevices(PersistenceService& persistence, const QList<FavoriteDevice>& devices);

}  // namespace calvane
