/*
 * Checks the crop box arithmetic on plain rectangles, then the same steps through the editor's
 * controller. The free functions take a box, a change and the picture size and return a new box in
 * picture pixels, held inside the picture and, for drags, above a minimum size. The controller
 * keeps the box and the turns between calls, and its result gives the crop as fractions of the
 * turned picture.
 */
#include <gtest/gtest.h>

#include "ui/editor/CropGeometry.h"
#include "ui/editor/ImageEditorController.h"

namespace calvane {
namespace {

const QSizeF kPicture(1000, 500);
const QSizeF kMinimum(50, 50);

TEST(CropGeometryTest, HandlesMoveTheirEdgesWithinThePictureAndTheMinimum) {
  const QRectF start(100, 100, 400, 200);
  struct Case { const char* name; CropHandle handle; double dx, dy; QRectF expected; };
  // The start box has its edges at 100 and 500 across, 100 and 300 down. An edge that is not
  // dragged stays put: pushing the left edge far right leaves the right one at 500, so x becomes
  // 500 - 50 = 450. A side handle ignores movement along its own edge, such as the dy of 40 in the
  // first row.
  const Case cases[] = {
      {"right edge grows", CropHandle::right, 100, 40, QRectF(100, 100, 500, 200)},
      {"right edge stops at the picture", CropHandle::right, 900, 0, QRectF(100, 100, 900, 200)},
      {"right edge past the left keeps the minimum", CropHandle::right, -900, 0, QRectF(100, 100, 50, 200)},
      {"left edge past the right keeps the minimum", CropHandle::left, 900, 0, QRectF(450, 100, 50, 200)},
      {"top edge stops at 0", CropHandle::top, 0, -500, QRectF(100, 0, 400, 300)},
      {"bottom edge past the top keeps the minimum", CropHandle::bottom, 0, -500, QRectF(100, 100, 400, 50)},
      {"top-left corner moves two edges", CropHandle::topLeft, -50, 20, QRectF(50, 120, 450, 180)},
      {"bottom-right corner collapses to the minimum", CropHandle::bottomRight, -1000, -1000, QRectF(100, 100, 50, 50)},
      {"top-right corner", CropHandle::topRight, 50, -50, QRectF(100, 50, 450, 250)},
      {"bottom-left corner", CropHandle::bottomLeft, 50, 50, QRectF(150, 100, 350, 250)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dragCropHandle(start, c.handle, c.dx, c.dy, kPicture, 0, kMinimum), c.expected);
  }
}

TEST(CropGeometryTest, AFixedShapeFollowsTheLeadingSideAndStaysInside) {
  const QRectF start(100, 100, 200, 200);
  struct Case { const char* name; CropHandle handle; double dx, dy; QRectF expected; };
  // With ratio 1, a right edge moved by 100 gives width 300, and the height grows to 300 around
  // the centre at 200, so the top lands at 50. In the third row the width could reach 900, but
  // only 400 pixels remain below the top edge, which limits both sides.
  const Case cases[] = {
      {"right edge leads, height follows centred", CropHandle::right, 100, 0, QRectF(100, 50, 300, 300)},
      {"bottom edge leads, centred across", CropHandle::bottom, 0, 50, QRectF(75, 100, 250, 250)},
      {"growth stops where the picture ends", CropHandle::bottomRight, 800, 0, QRectF(100, 100, 400, 400)},
      {"shrinking stops at the minimum", CropHandle::topLeft, 500, 500, QRectF(250, 250, 50, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRectF box = dragCropHandle(start, c.handle, c.dx, c.dy, kPicture, 1.0, kMinimum);
    EXPECT_EQ(box, c.expected);
    EXPECT_NEAR(box.width(), box.height(), 1e-9);
    EXPECT_TRUE(QRectF(QPointF(0, 0), kPicture).contains(box));
  }
}

TEST(CropGeometryTest, MovingTurningAndFlippingKeepTheBoxOnThePicture) {
  // The box is pushed back whole rather than cut: x stops at 1000 - 400 = 600 and y at 0.
  EXPECT_EQ(moveCropBox(QRectF(100, 100, 400, 200), 900, -900, kPicture), QRectF(600, 0, 400, 200));
  EXPECT_EQ(initialCropBox(kPicture, 0), QRectF(0, 0, 1000, 500));
  // The largest square is 500 wide and centred: (1000 - 500) / 2 = 250.
  EXPECT_EQ(initialCropBox(kPicture, 1), QRectF(250, 0, 500, 500));
  // The box over the top-left corner lands over the top-right corner of the turned (500x1000) picture.
  EXPECT_EQ(turnCropBoxClockwise(QRectF(0, 0, 100, 50), kPicture), QRectF(450, 0, 50, 100));
  EXPECT_EQ(flipCropBox(QRectF(0, 0, 100, 50), kPicture, true), QRectF(900, 0, 100, 50));
  EXPECT_EQ(flipCropBox(QRectF(0, 0, 100, 50), kPicture, false), QRectF(0, 450, 100, 50));
}

TEST(ImageEditorControllerTest, TheResultDescribesTheBoxOnTheTurnedPicture) {
  ImageEditorController editor;
  editor.setImageSize(QSize(1000, 500));
  EXPECT_FALSE(editor.edited());
  editor.beginDrag();
  editor.dragHandle(static_cast<int>(CropHandle::right), -500, 0, 1.0);  // the left half
  editor.rotateClockwise();
  EXPECT_EQ(editor.orientedSize(), QSizeF(500, 1000));
  EXPECT_EQ(editor.crop(), QRectF(0, 0, 500, 500));  // the left half is now on top
  // The box spans the full width of the turned picture, so mirroring it leaves the crop as it was.
  editor.flip(true);
  const ImageEditOperations op = ImageEditorController::operationsFromMap(editor.result());
  EXPECT_EQ(op.quarterTurns, 1);
  EXPECT_TRUE(op.flipHorizontally);
  EXPECT_FALSE(op.flipVertically);
  // 500 of 500 across and 500 of 1000 down, measured on the turned picture.
  EXPECT_EQ(op.crop, QRectF(0, 0, 1, 0.5));
  EXPECT_TRUE(editor.edited());
  // At half scale the minimum of 48 screen pixels is 96 picture pixels.
  editor.beginDrag();
  editor.dragHandle(static_cast<int>(CropHandle::bottom), 0, -2000, 0.5);
  EXPECT_EQ(editor.crop().height(), 96);
  // Undoes the turn as well: the crop is 1000x500 again, not 500x1000.
  editor.reset();
  EXPECT_FALSE(editor.edited());
  EXPECT_EQ(editor.crop(), QRectF(0, 0, 1000, 500));
}

}  // namespace
}  // namespace calvane
