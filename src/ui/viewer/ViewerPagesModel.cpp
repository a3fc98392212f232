#include "ui/viewer/ViewerPagesModel.h"

#include <algorithm>

namespace calvane {

ViewerPagesModel::ViewerPagesModel(QStringList roles, RoleValue value, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_value(std::move(value)) {}

int ViewerPagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ViewerPagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const int field = role - Qt::UserRole - 1;
  if (field < 0 || field >= m_roles.size()) return {};
  return m_value(m_items.at(index.row()), m_roles.at(field));
}

QHash<int, QByteArray> ViewerPagesModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < m_roles.size(); ++i) names.insert(Qt::UserRole + 1 + i, m_roles.at(i).toUtf8());
  return names;
}

void ViewerPagesModel::rolesChanged() {
  if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1));
}

void ViewerPagesModel::setItems(const ViewerItems& next) {
  const int before = count();
  const int after = static_cast<int>(next.size());
  if (before == 0 || after == 0) {
    beginResetModel();
    m_items = next;
    endResetModel();
    if (after != before) Q_EMIT countChanged();
    return;
  }
  // The viewer changes its list one entry at a time (a picture leaves, comes back or is edited): the
  // entries that are one stored item in both lists, from the front and from the back, stay rows.
  int head = 0;
  while (head < std::min(before, after) && m_items.sameEntry(head, next, head)) ++head;
  int tail = 0;
  while (tail < std::min(before, after) - head && m_items.sameEntry(before - 1 - tail, next, after - 1 - tail))
    ++tail;
  const int oldMiddle = before - head - tail;
  const int newMiddle = after - head - tail;
  if (oldMiddle == newMiddle) {
    m_items = next;
    if (oldMiddle > 0) Q_EMIT dataChanged(index(head), index(head + oldMiddle - 1));
    return;
  }
  if (oldMiddle > 0) {
    beginRemoveRows({}, head, head + oldMiddle - 1);
    // Rows the view still holds read the list as it will be without them.
    ViewerItems shorter = m_items;
    for (int i = 0; i < oldMiddle; ++i) shorter.removeAt(head);
    m_items = shorter;
    endRemoveRows();
  }
  if (newMiddle > 0) {
    beginInsertRows({}, head, head + newMiddle - 1);
    m_items = next;
    endInsertRows();
  } else {
    m_items = next;
  }
  Q_EMIT countChanged();
}

}  // namespace calvane
