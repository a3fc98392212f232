/*
 * Moves a keyed list model from one set of rows to another and checks that it reports the
 * difference as single inserts, removes, moves and changes, with no reset. The helpers build rows
 * as maps of an id and a value and read the ids back in order. Each case gets a fresh model,
 * filled once before the signals are counted and once after. A second test looks rows up by role,
 * key and position.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/controls/KeyedListModel.h"

namespace calvane {
namespace {

QList<QVariantMap> rows(std::initializer_list<std::pair<const char*, int>> items) {
  QList<QVariantMap> list;
  for (const auto& [id, value] : items)
    list.append({{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("value"), value}});
  return list;
}

QStringList keys(const KeyedListModel& model) {
  QStringList out;
  for (const auto& row : model.rows()) out << row.value(QStringLiteral("id")).toString();
  return out;
}

TEST(KeyedListModelTest, AppliesEachChangeItemByItem) {
  struct Case {
    const char* name;
    QList<QVariantMap> before, after;
    int inserts, removes, moves, changes;
  };
  // The counts are signals. "mixed" goes from a, b, c to d, c, a: b is removed, d is inserted, c
  // moves ahead of a, and c's value changes from 3 to 9, so one of each. "clear" expects one
  // removal for each of its two rows, not one for the range.
  const Case cases[] = {
      {"append", rows({{"a", 1}}), rows({{"a", 1}, {"b", 2}}), 1, 0, 0, 0},
      {"remove middle", rows({{"a", 1}, {"b", 2}, {"c", 3}}), rows({{"a", 1}, {"c", 3}}), 0, 1, 0, 0},
      {"one changed", rows({{"a", 1}, {"b", 2}}), rows({{"a", 1}, {"b", 5}}), 0, 0, 0, 1},
      {"move to front", rows({{"a", 1}, {"b", 2}, {"c", 3}}), rows({{"c", 3}, {"a", 1}, {"b", 2}}), 0, 0, 1, 0},
      {"unchanged", rows({{"a", 1}, {"b", 2}}), rows({{"a", 1}, {"b", 2}}), 0, 0, 0, 0},
      {"mixed", rows({{"a", 1}, {"b", 2}, {"c", 3}}), rows({{"d", 4}, {"c", 9}, {"a", 1}}), 1, 1, 1, 1},
      {"clear", rows({{"a", 1}, {"b", 2}}), {}, 0, 2, 0, 0},
  };
  for (const auto& c : cases) {
    KeyedListModel model({QStringLiteral("id"), QStringLiteral("value")}, QStringLiteral("id"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(c.before);
    // The spies are attached after the first setRows(), so the inserts that fill the model do not
    // count towards the case.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRows(c.after);
    EXPECT_EQ(model.rows(), c.after) << c.name;
    EXPECT_EQ(inserted.count(), c.inserts) << c.name;
    EXPECT_EQ(removed.count(), c.removes) << c.name;
    EXPECT_EQ(moved.count(), c.moves) << c.name;
    EXPECT_EQ(changed.count(), c.changes) << c.name;
    EXPECT_EQ(reset.count(), 0) << c.name;
  }
}

TEST(KeyedListModelTest, RolesReadFieldsAndKeysFindRows) {
  KeyedListModel model({QStringLiteral("id"), QStringLiteral("value")}, QStringLiteral("id"));
  model.setRows(rows({{"a", 1}, {"b", 2}}));
  const auto names = model.roleNames();
  // Looks the role number up by its name, the reverse of the usual direction, so the test depends
  // on no fixed role value.
  const int valueRole = names.key("value");
  EXPECT_EQ(model.data(model.index(1), valueRole).toInt(), 2);
  EXPECT_EQ(model.indexOfKey(QStringLiteral("b")), 1);
  EXPECT_EQ(model.indexOfKey(QStringLiteral("z")), -1);
  EXPECT_EQ(keys(model), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // Row 5 lies past the two rows: the answer is an empty map.
  EXPECT_EQ(model.get(5), QVariantMap());
}

}  // namespace
}  // namespace calvane
