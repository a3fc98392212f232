#include "ui/viewer/ImageViewerLauncher.h"

#include <QJsonObject>

#include <algorithm>
#include <exception>

#include "ui/viewer/ImageViewerController.h"

namespace calvane {

void ImageViewerLauncher::open(const QVariantList& items, int initialIndex, const QString& heroTag) const {
  QList<GalleryItem> list;
  for (const auto& value : items) {
    try {
      list.append(GalleryItemMapper::fromMap(QJsonObject::fromVariantMap(value.toMap())));
    } catch (const std::exception&) {
    }
  }
  if (list.isEmpty()) return;
  openImageViewerDetached(list, std::clamp(initialIndex, 0, static_cast<int>(list.size()) - 1),
                          heroTag.isEmpty() ? std::nullopt : std::optional<QString>(heroTag));
}

}  // namespace calvane
