#include <gtest/gtest.h>

#include <QTimeZone>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/GalleryList.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

GalleryItem numbered(int n) {
  return GalleryItem{u"id%1"_s.arg(n), u"%1.png"_s.arg(n),
                     QDateTime::fromSecsSinceEpoch(n, QTimeZone::utc())};
}

// Newest first: `count` items numbered from - 1 down to from - count.
QList<GalleryItem> numberedBelow(int from, qsizetype count) {
  QList<GalleryItem> items;
  for (qsizetype i = 1; i <= count; ++i) items << numbered(from - int(i));
  return items;
}

// Every way of reading the list gives the items of the QList it stands for.
void expectReadsAs(const GalleryList& list, const QList<GalleryItem>& expected, const std::string& where) {
  ASSERT_EQ(list.size(), expected.size()) << where;
  for (qsizetype i = 0; i < expected.size(); ++i)
    ASSERT_EQ(list.at(i), expected.at(i)) << where << ", at " << i;
  EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.cbegin(), expected.cend())) << where;
  EXPECT_EQ(list.end() - list.begin(), expected.size()) << where;
  EXPECT_EQ(list.toList(), expected) << where;
  EXPECT_TRUE(list == expected && expected == list) << where;
  EXPECT_TRUE(list == GalleryList(expected)) << where;
}

// Items go first one at a time and in batches of every size around the block's, over starting lists of
// several lengths: each list reads as the QList it stands for, every earlier copy stays as it was, and a
// list made from an earlier copy leaves the later ones alone.
TEST(GalleryList, PuttingItemsFirstKeepsTheOrderAndEveryEarlierCopyWhole) {
  constexpr qsizetype kBlock = GalleryList::kBlockSize;
  // Past a full front block one item at a time, batches, then past a full front block again.
  QList<qsizetype> batches(kBlock + 2, 1);
  batches << 0 << kBlock - 3 << 2 << 1 << 2 * kBlock + 5 << kBlock << 1 << kBlock - 1 << 3;
  batches.append(QList<qsizetype>(kBlock + 2, 1));
  for (const qsizetype start : {0, 3, 300}) {
    const std::string name = "starting with " + std::to_string(start) + " items";
    QList<GalleryItem> expected = numberedBelow(0, start);
    GalleryList list(expected);
    std::vector<std::pair<GalleryList, QList<GalleryItem>>> earlier;
    int next = 0;
    for (qsizetype step = 0; step < batches.size(); ++step) {
      earlier.emplace_back(list, expected);
      QList<GalleryItem> batch;
      for (qsizetype i = 0; i < batches[step]; ++i) batch.prepend(numbered(++next));
      // A lone item goes in both ways, by itself and as a list of one.
      list = batch.size() == 1 && step % 2 ? list.prepended(batch.constFirst()) : list.prepended(batch);
      expected = batch + expected;
      expectReadsAs(list, expected, name + ", step " + std::to_string(step));
      EXPECT_EQ(list.addedInFrontOf(earlier.back().first), batch.size()) << name << ", step " << step;
    }
    EXPECT_EQ(list.addedInFrontOf(earlier.front().first), list.size() - start) << name << ", over every step";
    for (std::size_t i = 0; i < earlier.size(); ++i)
      expectReadsAs(earlier[i].first, earlier[i].second,
                    name + ", the copy before step " + std::to_string(i));

    for (const std::size_t from : {std::size_t(5), earlier.size() - 3}) {
      const GalleryList branch = earlier[from].first.prepended(numbered(-1000));
      expectReadsAs(branch, QList<GalleryItem>{numbered(-1000)} + earlier[from].second, name + ", a branch");
      expectReadsAs(earlier[from].first, earlier[from].second, name + ", the branch's origin");
      expectReadsAs(list, expected, name + ", the last list after a branch");
    }
  }
}

// Anything but items put in front of the same list is not taken for it (a view then rebuilds).
TEST(GalleryList, OnlyItemsPutInFrontCountAsAdded) {
  const GalleryList base(numberedBelow(0, 300));
  const GalleryList grown = base.prepended(numbered(1));
  const GalleryList full = base.prepended(numberedBelow(200, GalleryList::kBlockSize));
  EXPECT_EQ(grown.addedInFrontOf(grown), 0);
  EXPECT_EQ(full.prepended(numbered(500)).addedInFrontOf(full), 1) << "past a full front block";
  const struct {
    const char* name;
    GalleryList list;
    GalleryList older;
  } cases[] = {
      {"shorter", base, grown},
      {"the same items from another list", GalleryList(grown.toList()), base},
      {"another item in the old front block", grown.prepended(numbered(2)), base.prepended(numbered(7))},
      {"another base", grown, GalleryList(numberedBelow(0, 300))},
      {"a changed front item", GalleryList(base).prepended(numbered(2)), grown},
  };
  for (const auto& c : cases) EXPECT_EQ(c.list.addedInFrontOf(c.older), -1) << c.name;
}

TEST(GalleryList, ListsDifferAsTheirItemsDo) {
  const QList<GalleryItem> items = numberedBelow(0, 200);
  const GalleryList grown = GalleryList(numberedBelow(-150, 50)).prepended(numberedBelow(0, 150));
  EXPECT_TRUE(grown == GalleryList(items));
  QList<GalleryItem> changed = items;
  changed[170] = changed[170].withVersion(1);
  EXPECT_FALSE(grown == GalleryList(changed));
  EXPECT_FALSE(grown == changed);
  EXPECT_FALSE(grown == items.first(199));
  EXPECT_TRUE(GalleryList() == QList<GalleryItem>());
  EXPECT_TRUE(grown.contains(items[180]));
  EXPECT_FALSE(grown.contains(changed[170]));
}

}  // namespace
}  // namespace calvane
