/*
 * Runs the page that shows this computer's alias and the list of favourites. Attaching takes the
 * shared notifiers from the container, fills the list model and then follows the notifiers' change
 * signals, so stored changes reach the view through showFavorites(). Each user action is a
 * coroutine that validates its input, asks through a replaceable dialog seam where it needs an
 * answer, and awaits a notifier. The page can be destroyed while a dialog is open, so flows copy
 * what they need before the first suspension and touch the page afterwards only through a guarded
 * pointer.
 */
#include "ui/devices/DevicesPageController.h"

#include <QPointer>
#include <QUrl>
#include <exception>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "i18n/LocaleSettings.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/controls/QmlScope.h"
#include "ui/devices/EditFavoriteDialogState.h"
#include "ui/shell/Navigator.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("DevicesPage");

QString catalogText(const char* key, const QHash<QString, QString>& params = {}) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key), params);
}

QUrl shellView(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/%1").arg(QString::fromUtf8(file))); }

// Free coroutines: the seams' lambdas only forward to them, so nothing they need lives in a lambda
// object that may be gone when they resume.
QCoro::Task<std::optional<QString>> askTextDialog(Navigator* navigator, QString title, QString initialText) {
  QVariantMap properties;
  properties.insert(QStringLiteral("titleText"), title);
  properties.insert(QStringLiteral("initialText"), initialText);
  const auto result = co_await navigator->push(RouteKind::dialog, shellView("TextInputDialog.qml"), properties);
  if (!result) co_return std::nullopt;
  // An accepted blank field arrives here as an empty string, which differs from the nullopt of a
  // dismissed dialog, so callers have to test for both.
  co_return result->toString();
}

QCoro::Task<bool> confirmDialog(Navigator* navigator, QString title, QString message) {
  QVariantMap properties;
  properties.insert(QStringLiteral("titleText"), title);
  properties.insert(QStringLiteral("message"), message);
  // Every confirmation asked here deletes for good: its answer reads "Delete" in the error colour.
  properties.insert(QStringLiteral("destructive"), true);
  const auto result = co_await navigator->push(RouteKind::dialog, shellView("ConfirmDialog.qml"), properties);
  // A dismissed dialog has no result and counts as "no".
  co_return result && result->toBool();
}

// The keys must stay equal to the role names handed to the model in the constructor; "id" is the
// one the model tells rows apart by.
QVariantMap rowOf(const FavoriteDevice& favorite) {
  return {{QStringLiteral("id"), favorite.id},
          {QStringLiteral("fingerprint"), favorite.fingerprint},
          {QStringLiteral("title"), favorite.displayName()},
          {QStringLiteral("iconCodePoint"), static_cast<int>(deviceTypeIcon(favorite.deviceType).unicode())}};
}
}  // namespace

// The model exists before any container is attached, because QML reads it through a CONSTANT
// property and would not be told of a later replacement.
DevicesPageController::DevicesPageController(QObject* parent)
    : QObject(parent),
      m_model(std::make_unique<KeyedListModel>(
          QStringList{QStringLiteral("id"), QStringLiteral("fingerprint"), QStringLiteral("title"),
                      QStringLiteral("iconCodePoint")},
          QStringLiteral("id"))) {}

DevicesPageController::DevicesPageController(state::Container& container, Navigator& navigator, QObject* parent)
    : DevicesPageController(parent) {
  attach(container, navigator);
}

void DevicesPageController::componentComplete() {
  // A controller built with a container is already attached, so the QML lookup is skipped.
  if (m_container) return;
  if (auto* container = containerOf(*this)) {
    attach(*container, Navigator::instance());
  } else {
    Logger(kLogger).warning(QStringLiteral("No application container: the devices page stays empty"));
  }
}

void DevicesPageController::attach(state::Container& container, Navigator& navigator) {
  // A second call is ignored; otherwise the signals below would be connected twice.
  if (m_container) return;
  m_container = &container;
  m_favorites = container.readShared(favoritesProvider);
  m_settings = container.readShared(settingsProvider);
  m_server = container.readShared(serverProvider);
  // The lambdas hold a plain pointer and flows run on copies of them, so the navigator must
  // outlive the controller and any flow still waiting. Seams replaced before this call are
  // overwritten here.
  Navigator* nav = &navigator;
  m_seams.askText = [nav](QString title, QString text) { return askTextDialog(nav, std::move(title), std::move(text)); };
  m_seams.confirm = [nav](QString title, QString message) { return confirmDialog(nav, std::move(title), std::move(message)); };
  m_seams.editFavorite = [nav](FavoriteDevice favorite) {
    return showEditFavoriteDialog(*nav, std::move(favorite));
  };

  // The signal reports only later changes, so the current list is shown by hand first.
  showFavorites(m_favorites->state());
  connect(m_favorites.get(), &state::NotifierBase::changed, this, [this] { showFavorites(m_favorites->state()); });
  connect(m_server.get(), &state::NotifierBase::changed, this, &DevicesPageController::thisDeviceChanged);
  Q_EMIT thisDeviceChanged();
}

