/*
 * Turns QML's picture maps into a viewer opened on the engine's container, and tracks which
 * viewers are on screen. Opening does not mark a viewer as shown; that takes a separate setShown
 * call.
 */
#include "ui/viewer/ImageViewerLauncher.h"

#include <QJSEngine>
#include <QJsonObject>

#include <algorithm>
#include <exception>

#include "ui/controls/QmlScope.h"
#include "ui/viewer/ImageViewerController.h"

namespace calvane {

ImageViewerLauncher* ImageViewerLauncherSingleton::create(QQmlEngine*, QJSEngine* js) {
  return new ImageViewerLauncher(js);
}

ImageViewerLauncher::ImageViewerLauncher(QJSEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {}

void ImageViewerLauncher::open(const QVariantList& items, int initialIndex, const QString& heroTag) const {
  auto* container = qmlScopeOf(m_engine).container;
  if (!container) return;
  QList<GalleryItem> list;
  for (const auto& value : items) {
    try {
      list.append(GalleryItemMapper::fromMap(QJsonObject::fromVariantMap(value.toMap())));
    } catch (const std::exception&) {
    }
  }
  if (list.isEmpty()) return;
  // The empty check has to come first, as std::clamp needs an upper bound not below 0. With 3
  // items left, an index of 7 becomes 2.
  openImageViewerDetached(*container, list, std::clamp(initialIndex, 0, static_cast<int>(list.size()) - 1),
                          heroTag.isEmpty() ? std::nullopt : std::optional<QString>(heroTag));
}

void ImageViewerLauncher::setShown(QObject* viewer, bool shown) {
  // Repeated calls with the same state stop here, so a viewer is listed and connected once.
  if (!viewer || m_shown.contains(viewer) == shown) return;
  const bool before = showing();
  if (shown) {
    m_shown.append(viewer);
    // A viewer that is destroyed without saying goodbye leaves too.
    connect(viewer, &QObject::destroyed, this, [this](QObject* gone) {
      if (m_shown.removeAll(gone) > 0 && !showing()) Q_EMIT showingChanged();
    });
  } else {
    m_shown.removeAll(viewer);
    disconnect(viewer, &QObject::destroyed, this, nullptr);
  }
  // A second viewer over the first changes nothing for listeners; the signal marks the first
  // arriving or the last leaving.
  if (before != showing()) Q_EMIT showingChanged();
}

}  // namespace calvane
