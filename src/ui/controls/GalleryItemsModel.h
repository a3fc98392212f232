#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

#include "model/GalleryItem.h"

namespace calvane {

// A list model for QML over gallery items, keyed by their ids, whose roles are worked out only when a
// view asks for a row: a list of tens of thousands of pictures costs nothing per picture until its cell
// or page is built (a picture's path alone is a file-system look-up). setItems() applies the difference
// to the list before as removals, moves, insertions and changes of single rows, so delegates of unchanged
// rows keep their state; prepend() is the cheap form for items put in front of an unchanged list.
class GalleryItemsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // The value of one role (one of `roles`) for an item.
  using RoleValue = std::function<QVariant(const GalleryItem& item, const QString& role)>;
  GalleryItemsModel(QStringList roles, RoleValue value, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setItems(const QList<GalleryItem>& items);
  // `items` go in front of the rows there are.
  void prepend(const QList<GalleryItem>& items);
  // The roles of every row may read differently now (the items are the same).
  void rolesChanged();

  const QList<GalleryItem>& items() const { return m_items; }
  int count() const { return static_cast<int>(m_items.size()); }
  // Every role of a row, by name (an empty map outside the list).
  Q_INVOKABLE QVariantMap get(int row) const;
  Q_INVOKABLE int indexOfKey(const QString& id) const;

 Q_SIGNALS:
  void countChanged();

 private:
  QStringList m_roles;
  RoleValue m_value;
  QList<GalleryItem> m_items;
};

}  // namespace calvane
