/*
 * Checks the functions behind the gallery page on plain values, with no page or container.
 * gallerySenders turns items and favourites into an ordered sender list, and a filter is an index
 * into that list, or -1 for all and -2 for the trash. rememberGalleryFilter turns a choice into a
 * memory of position and fingerprint, and resolveGalleryFilter turns that memory back into a
 * filter and its visible items, correcting the memory where it no longer fits. The column count is
 * tested on its own as a function of width, device kind and zoom.
 */
#include <QTimeZone>

#include <gtest/gtest.h>

#include "ui/gallery/GalleryPageModel.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());

// Alias and fingerprint are separate here so that a sender without a name can be built.
GalleryItem picture(const QString& id, std::optional<QString> fingerprint, std::optional<QString> alias = std::nullopt,
                    std::optional<QDateTime> whenDeleted = std::nullopt) {
  GalleryItem item;
  item.id = id;
  item.fileName = id + u".png"_s;
  item.timestamp = kNow;
  item.fingerprint = std::move(fingerprint);
  item.alias = std::move(alias);
  item.whenDeleted = std::move(whenDeleted);
  return item;
}

FavoriteDevice favorite(const QString& fingerprint, const QString& alias, std::optional<QString> edited = std::nullopt) {
  FavoriteDevice f;
  f.id = u"id-"_s + fingerprint;
  f.fingerprint = fingerprint;
  f.alias = alias;
  f.editedAlias = std::move(edited);
  f.deviceType = DeviceType::windows;
  return f;
}

QStringList names(const QList<GallerySender>& senders) {
  QStringList out;
  for (const auto& s : senders) out << s.name;
  return out;
}

QStringList ids(const QList<GalleryItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.id;
  return out;
}

// The name and type of this device are passed in, so the results do not depend on the machine
// running the tests.
QList<GallerySender> senders(const QList<GalleryItem>& items, const QList<FavoriteDevice>& favorites = {}) {
  return gallerySenders(items, favorites, u"This Device"_s, DeviceType::linux);
}

TEST(GallerySendersTest, FavouritesFirstInTheirOrderThenOthersAsFoundAndThisDeviceLast) {
  // The favourites come first in their own order, although fb is found before fa, and their names
  // win over the alias in the picture. The stranger keeps the name of its first picture, so
  // "Renamed" is ignored. A sender without an alias becomes "Unknown", and one with nothing
  // outside the trash is left out. This device is last although it was found second.
  const QList<GalleryItem> items{
      picture(u"1"_s, u"stranger"_s, u"Stranger's PC"_s), picture(u"2"_s, std::nullopt),
      picture(u"3"_s, u"fb"_s, u"old name b"_s),          picture(u"4"_s, u"fa"_s),
      picture(u"5"_s, u"gone"_s, std::nullopt),            picture(u"6"_s, u"trashed"_s, u"T"_s, kNow),
      picture(u"7"_s, u"stranger"_s, u"Renamed"_s)};
  const auto list = senders(items, {favorite(u"fa"_s, u"Alpha"_s), favorite(u"fb"_s, u"Beta"_s, u"My Beta"_s)});
  EXPECT_EQ(names(list), (QStringList{u"Alpha"_s, u"My Beta"_s, u"Stranger's PC"_s, u"Unknown"_s, u"This Device"_s}));
  EXPECT_EQ(list[0].deviceType, DeviceType::windows);
  // Only a favourite or this device has a known type; a picture alone does not tell it.
  EXPECT_EQ(list[2].deviceType, std::nullopt);
  EXPECT_EQ(list[4].fingerprint, std::nullopt);
  EXPECT_EQ(list[4].deviceType, DeviceType::linux);
}

TEST(GallerySendersTest, NoThisDeviceEntryWhenItsPicturesAreAllInTheTrash) {
  EXPECT_EQ(names(senders({picture(u"1"_s, std::nullopt, std::nullopt, kNow), picture(u"2"_s, u"p"_s, u"P"_s)})),
            QStringList{u"P"_s});
}

class GalleryFilterTest : public ::testing::Test {
 protected:
  // The older trashed picture stands before the newer one, so the expected trash order cannot come
  // from list order by chance.
  const QList<GalleryItem> items{picture(u"a1"_s, u"a"_s, u"A"_s),
                                 picture(u"b1"_s, u"b"_s, u"B"_s),
                                 picture(u"old-trash"_s, u"a"_s, u"A"_s, kNow.addDays(-5)),
                                 picture(u"own"_s, std::nullopt),
                                 picture(u"new-trash"_s, u"b"_s, u"B"_s, kNow.addDays(-1)),
                                 picture(u"a2"_s, u"a"_s, u"A"_s)};
  GalleryFilterMemory memory;
};

