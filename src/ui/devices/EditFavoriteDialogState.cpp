/*
 * Holds the working copy behind the favourite edit dialog and turns favourites into variant maps
 * and back for QML. Loading a favourite spreads it over separate fields, the setters change only
 * those fields, and saving builds a new favourite from the original plus the fields. The coroutine
 * at the end passes the map to the dialog as a property and parses the map it returns.
 */
#include "ui/devices/EditFavoriteDialogState.h"

#include <QJsonObject>
#include <QUrl>

#include <exception>

#include "common/Platform.h"
#include "ui/shell/Navigator.h"

namespace calvane {

EditFavoriteDialogState::EditFavoriteDialogState(QObject* parent) : QObject(parent) {}

void EditFavoriteDialogState::setFavorite(const FavoriteDevice& favorite) {
  m_favorite = favorite;
  // With alias "Phone" and no edited alias the name is "Phone" and not custom; with edited alias
  // "Mine" it is "Mine" and custom. All fields are set before the first signal, so handlers never
  // see a mix of two favourites.
  m_name = favorite.editedAlias.value_or(favorite.alias);
  m_useCustomName = favorite.editedAlias.has_value();
  m_allowCapture = favorite.allowCapture;
  m_hideDevice = favorite.hideDevice;
  m_editing = false;
  Q_EMIT favoriteChanged();
  Q_EMIT nameChanged();
  Q_EMIT editingChanged();
  Q_EMIT allowCaptureChanged();
  Q_EMIT hideDeviceChanged();
}

QVariantMap EditFavoriteDialogState::favoriteMap() const { return favoriteToVariant(m_favorite); }

void EditFavoriteDialogState::setFavoriteMap(const QVariantMap& map) {
  // A map that does not parse leaves the current favourite and the edits untouched.
  if (const auto favorite = favoriteFromVariant(map)) setFavorite(*favorite);
}

void EditFavoriteDialogState::setEditing(bool editing) {
  if (m_editing == editing) return;
  m_editing = editing;
  Q_EMIT editingChanged();
}

void EditFavoriteDialogState::setAllowCapture(bool allow) {
  if (m_allowCapture == allow) return;
  m_allowCapture = allow;
  Q_EMIT allowCaptureChanged();
}

void EditFavoriteDialogState::setHideDevice(bool hide) {
  if (m_hideDevice == hide) return;
  m_hideDevice = hide;
  Q_EMIT hideDeviceChanged();
}

bool EditFavoriteDialogState::captureEditable() const { return isDesktop(); }

QString EditFavoriteDialogState::commitName(const QString& fieldText) {
  // Trimming only decides whether the text is blank; the text itself is stored untrimmed.
  m_useCustomName = !fieldText.trimmed().isEmpty();
  m_name = m_useCustomName ? fieldText : m_favorite.alias;
  Q_EMIT nameChanged();
  setEditing(false);
  return m_name;
}

FavoriteDevice EditFavoriteDialogState::save(const QString& fieldText) const {
  bool useCustomName = m_useCustomName;
  QString name = m_name;
  // OK can be pressed while the name field is still open, before commitName() ran, so its text is
  // judged by the same rule here. Outside editing, fieldText is ignored.
  if (m_editing) {
    useCustomName = !fieldText.trimmed().isEmpty();
    name = useCustomName ? fieldText : m_favorite.alias;
  }
  // A custom name equal to the peer's own alias is still the user's name for it.
  return m_favorite.withEditedAlias(useCustomName ? std::optional<QString>(name) : std::nullopt)
      .withAllowCapture(m_allowCapture)
      .withHideDevice(m_hideDevice);
}

QVariantMap EditFavoriteDialogState::saveToMap(const QString& fieldText) const {
  return favoriteToVariant(save(fieldText));
}

QVariantMap favoriteToVariant(const FavoriteDevice& favorite) {
  return FavoriteDeviceMapper::toMap(favorite).toVariantMap();
}

std::optional<FavoriteDevice> favoriteFromVariant(const QVariant& value) {
  if (!value.canConvert<QVariantMap>()) return std::nullopt;
  // The mapper may throw on a map of another form; callers get nullopt instead, the same answer as
  // for a cancelled dialog.
  try {
    return FavoriteDeviceMapper::fromMap(QJsonObject::fromVariantMap(value.toMap()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QCoro::Task<std::optional<FavoriteDevice>> showEditFavoriteDialog(Navigator& navigator, FavoriteDevice favorite) {
  QVariantMap properties;
  properties.insert(QStringLiteral("favorite"), favoriteToVariant(favorite));
  const auto result = co_await navigator.push(RouteKind::dialog,
                                              QUrl(QStringLiteral("qrc:/qt/qml/Calvane/EditFavoriteDialog.qml")),
                                              properties);
  if (!result) co_return std::nullopt;
  co_return favoriteFromVariant(*result);
}

}  // namespace calvane
