/*
 * Works out which senders a gallery has, which filter applies and which pictures it shows, and how
 * many columns the grid gets. Senders are first collected, then ordered, and the remembered filter
 * is resolved against that order. A sender filter is a position, valid only for the list it was
 * resolved with, so the memory recognises the sender by fingerprint instead. The memory is the
 * only state kept between calls, and resolving may correct it.
 */
#include "ui/gallery/GalleryPageModel.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/SharedControls.h"

namespace calvane {

GalleryFilterMemory& galleryFilterMemory() {
  static GalleryFilterMemory memory;
  return memory;
}

// Each sender is described by its first picture outside the trash. The name falls back from the
// favourite's edited alias to its alias, then the picture's own alias, then the label for an
// unknown device, so it is empty only if that label is.
FoundGallerySenders findGallerySenders(const GalleryList& items, const QList<FavoriteDevice>& favorites) {
  FoundGallerySenders result;
  for (const GalleryItem& item : items) {
    if (item.whenDeleted) continue;
    if (!item.fingerprint) {
      result.ownPictures = true;
      continue;
    }
    const bool known = std::any_of(result.found.cbegin(), result.found.cend(),
                                   [&](const GallerySender& s) { return s.fingerprint == item.fingerprint; });
    if (known) continue;
    const auto favorite = std::find_if(favorites.cbegin(), favorites.cend(),
                                       [&](const FavoriteDevice& f) { return f.fingerprint == *item.fingerprint; });
    GallerySender sender{item.fingerprint, {}, std::nullopt};
    if (favorite != favorites.cend()) {
      sender.deviceType = favorite->deviceType;
      if (favorite->editedAlias && !favorite->editedAlias->isEmpty()) sender.name = *favorite->editedAlias;
      else if (!favorite->alias.isEmpty()) sender.name = favorite->alias;
    }
    if (sender.name.isEmpty() && item.alias && !item.alias->isEmpty()) sender.name = *item.alias;
    if (sender.name.isEmpty()) sender.name = deviceTypeLabel(DeviceType::unknown);
    result.found << sender;
  }
  return result;
}

// For a sender in both lists the newer entry wins and its place moves to the front; older entries
// fill in behind.
FoundGallerySenders withNewerSenders(FoundGallerySenders newer, const FoundGallerySenders& older) {
  for (const GallerySender& sender : older.found) {
    const bool known = std::any_of(newer.found.cbegin(), newer.found.cend(),
                                   [&](const GallerySender& s) { return s.fingerprint == sender.fingerprint; });
    if (!known) newer.found << sender;
  }
  newer.ownPictures = newer.ownPictures || older.ownPictures;
  return newer;
}

QList<GallerySender> orderGallerySenders(const FoundGallerySenders& found, const QList<FavoriteDevice>& favorites,
                                         const QString& thisDeviceName, DeviceType thisDeviceType) {
  QList<GallerySender> ordered;
  for (const FavoriteDevice& favorite : favorites) {
    for (const GallerySender& sender : found.found) {
      // The contains check keeps a fingerprint listed twice among the favourites from giving two
      // chips.
      if (sender.fingerprint == favorite.fingerprint && !ordered.contains(sender)) ordered << sender;
    }
  }
  for (const GallerySender& sender : found.found) {
    if (!ordered.contains(sender)) ordered << sender;
  }
  if (found.ownPictures) ordered << GallerySender{std::nullopt, thisDeviceName, thisDeviceType};
  return ordered;
}

QList<GallerySender> gallerySenders(const GalleryList& items, const QList<FavoriteDevice>& favorites,
                                    const QString& thisDeviceName, DeviceType thisDeviceType) {
  return orderGallerySenders(findGallerySenders(items, favorites), favorites, thisDeviceName, thisDeviceType);
}

int resolveGalleryFilterIndex(const QList<GallerySender>& senders, GalleryFilterMemory& memory) {
  int filter = memory.index;
  // Of a remembered position only the sign counts: index 2 with fingerprint B gives 0 once B
  // stands first. An absent fingerprint means this computer. A sender that is gone falls back to
  // All.
  if (filter >= 0) {
    filter = kGalleryFilterAll;
    for (int i = 0; i < senders.size(); ++i) {
      if (senders[i].fingerprint == memory.fingerprint) {
        filter = i;
        break;
      }
    }
  }
  // With one sender, All and that sender show the same pictures, so its position is used while the
  // memory stays on All; when a second sender appears, the view returns to All. The trash filter
  // is left alone.
  if (senders.size() == 1 && filter == kGalleryFilterAll) {
    filter = 0;
    memory = {};
  }
  return filter;
}

GalleryFilterView resolveGalleryFilter(const GalleryList& items, const QList<GallerySender>& senders,
                                       GalleryFilterMemory& memory) {
  const int filter = resolveGalleryFilterIndex(senders, memory);
  GalleryFilterView view;
  if (filter >= 0 && filter < senders.size()) {
    view.filter = filter;
    for (const GalleryItem& item : items) {
      if (!item.whenDeleted && item.fingerprint == senders[filter].fingerprint) view.visible << item;
    }
    return view;
  }
  if (filter == kGalleryFilterTrash) {
    view.filter = kGalleryFilterTrash;
    for (const GalleryItem& item : items) {
      if (item.whenDeleted) view.visible << item;
    }
    // Latest deletion first. Each item here has a deletion time, so the dereference holds, and
    // equal times keep gallery order.
    std::stable_sort(view.visible.begin(), view.visible.end(),
                     [](const GalleryItem& a, const GalleryItem& b) { return *a.whenDeleted > *b.whenDeleted; });
    return view;
  }
  // Reached for All and for a position outside the list; either way the memory is reset.
  memory = {};
  view.filter = kGalleryFilterAll;
  for (const GalleryItem& item : items) {
    if (!item.whenDeleted) view.visible << item;
  }
  return view;
}

// With fewer than two senders, choosing a sender is remembered as All, matching how a single
// sender is resolved.
GalleryFilterMemory rememberGalleryFilter(int filter, const QList<GallerySender>& senders) {
  if (senders.size() < 2) return {filter == kGalleryFilterTrash ? kGalleryFilterTrash : kGalleryFilterAll, std::nullopt};
  GalleryFilterMemory memory{filter, std::nullopt};
  if (filter >= 0 && filter < senders.size()) memory.fingerprint = senders[filter].fingerprint;
  return memory;
}

int gallerySideMargin(bool phoneLayout) { return phoneLayout ? 0 : 10; }

int galleryColumns(double pageWidth, bool phoneLayout, int zoom) {
  const double width = std::max(0.0, pageWidth - 2 * gallerySideMargin(phoneLayout));
  // A page 1000 wide with margins leaves 980: 1121 / 280 gives 4 columns, or 2 zoomed. A phone
  // page 400 wide gives 1, raised to 2, and zoom brings it back to 1.
  int columns = std::max(2, static_cast<int>(std::floor((width + 141) / 280)));
  if (zoom > 0) columns = std::max(1, columns / 2);
  return columns;
}

}  // namespace calvane
