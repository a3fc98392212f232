#include "ui/gallery/GalleryPageModel.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/SharedControls.h"

namespace calvane {

GalleryFilterMemory& galleryFilterMemory() {
  static GalleryFilterMemory memory;
  return memory;
}

QList<GallerySender> gallerySenders(const GalleryList& items, const QList<FavoriteDevice>& favorites,
                                    const QString& thisDeviceName, DeviceType thisDeviceType) {
  QList<GallerySender> found;
  bool ownPictures = false;
  for (const GalleryItem& item : items) {
    if (item.whenDeleted) continue;
    if (!item.fingerprint) {
      ownPictures = true;
      continue;
    }
    const bool known = std::any_of(found.cbegin(), found.cend(),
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
    found << sender;
  }
  QList<GallerySender> ordered;
  for (const FavoriteDevice& favorite : favorites) {
    for (const GallerySender& sender : found) {
      if (sender.fingerprint == favorite.fingerprint && !ordered.contains(sender)) ordered << sender;
    }
  }
  for (const GallerySender& sender : found) {
    if (!ordered.contains(sender)) ordered << sender;
  }
  if (ownPictures) ordered << GallerySender{std::nullopt, thisDeviceName, thisDeviceType};
  return ordered;
}

GalleryFilterView resolveGalleryFilter(const GalleryList& items, const QList<GallerySender>& senders,
                                       GalleryFilterMemory& memory) {
  int filter = memory.index;
  if (filter >= 0) {
    filter = kGalleryFilterAll;
    for (int i = 0; i < senders.size(); ++i) {
      if (senders[i].fingerprint == memory.fingerprint) {
        filter = i;
        break;
      }
    }
  }
  if (senders.size() == 1 && filter == kGalleryFilterAll) {
    filter = 0;
    memory = {};
  }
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
    std::stable_sort(view.visible.begin(), view.visible.end(),
                     [](const GalleryItem& a, const GalleryItem& b) { return *a.whenDeleted > *b.whenDeleted; });
    return view;
  }
  memory = {};
  view.filter = kGalleryFilterAll;
  for (const GalleryItem& item : items) {
    if (!item.whenDeleted) view.visible << item;
  }
  return view;
}

GalleryFilterMemory rememberGalleryFilter(int filter, const QList<GallerySender>& senders) {
  if (senders.size() < 2) return {filter == kGalleryFilterTrash ? kGalleryFilterTrash : kGalleryFilterAll, std::nullopt};
  GalleryFilterMemory memory{filter, std::nullopt};
  if (filter >= 0 && filter < senders.size()) memory.fingerprint = senders[filter].fingerprint;
  return memory;
}

int gallerySideMargin(bool phoneLayout) { return phoneLayout ? 0 : 10; }

int galleryColumns(double pageWidth, bool phoneLayout, int zoom) {
  const double width = std::max(0.0, pageWidth - 2 * gallerySideMargin(phoneLayout));
  int columns = std::max(2, static_cast<int>(std::floor((width + 141) / 280)));
  if (zoom > 0) columns = std::max(1, columns / 2);
  return columns;
}

}  // namespace calvane
