#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "model/FavoriteDevice.h"

namespace calvane {

class Navigator;

// The edit dialog of one favourite: its name (the user's own or the peer's alias), the capture
// permission and whether it is hidden from the capture list. Nothing changes until save(); Cancel
// drops every edit. EditFavoriteDialog.qml is its layout.
class EditFavoriteDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The favourite being edited, as FavoriteDeviceMapper writes it; set once by the dialog.
  Q_PROPERTY(QVariantMap favorite READ favoriteMap WRITE setFavoriteMap NOTIFY favoriteChanged)
  Q_PROPERTY(QString alias READ alias NOTIFY favoriteChanged)
  Q_PROPERTY(QString name READ name NOTIFY nameChanged)
  Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
  Q_PROPERTY(bool useCustomName READ useCustomName NOTIFY nameChanged)
  Q_PROPERTY(bool allowCapture READ allowCapture WRITE setAllowCapture NOTIFY allowCaptureChanged)
  Q_PROPERTY(bool hideDevice READ hideDevice WRITE setHideDevice NOTIFY hideDeviceChanged)
  // The capture permission can be changed only where this computer can be captured.
  Q_PROPERTY(bool captureEditable READ captureEditable CONSTANT)

 public:
  explicit EditFavoriteDialogState(QObject* parent = nullptr);

  void setFavorite(const FavoriteDevice& favorite);
  const FavoriteDevice& favorite() const { return m_favorite; }
  QVariantMap favoriteMap() const;
  void setFavoriteMap(const QVariantMap& map);

  QString alias() const { return m_favorite.alias; }
  QString name() const { return m_name; }
  bool editing() const { return m_editing; }
  void setEditing(bool editing);
  bool useCustomName() const { return m_useCustomName; }
  bool allowCapture() const { return m_allowCapture; }
  void setAllowCapture(bool allow);
  bool hideDevice() const { return m_hideDevice; }
  void setHideDevice(bool hide);
  bool captureEditable() const;

  // Enter in the name field or its confirm button: a blank text goes back to the peer's alias, which
  // the returned text (for the field) then holds; any other text is kept exactly as typed.
  Q_INVOKABLE QString commitName(const QString& fieldText);
  // OK: the favourite with the dialog's values; `fieldText` is the name field's text while editing.
  FavoriteDevice save(const QString& fieldText) const;
  Q_INVOKABLE QVariantMap saveToMap(const QString& fieldText) const;

 Q_SIGNALS:
  void favoriteChanged();
  void nameChanged();
  void editingChanged();
  void allowCaptureChanged();
  void hideDeviceChanged();

 private:
  FavoriteDevice m_favorite;
  QString m_name;
  bool m_editing = false;
  bool m_useCustomName = false;
  bool m_allowCapture = true;
  bool m_hideDevice = false;
};

// FavoriteDeviceMapper's map as QML handles it, and back (nullopt for a map of another form).
QVariantMap favoriteToVariant(const FavoriteDevice& favorite);
std::optional<FavoriteDevice> favoriteFromVariant(const QVariant& value);

// Shows the dialog for `favorite` and gives back the edited copy, or nullopt when it was cancelled or
// dismissed. The pairing request page uses it to edit a candidate before accepting it.
QCoro::Task<std::optional<FavoriteDevice>> showEditFavoriteDialog(Navigator& navigator, FavoriteDevice favorite);

}  // namespace calvane