// Defined here, where KeyedListModel is a complete type; the header only declares it, which is not
// enough for the unique_ptr to delete it.
DevicesPageController::~DevicesPageController() = default;

QObject* DevicesPageController::favoritesModel() const { return m_model.get(); }
int DevicesPageController::favoriteCount() const { return static_cast<int>(m_shown.size()); }

QString DevicesPageController::thisDeviceAlias() const {
  if (!m_server) return QStringLiteral("-");
  const auto& server = m_server->state();
  return server ? server->alias : QStringLiteral("-");
}

void DevicesPageController::showFavorites(const QList<FavoriteDevice>& favorites) {
  // Compared before m_shown is overwritten. Going from 3 favourites to 2 emits the count signal,
  // while reordering 3 only resets the rows.
  const bool countChanged = favorites.size() != m_shown.size();
  m_shown = favorites;
  QList<QVariantMap> rows;
  rows.reserve(favorites.size());
  for (const auto& favorite : favorites) rows.append(rowOf(favorite));
  m_model->setRows(rows);
  if (countChanged) Q_EMIT favoritesChanged();
}

std::optional<FavoriteDevice> DevicesPageController::favoriteAt(int row) const {
  // Also covers the time before attaching, when m_shown is empty and every row is out of range.
  if (row < 0 || row >= m_shown.size()) return std::nullopt;
  return m_shown.at(row);
}

QCoro::Task<> DevicesPageController::renameThisDeviceFlow() {
  if (!m_settings) co_return;
  // Copies in the coroutine's frame keep the notifier and the dialog functions alive if the page
  // goes while the dialog is open; nothing below uses a member.
  const auto settings = m_settings;
  const auto seams = m_seams;
  // A snapshot, so the answer is compared with the name the dialog was opened with, even if the
  // setting changes meanwhile.
  const SettingsState current = settings->state();
  const auto name = co_await seams.askText(catalogText("deviceName"), current.deviceName);
  if (!name || name->isEmpty() || *name == current.deviceName) co_return;
  // Stored, the new name is applied by the settings follower: the server restarts under it and the
  // peers are looked for again.
  try {
    co_await settings->setDeviceName(*name);
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Rename failed"), QString::fromUtf8(e.what()));
    showErrorSnackBar(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> DevicesPageController::reorderFavoritesFlow(int fromIndex, int toIndex) {
  // With 4 favourites only 0 to 3 pass. An empty list lets nothing through, so m_favorites is set
  // beyond this point.
  if (fromIndex < 0 || fromIndex >= m_shown.size() || toIndex < 0 || toIndex >= m_shown.size()) co_return;
  if (fromIndex == toIndex) co_return;
  QPointer self = this;
  const auto favorites = m_favorites;
  // The drop shows at once; the published list replaces it (the same order, or the stored one when
  // the write failed).
  QList<FavoriteDevice> moved = m_shown;
  // toIndex is the position after removal: moving 0 to 2 turns A, B, C, D into B, C, A, D.
  moved.move(fromIndex, toIndex);
  showFavorites(moved);
  try {
    ReorderFavoritesAction action(fromIndex, toIndex);
    co_await favorites->dispatch(action);
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Reorder failed"), QString::fromUtf8(e.what()));
    // Puts the notifier's order back in place of the early one, if the page still exists.
    if (self) showFavorites(favorites->state());
  }
}

QCoro::Task<> DevicesPageController::editFavoriteFlow(int row) {
  // A copy taken before the dialog opens, because the same row number may belong to another
  // favourite by the time the user answers.
  const auto favorite = favoriteAt(row);
  if (!favorite) co_return;
  const auto favorites = m_favorites;
  const auto seams = m_seams;
  const auto edited = co_await seams.editFavorite(*favorite);
  if (!edited) co_return;
  // Stored even when the page has gone meanwhile: the user pressed OK.
  try {
    AddOrReplaceFavoriteAction action(*edited);
    co_await favorites->dispatch(action);
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Saving the device failed"), QString::fromUtf8(e.what()));
    showErrorSnackBar(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> DevicesPageController::deleteFavoriteFlow(int row) {
  const auto favorite = favoriteAt(row);
  if (!favorite) co_return;
  QPointer self = this;
  const auto favorites = m_favorites;
  const auto seams = m_seams;
  const QString title = catalogText("deleteItemQuestion", {{QStringLiteral("name"), favorite->displayName()}});
  const bool confirmed = co_await seams.confirm(title, catalogText("thisActionCannotBeUndone"));
  // Unlike an edit, a confirmed deletion is dropped when the page has gone.
  if (!confirmed || !self) co_return;
  try {
    // Removes by fingerprint rather than by row, so a list that changed behind the dialog cannot
    // make it hit a neighbour.
    RemoveFavoriteAction action(favorite->fingerprint);
    co_await favorites->dispatch(action);
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Deleting the device failed"), QString::fromUtf8(e.what()));
    showErrorSnackBar(QString::fromUtf8(e.what()));
  }
}

}  // namespace calvane
