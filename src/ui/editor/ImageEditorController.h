#pragma once

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "gallery/ImageEdit.h"

namespace calvane {

// The crop editor's state: the turns and flips of the picture and the crop box over it, in pixels of
// the turned and flipped picture. ImageEditor.qml draws it and forwards the drags; confirming hands
// back result(), the operations that gallery/ImageEdit applies to the file's pixels.
class ImageEditorController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QSize imageSize READ imageSize WRITE setImageSize NOTIFY changed)
  Q_PROPERTY(QSizeF orientedSize READ orientedSize NOTIFY changed)
  Q_PROPERTY(int quarterTurns READ quarterTurns NOTIFY changed)
  Q_PROPERTY(bool flippedHorizontally READ flippedHorizontally NOTIFY changed)
  Q_PROPERTY(bool flippedVertically READ flippedVertically NOTIFY changed)
  Q_PROPERTY(QRectF crop READ crop NOTIFY changed)
  Q_PROPERTY(int aspectMode READ aspectMode WRITE setAspectMode NOTIFY changed)
  Q_PROPERTY(bool edited READ edited NOTIFY changed)

 public:
  enum AspectMode { freeAspect = 0, originalAspect = 1, squareAspect = 2 };
  Q_ENUM(AspectMode)
  // The smallest crop box, in screen pixels: the handles never overlap.
  static constexpr double kMinimumDisplaySize = 48;

  explicit ImageEditorController(QObject* parent = nullptr);

  QSize imageSize() const { return m_imageSize; }
  void setImageSize(const QSize& size);
  QSizeF orientedSize() const;
  int quarterTurns() const { return m_operations.quarterTurns; }
  bool flippedHorizontally() const { return m_operations.flipHorizontally; }
  bool flippedVertically() const { return m_operations.flipVertically; }
  QRectF crop() const { return m_crop; }
  int aspectMode() const { return m_aspectMode; }
  void setAspectMode(int mode);
  bool edited() const;

  // A drag of a handle (CropHandle) or of the box starts; later calls move it from there. Offsets are
  // in screen pixels; `displayScale` is the screen pixels per picture pixel.
  Q_INVOKABLE void beginDrag();
  Q_INVOKABLE void dragHandle(int handle, double dx, double dy, double displayScale);
  Q_INVOKABLE void dragBox(double dx, double dy, double displayScale);
  Q_INVOKABLE void rotateClockwise();
  Q_INVOKABLE void flip(bool horizontally);
  Q_INVOKABLE void reset();
  // {quarterTurns, flipHorizontally, flipVertically, crop: the box as fractions of the picture}.
  Q_INVOKABLE QVariantMap result() const;

  ImageEditOperations operations() const;
  static ImageEditOperations operationsFromMap(const QVariantMap& map);

 Q_SIGNALS:
  void changed();

 private:
  double aspect() const;
  ImageEditOperations m_operations;
  QSize m_imageSize;
  QRectF m_crop;
  QRectF m_dragStart;
  int m_aspectMode = freeAspect;
};

}  // namespace calvane
