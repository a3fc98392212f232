/*
 * Calculates crop boxes with functions that keep no state, for a picture that reaches from (0, 0)
 * to `bounds`. A handle drag first clamps the edges it moves; for a fixed shape it then derives
 * the second side, applies the minimum, and scales the box to the room left around its anchor. The
 * other functions move, create, turn or mirror a box. An aspect of 0 or less means a free shape
 * throughout.
 */
#include "ui/editor/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace calvane {

namespace {

bool movesLeft(CropHandle h) { return h == CropHandle::topLeft || h == CropHandle::left || h == CropHandle::bottomLeft; }
bool movesRight(CropHandle h) {
  return h == CropHandle::topRight || h == CropHandle::right || h == CropHandle::bottomRight;
}
bool movesTop(CropHandle h) { return h == CropHandle::topLeft || h == CropHandle::top || h == CropHandle::topRight; }
bool movesBottom(CropHandle h) {
  return h == CropHandle::bottomLeft || h == CropHandle::bottom || h == CropHandle::bottomRight;
}

// A picture smaller than the minimum lowers it: with a minimum of 48 and a picture 30 wide, 30
// applies, since no box inside could be 48 wide.
QSizeF effectiveMinimum(const QSizeF& minimum, const QSizeF& bounds) {
  return {std::min(minimum.width(), bounds.width()), std::min(minimum.height(), bounds.height())};
}

}  // namespace

QRectF dragCropHandle(const QRectF& start, CropHandle handle, double dx, double dy, const QSizeF& bounds,
                      double aspect, const QSizeF& minimum) {
  const QSizeF min = effectiveMinimum(minimum, bounds);
  double left = start.left();
  double right = start.right();
  double top = start.top();
  double bottom = start.bottom();
  // The opposite edge limits the move. With left 10, right 100 and a minimum of 48, dx = 60 asks
  // for 70 but stops at 52. A handle moves at most one edge per axis, so `right` still has its
  // starting value here.
  if (movesLeft(handle)) left = std::clamp(left + dx, 0.0, right - min.width());
  if (movesRight(handle)) right = std::clamp(right + dx, left + min.width(), bounds.width());
  if (movesTop(handle)) top = std::clamp(top + dy, 0.0, bottom - min.height());
  if (movesBottom(handle)) bottom = std::clamp(bottom + dy, top + min.height(), bounds.height());
  if (aspect <= 0) return QRectF(QPointF(left, top), QPointF(right, bottom));

  // A fixed shape: the side the handle moved sets the size; the other side follows, anchored on the
  // opposite edge (or centred, for the edge handles), and both shrink together when the picture ends.
  const bool corner = (movesLeft(handle) || movesRight(handle)) && (movesTop(handle) || movesBottom(handle));
  // dy * aspect is the change in width that the vertical movement stands for. With aspect 2, dx =
  // 30 and dy = 20 compare as 30 to 40, so the height leads; a tie goes to the width.
  const bool horizontalLead = corner ? std::abs(dx) >= std::abs(dy) * aspect
                                     : handle == CropHandle::left || handle == CropHandle::right;
  double width = right - left;
  double height = bottom - top;
  if (horizontalLead) {
    height = width / aspect;
  } else {
    width = height * aspect;
  }
  // The smallest width at which both sides reach their minimum. For 48 x 48 and aspect 2 it is 96,
  // giving a height of 48; for aspect 0.5 it is 48, giving 96.
  const double minWidth = std::max(min.width(), min.height() * aspect);
  if (width < minWidth) {
    width = minWidth;
    height = width / aspect;
  }
  // Room on the side the box grows towards.
  const bool anchoredRight = movesLeft(handle);
  const bool anchoredBottom = movesTop(handle);
  const bool centredX = !movesLeft(handle) && !movesRight(handle);
  const bool centredY = !movesTop(handle) && !movesBottom(handle);
  const double anchorX = anchoredRight ? start.right() : centredX ? start.center().x() : start.left();
  const double anchorY = anchoredBottom ? start.bottom() : centredY ? start.center().y() : start.top();
  // A centred box grows both ways, so the nearer edge counts twice: a centre at 30 in a width of
  // 100 leaves 60.
  const double roomX = centredX ? 2 * std::min(anchorX, bounds.width() - anchorX)
                                : (anchoredRight ? anchorX : bounds.width() - anchorX);
  const double roomY = centredY ? 2 * std::min(anchorY, bounds.height() - anchorY)
                                : (anchoredBottom ? anchorY : bounds.height() - anchorY);
  // One factor for both sides keeps the shape. A 200 x 100 box with room for 150 x 90 takes the
  // smaller of 0.75 and 0.9 and becomes 150 x 75.
  const double shrink = std::min({1.0, roomX / width, roomY / height});
  width *= shrink;
  height *= shrink;
  const double x = anchoredRight ? anchorX - width : centredX ? anchorX - width / 2 : anchorX;
  const double y = anchoredBottom ? anchorY - height : centredY ? anchorY - height / 2 : anchorY;
  return QRectF(x, y, width, height);
}

QRectF moveCropBox(const QRectF& start, double dx, double dy, const QSizeF& bounds) {
  // A 40 wide box at 50 moved by 30 in a width of 100 stops at 60. The inner max keeps the clamp
  // range valid for a box larger than the picture, which then sits at 0.
  const double x = std::clamp(start.x() + dx, 0.0, std::max(0.0, bounds.width() - start.width()));
  const double y = std::clamp(start.y() + dy, 0.0, std::max(0.0, bounds.height() - start.height()));
  return QRectF(x, y, start.width(), start.height());
}

QRectF initialCropBox(const QSizeF& bounds, double aspect) {
  if (aspect <= 0) return QRectF(QPointF(0, 0), bounds);
  double width = bounds.width();
  double height = width / aspect;
  // Full width is tried first. For a square in 400 x 300 the height would be 400, so the height
  // leads instead: 300 x 300, starting at x = 50.
  if (height > bounds.height()) {
    height = bounds.height();
    width = height * aspect;
  }
  return QRectF((bounds.width() - width) / 2, (bounds.height() - height) / 2, width, height);
}

// In a 400 x 300 picture the box (10, 20, 100 x 50) has its bottom at 70 and lands at (230, 10, 50
// x 100).
QRectF turnCropBoxClockwise(const QRectF& box, const QSizeF& bounds) {
  // (x, y) goes to (H - y, x): the box's bottom-left corner becomes its top-left.
  return QRectF(bounds.height() - box.bottom(), box.left(), box.height(), box.width());
}

// The far edge becomes the near one: in a width of 400, a box from 10 to 110 moves to 290.
// Flipping twice restores the box.
QRectF flipCropBox(const QRectF& box, const QSizeF& bounds, bool horizontally) {
  if (horizontally) return QRectF(bounds.width() - box.right(), box.top(), box.width(), box.height());
  return QRectF(box.left(), bounds.height() - box.bottom(), box.width(), box.height());
}

}  // namespace calvane
