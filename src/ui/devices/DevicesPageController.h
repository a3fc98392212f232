#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "model/FavoriteDevice.h"
#include "state/Container.h"

namespace calvane {

class FavoritesNotifier;
class KeyedListModel;
class Navigator;
class ServerNotifier;
class SettingsNotifier;

// What the devices page's flows ask of the world around them; the defaults use the navigator's
// dialogs. Tests replace them.
struct DevicesPageSeams {
  // TextInputDialog: the trimmed text, or nullopt when cancelled or dismissed.
  std::function<QCoro::Task<std::optional<QString>>(QString title, QString initialText)> askText;
  // ConfirmDialog: true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
  // EditFavoriteDialog: the edited copy, or nullopt.
  std::function<QCoro::Task<std::optional<FavoriteDevice>>(FavoriteDevice favorite)> editFavorite;
};

// The devices tab: this computer as peers see it, with its rename, and the favourites in the user's
// order, which the user reorders, edits and deletes. DevicesPage.qml is its layout. Every change goes
// through the favourites actions, which store the list before they publish it.
class DevicesPageController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* favorites READ favoritesModel CONSTANT)
  Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY favoritesChanged)
  Q_PROPERTY(QString thisDeviceAlias READ thisDeviceAlias NOTIFY thisDeviceChanged)

 public:
  // Declared in QML: the container of the engine's scope and the application's navigator, at
  // componentComplete().
  explicit DevicesPageController(QObject* parent = nullptr);
  DevicesPageController(state::Container& container, Navigator& navigator, QObject* parent = nullptr);
  ~DevicesPageController() override;

  void classBegin() override {}
  void componentComplete() override;
  // The container and navigator to work on; once.
  void attach(state::Container& container, Navigator& navigator);

  DevicesPageSeams& seams() { return m_seams; }
  QObject* favoritesModel() const;
  KeyedListModel& model() const { return *m_model; }
  int favoriteCount() const;
  // The running server's name, "-" while none runs.
  QString thisDeviceAlias() const;

  // QML entry points; each starts its flow and returns at once.
  Q_INVOKABLE void renameThisDevice() { renameThisDeviceFlow(); }
  // A dragged row was dropped: the list shows the new order at once, the store follows. `toIndex` is
  // the row's final position.
  Q_INVOKABLE void reorderFavorites(int fromIndex, int toIndex) { reorderFavoritesFlow(fromIndex, toIndex); }
  Q_INVOKABLE void editFavorite(int row) { editFavoriteFlow(row); }
  Q_INVOKABLE void deleteFavorite(int row) { deleteFavoriteFlow(row); }

  QCoro::Task<> renameThisDeviceFlow();
  QCoro::Task<> reorderFavoritesFlow(int fromIndex, int toIndex);
  QCoro::Task<> editFavoriteFlow(int row);
  QCoro::Task<> deleteFavoriteFlow(int row);

 Q_SIGNALS:
  void favoritesChanged();
  void thisDeviceChanged();

 private:
  void showFavorites(const QList<FavoriteDevice>& favorites);
  std::optional<FavoriteDevice> favoriteAt(int row) const;

  state::Container* m_container = nullptr;
  std::shared_ptr<FavoritesNotifier> m_favorites;
  std::shared_ptr<SettingsNotifier> m_settings;
  std::shared_ptr<ServerNotifier> m_server;
  DevicesPageSeams m_seams;
  std::unique_ptr<KeyedListModel> m_model;
  QList<FavoriteDevice> m_shown;  // the rows in view order (a drop shows before the store publishes)
};

}  // namespace calvane
