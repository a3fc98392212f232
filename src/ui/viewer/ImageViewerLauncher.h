#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace calvane {

// Opens the viewer from QML (the "Viewer" singleton): the gallery page with its visible items, the
// capture page with its own captures. Items are GalleryItemMapper maps. One per engine; it opens the
// viewer on the container of its engine's scope.
class ImageViewerLauncher : public QObject {
  Q_OBJECT
  // A viewer is on screen: the home page keeps its floating button and its notices off it.
  Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)

 public:
  explicit ImageViewerLauncher(QJSEngine* engine = nullptr, QObject* parent = nullptr);
  // Items that do not read as gallery items are left out; nothing opens when none is left.
  Q_INVOKABLE void open(const QVariantList& items, int initialIndex = 0, const QString& heroTag = QString()) const;
  // The viewer's view tells when it shows and when it goes (or is destroyed).
  Q_INVOKABLE void setShown(QObject* viewer, bool shown);
  bool showing() const { return !m_shown.isEmpty(); }

 Q_SIGNALS:
  void showingChanged();

 private:
  QPointer<QJSEngine> m_engine;
  QList<QObject*> m_shown;
};

// "Viewer" in QML: one per engine. A wrapper, since Qt 6.4 makes a default-constructible singleton with
// its constructor and never calls the type's own create().
struct ImageViewerLauncherSingleton {
  Q_GADGET
  QML_FOREIGN(calvane::ImageViewerLauncher)
  QML_NAMED_ELEMENT(Viewer)
  QML_SINGLETON

 public:
  static ImageViewerLauncher* create(QQmlEngine* engine, QJSEngine* js);
};

}  // namespace calvane
