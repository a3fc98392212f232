/*
 * Keeps rows as maps from role name to value and turns a new list into row removals, moves,
 * insertions and updates. Rows are matched by what keyOf() returns, so a row whose other values
 * changed is updated in place and keeps its delegate. Passing an equal list with distinct keys
 * emits nothing.
 */
#include "ui/controls/KeyedListModel.h"

#include <QSet>

namespace calvane {

KeyedListModel::KeyedListModel(QStringList roles, QString keyRole, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_keyRole(std::move(keyRole)) {}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const int field = role - Qt::UserRole - 1;
  if (field < 0 || field >= m_roles.size()) return {};
  // A row whose map lacks this role gives an invalid QVariant.
  return m_rows.at(index.row()).value(m_roles.at(field));
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < m_roles.size(); ++i) names.insert(Qt::UserRole + 1 + i, m_roles.at(i).toUtf8());
  return names;
}

QVariantMap KeyedListModel::get(int row) const {
  return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QVariantMap();
}

int KeyedListModel::indexOfKey(const QVariant& key) const {
  for (int i = 0; i < m_rows.size(); ++i)
    if (keyOf(m_rows.at(i)) == key) return i;
  return -1;
}

void KeyedListModel::setRows(const QList<QVariantMap>& next) {
  const int before = count();
  // The set makes each lookup in the removal pass cheap; keys go into it as strings.
  QSet<QString> wanted;
  for (const auto& row : next) wanted.insert(keyOf(row).toString());

  // 1. Rows whose key is gone, from the end so indexes stay valid.
  for (int i = count() - 1; i >= 0; --i) {
    if (!wanted.contains(keyOf(m_rows.at(i)).toString())) {
      beginRemoveRows({}, i, i);
      m_rows.removeAt(i);
      endRemoveRows();
    }
  }
  // 2. Walk the new order: the row at i is right, is further down (move it up), or is new.
  for (int i = 0; i < next.size(); ++i) {
    const QVariantMap& row = next.at(i);
    const QVariant key = keyOf(row);
    // A matching key with different values is an update, not a removal and an insertion.
    if (i < m_rows.size() && keyOf(m_rows.at(i)) == key) {
      if (m_rows.at(i) != row) {
        m_rows[i] = row;
        Q_EMIT dataChanged(index(i), index(i));
      }
      continue;
    }
    int found = -1;
    for (int j = i + 1; j < m_rows.size(); ++j) {
      if (keyOf(m_rows.at(j)) == key) {
        found = j;
        break;
      }
    }
    if (found >= 0) {
      // The source row always lies below its target here, so i is the row's final position: moving
      // 3 to 1 shifts the old rows 1 and 2 down by one.
      beginMoveRows({}, found, found, {}, i);
      m_rows.move(found, i);
      endMoveRows();
      if (m_rows.at(i) != row) {
        m_rows[i] = row;
        Q_EMIT dataChanged(index(i), index(i));
      }
    } else {
      beginInsertRows({}, i, i);
      m_rows.insert(i, row);
      endInsertRows();
    }
  }
  // Compared with the count at the start, so a pure reorder, or one row swapped for another, stays
  // silent.
  if (count() != before) Q_EMIT countChanged();
}

}  // namespace calvane
