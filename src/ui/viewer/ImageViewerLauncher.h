#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace calvane {

// Opens the viewer from QML (the "Viewer" singleton): the gallery page with its visible items, the
// capture page with its own captures. Items are GalleryItemMapper maps.
class ImageViewerLauncher : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Items that do not read as gallery items are left out; nothing opens when none is left.
  Q_INVOKABLE void open(const QVariantList& items, int initialIndex = 0, const QString& heroTag = QString()) const;
};

}  // namespace calvane
