/*
 * Presents a list of gallery items to Qt views and computes role values through the callback given
 * at construction. Each change to the list sits between the matching begin and end calls, which
 * views need to keep their indexes right. setItems() first removes rows, then walks the new order,
 * so the walk meets only rows that stay; countChanged follows once the rows are settled.
 */
#include "ui/controls/GalleryItemsModel.h"

#include <QSet>

namespace calvane {

GalleryItemsModel::GalleryItemsModel(QStringList roles, RoleValue value, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_value(std::move(value)) {}

int GalleryItemsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant GalleryItemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_items.size()) return {};
  // Undoes the numbering of roleNames(): Qt::UserRole + 1 is field 0, the first name in the role
  // list.
  const int field = role - Qt::UserRole - 1;
  if (field < 0 || field >= m_roles.size()) return {};
  return m_value(m_items.at(index.row()), m_roles.at(field));
}

QHash<int, QByteArray> GalleryItemsModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < m_roles.size(); ++i) names.insert(Qt::UserRole + 1 + i, m_roles.at(i).toUtf8());
  return names;
}

QVariantMap GalleryItemsModel::get(int row) const {
  QVariantMap values;
  if (row < 0 || row >= m_items.size()) return values;
  for (const QString& role : m_roles) values.insert(role, m_value(m_items.at(row), role));
  return values;
}

int GalleryItemsModel::indexOfKey(const QString& id) const {
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items.at(i).id == id) return i;
  return -1;
}

void GalleryItemsModel::prepend(const QList<GalleryItem>& items) {
  if (items.isEmpty()) return;
  // The last row is inclusive: three new items take rows 0 to 2.
  beginInsertRows({}, 0, static_cast<int>(items.size()) - 1);
  // In place: a list that grows at its front keeps room there, so this costs the new items only.
  for (auto it = items.crbegin(); it != items.crend(); ++it) m_items.prepend(*it);
  endInsertRows();
  Q_EMIT countChanged();
}

void GalleryItemsModel::rolesChanged() {
  if (!m_items.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1));
}

void GalleryItemsModel::setItems(const QList<GalleryItem>& next) {
  // Lists that share their storage are equal, so this skips the whole comparison.
  if (m_items.isSharedWith(next)) return;
  const int before = count();
  // With either side empty there is no row to preserve, so one reset replaces a signal per row.
  if (m_items.isEmpty() || next.isEmpty()) {
    beginResetModel();
    m_items = next;
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
    return;
  }
  QSet<QString> wanted;
  wanted.reserve(next.size());
  for (const auto& item : next) wanted.insert(item.id);

  // 1. Rows whose item is gone, from the end so indexes stay valid.
  for (int i = count() - 1; i >= 0; --i) {
    if (!wanted.contains(m_items.at(i).id)) {
      beginRemoveRows({}, i, i);
      m_items.removeAt(i);
      endRemoveRows();
    }
  }
  // 2. Walk the new order: the row at i is right, is further down (move it up), or is new.
  for (int i = 0; i < next.size(); ++i) {
    // For example, A B C becoming C A D has lost B by now and stands at A C. C moves from 1 to 0,
    // A already fits at 1, and D is inserted at 2.
    const GalleryItem& item = next.at(i);
    if (i < m_items.size() && m_items.at(i).id == item.id) {
      if (!(m_items.at(i) == item)) {
        m_items[i] = item;
        Q_EMIT dataChanged(index(i), index(i));
      }
      continue;
    }
    int found = -1;
    // Rows before i are already settled, so the search starts behind i.
    for (int j = i + 1; j < m_items.size(); ++j) {
      if (m_items.at(j).id == item.id) {
        found = j;
        break;
      }
    }
    if (found >= 0) {
      beginMoveRows({}, found, found, {}, i);
      m_items.move(found, i);
      endMoveRows();
      // A moved row may have changed its contents as well, which the move alone does not tell
      // views.
      if (!(m_items.at(i) == item)) {
        m_items[i] = item;
        Q_EMIT dataChanged(index(i), index(i));
      }
    } else {
      beginInsertRows({}, i, i);
      m_items.insert(i, item);
      endInsertRows();
    }
  }
  if (count() != before) Q_EMIT countChanged();
}

}  // namespace calvane
