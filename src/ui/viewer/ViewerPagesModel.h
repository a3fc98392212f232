#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "ui/viewer/ImageViewerData.h"

namespace calvane {

// The viewer's pages for QML: one row per entry of its list, whose roles are worked out only when a
// page is built. It holds a copy of the list (which shares its items), so taking a list costs nothing
// per picture; a change of the list reaches the view as the rows that changed, so the pages that stay
// keep their state (the view slides from them).
class ViewerPagesModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  using RoleValue = std::function<QVariant(const GalleryItem& item, const QString& role)>;
  ViewerPagesModel(QStringList roles, RoleValue value, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Takes `items`: the entries before and after the part that differs stay rows as they are.
  void setItems(const ViewerItems& items);
  // The roles of every row may read differently now (the items are the same).
  void rolesChanged();

  int count() const { return static_cast<int>(m_items.size()); }

 Q_SIGNALS:
  void countChanged();

 private:
  QStringList m_roles;
  RoleValue m_value;
  ViewerItems m_items;
};

}  // namespace calvane
