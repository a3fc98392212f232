/*
 * Keeps the turns, the flips and the crop box of one picture in step while the user edits. The box
 * is measured in the picture as currently turned and flipped, so a turn or a flip has to move the
 * box along with its flag. Drags are worked out from the box saved by beginDrag(), which must
 * therefore come first. operations() turns the pixels into fractions, and operationsFromMap()
 * reads back what result() packs into a map.
 */
#include "ui/editor/ImageEditorController.h"

#include <QVariant>

#include "ui/editor/CropGeometry.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

ImageEditorController::ImageEditorController(QObject* parent) : QObject(parent) {}

void ImageEditorController::setImageSize(const QSize& size) {
  // Setting the same size again keeps the edits; a new size drops them but keeps the aspect mode.
  if (m_imageSize == size) return;
  m_imageSize = size;
  // Cleared before the box is built, because orientedSize() and aspect() both depend on the turns.
  m_operations = {};
  m_crop = initialCropBox(orientedSize(), aspect());
  Q_EMIT changed();
}

QSizeF ImageEditorController::orientedSize() const {
  const QSizeF size(m_imageSize);
  // An odd number of turns swaps the sides: 400 x 300 becomes 300 x 400 after one turn and is 400
  // x 300 again after two.
  return m_operations.quarterTurns % 2 ? size.transposed() : size;
}

double ImageEditorController::aspect() const {
  switch (m_aspectMode) {
    case originalAspect: {
      const QSizeF size = orientedSize();
      // Follows the turns, so 400 x 300 gives 1.33 and, after a turn, 0.75. Without a height it
      // returns 0, which the crop functions take as a free shape.
      return size.height() > 0 ? size.width() / size.height() : 0;
    }
    case squareAspect:
      return 1;
    default:
      return 0;
  }
}

void ImageEditorController::setAspectMode(int mode) {
  if (mode < freeAspect || mode > squareAspect || mode == m_aspectMode) return;
  m_aspectMode = mode;
  if (aspect() > 0) {
    // The largest box of the new shape around the old box's centre.
    const QRectF whole = initialCropBox(orientedSize(), aspect());
    // The larger ratio keeps the longer fit. A 200 x 100 box in a 400 x 300 picture, made square,
    // compares with 300 x 300: the scale is 0.67 and the box becomes 200 x 200.
    const double scale = std::min(1.0, std::max(m_crop.width() / whole.width(), m_crop.height() / whole.height()));
    QRectF box(0, 0, whole.width() * scale, whole.height() * scale);
    box.moveCenter(m_crop.center());
    // A zero move only pushes the box back inside, as the new shape may reach over the edge around
    // the old centre.
    m_crop = moveCropBox(box, 0, 0, orientedSize());
  }
  Q_EMIT changed();
}

bool ImageEditorController::edited() const {
  // A chosen shape counts as an edit even while the box still covers the whole picture.
  return m_operations.quarterTurns != 0 || m_operations.flipHorizontally || m_operations.flipVertically ||
         m_crop != QRectF(QPointF(0, 0), orientedSize()) || m_aspectMode != freeAspect;
}

// Drag offsets count from this box, not from the previous call: 10 followed by 15 moves it by 15
// in total.
void ImageEditorController::beginDrag() { m_dragStart = m_crop; }

void ImageEditorController::dragHandle(int handle, double dx, double dy, double displayScale) {
  if (handle < 0 || handle > static_cast<int>(CropHandle::left) || displayScale <= 0) return;
  // Screen size turned into picture pixels: at a scale of 0.25 the minimum is 192, at 2 it is 24.
  const double minimum = kMinimumDisplaySize / displayScale;
  m_crop = dragCropHandle(m_dragStart, static_cast<CropHandle>(handle), dx / displayScale, dy / displayScale,
                          orientedSize(), aspect(), QSizeF(minimum, minimum));
  Q_EMIT changed();
}

void ImageEditorController::dragBox(double dx, double dy, double displayScale) {
  if (displayScale <= 0) return;
  m_crop = moveCropBox(m_dragStart, dx / displayScale, dy / displayScale, orientedSize());
  Q_EMIT changed();
}

void ImageEditorController::rotateClockwise() {
  // The box goes first because it needs the size before the turn, and the next line changes what
  // orientedSize() returns.
  m_crop = turnCropBoxClockwise(m_crop, orientedSize());
  m_operations.quarterTurns = (m_operations.quarterTurns + 1) % 4;
  // A turn swaps what "horizontal" means for the flips already made: mirroring commutes with the
  // turn only when the axes are exchanged.
  std::swap(m_operations.flipHorizontally, m_operations.flipVertically);
  Q_EMIT changed();
}

void ImageEditorController::flip(bool horizontally) {
  m_crop = flipCropBox(m_crop, orientedSize(), horizontally);
  if (horizontally) {
    m_operations.flipHorizontally = !m_operations.flipHorizontally;
  } else {
    m_operations.flipVertically = !m_operations.flipVertically;
  }
  Q_EMIT changed();
}

void ImageEditorController::reset() {
  m_operations = {};
  m_aspectMode = freeAspect;
  m_crop = initialCropBox(orientedSize(), 0);
  Q_EMIT changed();
}

ImageEditOperations ImageEditorController::operations() const {
  ImageEditOperations out = m_operations;
  const QSizeF size = orientedSize();
  // Without a picture there is nothing to divide by, so the crop keeps its default.
  if (size.isEmpty()) return out;
  // A box at (100, 75) of 200 x 150 in a 400 x 300 picture becomes (0.25, 0.25, 0.5, 0.5),
  // independent of the picture's resolution.
  out.crop = QRectF(m_crop.x() / size.width(), m_crop.y() / size.height(), m_crop.width() / size.width(),
                    m_crop.height() / size.height());
  return out;
}

QVariantMap ImageEditorController::result() const {
  const ImageEditOperations op = operations();
  return {{u"quarterTurns"_s, op.quarterTurns},
          {u"flipHorizontally"_s, op.flipHorizontally},
          {u"flipVertically"_s, op.flipVertically},
          {u"crop"_s, op.crop}};
}

// Missing keys read as no turns and no flips; a missing or unusable crop leaves the default of
// ImageEditOperations.
ImageEditOperations ImageEditorController::operationsFromMap(const QVariantMap& map) {
  ImageEditOperations op;
  op.quarterTurns = map.value(u"quarterTurns"_s).toInt();
  op.flipHorizontally = map.value(u"flipHorizontally"_s).toBool();
  op.flipVertically = map.value(u"flipVertically"_s).toBool();
  // From QML the box may come back as a rect value or as a plain object with its four numbers.
  const QVariant crop = map.value(u"crop"_s);
  if (crop.typeId() == QMetaType::QRectF || crop.typeId() == QMetaType::QRect) {
    op.crop = crop.toRectF();
  } else if (crop.canConvert<QVariantMap>()) {
    const QVariantMap box = crop.toMap();
    op.crop = QRectF(box.value(u"x"_s).toDouble(), box.value(u"y"_s).toDouble(), box.value(u"width"_s).toDouble(),
                     box.value(u"height"_s).toDouble());
  }
  return op;
}

}  // namespace calvane
