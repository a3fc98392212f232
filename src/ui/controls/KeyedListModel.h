#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace calvane {

// A list model for QML over rows keyed by one field. setRows() takes the whole new list (as a state
// publishes it) and applies the difference item by item: removals, moves, insertions and changes of
// single rows, so delegates of unchanged rows keep their state and views animate only what changed.
class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // `roles` are the row fields views bind to; `keyRole` must be one of them and unique per row.
  KeyedListModel(QStringList roles, QString keyRole, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(const QList<QVariantMap>& rows);
  const QList<QVariantMap>& rows() const { return m_rows; }
  int count() const { return static_cast<int>(m_rows.size()); }
  Q_INVOKABLE QVariantMap get(int row) const;
  Q_INVOKABLE int indexOfKey(const QVariant& key) const;

 Q_SIGNALS:
  void countChanged();

 private:
  QVariant keyOf(const QVariantMap& row) const { return row.value(m_keyRole); }

  QStringList m_roles;
  QString m_keyRole;
  QList<QVariantMap> m_rows;
};

}  // namespace calvane
