#pragma once

#include <QRectF>
#include <QSizeF>

namespace calvane {

// The crop box's eight handles: corners move two edges, the others one.
enum class CropHandle { topLeft = 0, top, topRight, right, bottomRight, bottom, bottomLeft, left };

// The box after dragging `handle` by (dx, dy) from where the drag started, in picture pixels. The edges
// the handle does not move stay put; the box stays inside `bounds` (the picture, from 0,0) and never
// gets smaller than `minimum` (or the picture, when that is smaller). With `aspect` > 0 (width/height)
// the box keeps that shape: the dragged side leads, the other follows, anchored on the opposite side.
QRectF dragCropHandle(const QRectF& start, CropHandle handle, double dx, double dy, const QSizeF& bounds,
                      double aspect, const QSizeF& minimum);

// The box moved by (dx, dy), kept inside `bounds` without changing its size.
QRectF moveCropBox(const QRectF& start, double dx, double dy, const QSizeF& bounds);

// The largest box of the shape `aspect` (0: the whole picture) centred in `bounds`.
QRectF initialCropBox(const QSizeF& bounds, double aspect);

// The box where it lands when the picture under it turns a quarter clockwise (`bounds` before the turn),
// or is mirrored left to right / top to bottom.
QRectF turnCropBoxClockwise(const QRectF& box, const QSizeF& bounds);
QRectF flipCropBox(const QRectF& box, const QSizeF& bounds, bool horizontally);

}  // namespace calvane
