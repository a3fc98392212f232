#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "model/DeviceType.h"
#include "model/FavoriteDevice.h"
#include "model/GalleryItem.h"
#include "model/GalleryList.h"

namespace calvane {

// One entry of the gallery's sender filter.
struct GallerySender {
  std::optional<QString> fingerprint;  // absent for this computer
  QString name;
  std::optional<DeviceType> deviceType;
  bool operator==(const GallerySender&) const = default;
};

// The filter values besides a sender's position.
inline constexpr int kGalleryFilterAll = -1;
inline constexpr int kGalleryFilterTrash = -2;

// The filter last chosen, for the life of the process (not stored): it outlives the page.
struct GalleryFilterMemory {
  int index = kGalleryFilterAll;
  std::optional<QString> fingerprint;
  bool operator==(const GalleryFilterMemory&) const = default;
};
GalleryFilterMemory& galleryFilterMemory();

// The senders of the pictures outside the trash: favourites first in the favourites' order, the others in
// the order their newest picture appears, and this computer last when it has pictures.
QList<GallerySender> gallerySenders(const GalleryList& items, const QList<FavoriteDevice>& favorites,
                                    const QString& thisDeviceName, DeviceType thisDeviceType);

// The senders of some pictures in the order their newest picture appears, before the favourites go
// first; `ownPictures` tells whether pictures of this computer are among them.
struct FoundGallerySenders {
  QList<GallerySender> found;
  bool ownPictures = false;
};
FoundGallerySenders findGallerySenders(const GalleryList& items, const QList<FavoriteDevice>& favorites);
// The senders of `newer` pictures put in front of those `older` found.
FoundGallerySenders withNewerSenders(FoundGallerySenders newer, const FoundGallerySenders& older);
// The filter's order: favourites first, then the others as found, and this computer last.
QList<GallerySender> orderGallerySenders(const FoundGallerySenders& found, const QList<FavoriteDevice>& favorites,
                                         const QString& thisDeviceName, DeviceType thisDeviceType);
// The filter a build shows for these senders, from the memory (corrected as resolveGalleryFilter does).
int resolveGalleryFilterIndex(const QList<GallerySender>& senders, GalleryFilterMemory& memory);

struct GalleryFilterView {
  int filter = kGalleryFilterAll;  // -1, -2 or a sender position
  QList<GalleryItem> visible;      // in the order shown
};

// The filter this build shows and its pictures, from the remembered filter (which it corrects when the
// sender has gone, or when there is only one sender).
GalleryFilterView resolveGalleryFilter(const GalleryList& items, const QList<GallerySender>& senders,
                                       GalleryFilterMemory& memory);

// What choosing a filter leaves in the memory.
GalleryFilterMemory rememberGalleryFilter(int filter, const QList<GallerySender>& senders);

// The grid's side margin: none on a phone-sized layout.
int gallerySideMargin(bool phoneLayout);
// The number of columns for a page `pageWidth` wide.
int galleryColumns(double pageWidth, bool phoneLayout, int zoom);

}  // namespace calvane