TEST_F(GalleryFilterTest, ResolvesTheRememberedFilter) {
  const auto list = senders(items);  // A, B, This Device
  struct Case {
    const char* name;
    GalleryFilterMemory memory;
    int filter;
    QStringList visible;
    GalleryFilterMemory after;
  };
  // The fingerprint outranks the position: {0, b} resolves to 1, where b now is, and the memory is
  // left as it was. Without a fingerprint, position 2 finds this device. A sender that has gone or
  // an unknown negative number falls back to all and resets the memory to its default.
  const Case cases[] = {
      {"all", {-1, std::nullopt}, -1, {u"a1"_s, u"b1"_s, u"own"_s, u"a2"_s}, {}},
      {"a sender by fingerprint", {0, u"b"_s}, 1, {u"b1"_s}, {0, u"b"_s}},
      {"this computer", {2, std::nullopt}, 2, {u"own"_s}, {2, std::nullopt}},
      {"a sender that has gone", {1, u"gone"_s}, -1, {u"a1"_s, u"b1"_s, u"own"_s, u"a2"_s}, {}},
      {"the trash, latest trashed first", {-2, std::nullopt}, -2, {u"new-trash"_s, u"old-trash"_s}, {-2, std::nullopt}},
      {"nonsense", {-7, std::nullopt}, -1, {u"a1"_s, u"b1"_s, u"own"_s, u"a2"_s}, {}},
  };
  for (const auto& c : cases) {
    // A copy, because resolving may rewrite the memory it is given.
    GalleryFilterMemory m = c.memory;
    const auto view = resolveGalleryFilter(items, list, m);
    EXPECT_EQ(view.filter, c.filter) << c.name;
    EXPECT_EQ(ids(view.visible), c.visible) << c.name;
    EXPECT_EQ(m, c.after) << c.name;
  }
}

TEST_F(GalleryFilterTest, OneSenderIsShownInsteadOfAll) {
  // b has only a trashed picture, so a is the only sender. "All" then resolves to index 0, while
  // the memory keeps its default, so "all" is shown again once there are two senders.
  const QList<GalleryItem> one{picture(u"x"_s, u"a"_s, u"A"_s), picture(u"t"_s, u"b"_s, u"B"_s, kNow)};
  const auto list = senders(one);
  ASSERT_EQ(list.size(), 1);
  GalleryFilterMemory m{-1, std::nullopt};
  const auto view = resolveGalleryFilter(one, list, m);
  EXPECT_EQ(view.filter, 0);
  EXPECT_EQ(ids(view.visible), QStringList{u"x"_s});
  EXPECT_EQ(m, GalleryFilterMemory{});
}

TEST_F(GalleryFilterTest, ChoosingRemembersPositionsOnlyWithTwoOrMoreSenders) {
  const auto three = senders(items);
  EXPECT_EQ(rememberGalleryFilter(1, three), (GalleryFilterMemory{1, u"b"_s}));
  EXPECT_EQ(rememberGalleryFilter(2, three), (GalleryFilterMemory{2, std::nullopt}));
  EXPECT_EQ(rememberGalleryFilter(-2, three), (GalleryFilterMemory{-2, std::nullopt}));
  const auto one = senders({picture(u"x"_s, u"a"_s)});
  // With one sender, its index 0 is stored as -1, so the choice does not stick to that sender when
  // others appear. The trash is remembered however many senders there are.
  EXPECT_EQ(rememberGalleryFilter(0, one), (GalleryFilterMemory{-1, std::nullopt}));
  EXPECT_EQ(rememberGalleryFilter(-2, one), (GalleryFilterMemory{-2, std::nullopt}));
}

TEST(GalleryColumnsTest, FollowsTheWidthAndTheZoom) {
  struct Case {
    double width;
    bool phone;
    int zoom;
    int columns;
  };
  // At the same width, zoom 1 gives fewer columns than zoom 0: 1000 goes from 4 to 2, and 800 from
  // 3 to 1. Narrow and even negative widths still give 2 columns at zoom 0, and a width of 100
  // gives 1 at zoom 1, so the count never reaches zero here.
  const Case cases[] = {{600, false, 0, 2},  {600, false, 1, 1}, {800, false, 0, 3},  {800, false, 1, 1},
                        {1000, false, 0, 4}, {1000, false, 1, 2}, {100, false, 0, 2}, {-5, false, 0, 2},
                        {100, false, 1, 1},  {1259, true, 0, 5},  {1258, false, 0, 4}, {2000, false, 0, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(galleryColumns(c.width, c.phone, c.zoom), c.columns) << c.width << " zoom " << c.zoom;
  }
}

}  // namespace
}  // namespace calvane
