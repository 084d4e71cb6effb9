#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include <gtest/gtest.h>

#include "kxMousePointerQt.h"

namespace
{
// An application-wide pointer over an empty override-cursor stack.
class kxMousePointerQtTest : public testing::Test
{
protected:
  ~kxMousePointerQtTest() override
  {
    while (QApplication::overrideCursor())
      QApplication::restoreOverrideCursor();
  }

  static int Depth()
  {
    int depth = 0;
    while (QApplication::overrideCursor())
    {
      QApplication::restoreOverrideCursor();
      ++depth;
    }
    return depth;
  }

  static Qt::CursorShape Top() { return QApplication::overrideCursor()->shape(); }

  kxMousePointerQt mPointer;
};
} // namespace

TEST_F(kxMousePointerQtTest, ShowWithoutABlankOnTopChangesNothing)
{
  mPointer.ShowPointer();
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  mPointer.SetWaitPointer();
  mPointer.ShowPointer();
  EXPECT_EQ(Qt::WaitCursor, Top());
}

TEST_F(kxMousePointerQtTest, AShapeReplacesTheTopAndUndoesOneHiding)
{
  mPointer.SetArrowPointer();
  mPointer.HidePointer();
  mPointer.HidePointer();
  mPointer.ShowPointer();
  EXPECT_EQ(Qt::BlankCursor, Top());
  mPointer.SetCrossPointer();
  EXPECT_EQ(Qt::CrossCursor, Top());
  EXPECT_EQ(1, Depth());
}

TEST_F(kxMousePointerQtTest, ImageShapesLoadTheirPictureAndHotSpot)
{
  mPointer.SetCrossMinimalPointer(true, true);
  const QCursor* cursor = QApplication::overrideCursor();
  ASSERT_NE(nullptr, cursor);
  EXPECT_EQ(Qt::BitmapCursor, cursor->shape());
  EXPECT_FALSE(cursor->pixmap().isNull());
  EXPECT_EQ(2.0, cursor->pixmap().devicePixelRatio());
  EXPECT_EQ(QPoint(14, 16), cursor->hotSpot());
}

TEST_F(kxMousePointerQtTest, EveryImageOfTheCatalogueExists)
{
  using cOperation = void (kxMousePointerQt::*)();
  const cOperation operations[] = {&kxMousePointerQt::SetHandPointer,
                                   &kxMousePointerQt::SetFingerPointer,
                                   &kxMousePointerQt::SetTargetPointer,
                                   &kxMousePointerQt::SetCrossBwPointer,
                                   &kxMousePointerQt::SetCrossPlusPointer,
                                   &kxMousePointerQt::SetCrossMinusPointer,
                                   &kxMousePointerQt::SetCrossPlusMultiplePointer,
                                   &kxMousePointerQt::SetCrossMinusMultiplePointer,
                                   &kxMousePointerQt::SetMagnifierPointer,
                                   &kxMousePointerQt::SetSizeVerPointer,
                                   &kxMousePointerQt::SetSizeHorPointer,
                                   &kxMousePointerQt::SetSizeBDiagPointer,
                                   &kxMousePointerQt::SetSizeFDiagPointer,
                                   &kxMousePointerQt::SetFpaThinPointer,
                                   &kxMousePointerQt::SetFpaThinMultiplePointer,
                                   &kxMousePointerQt::SetArrowEPointer,
                                   &kxMousePointerQt::SetArrowNEPointer,
                                   &kxMousePointerQt::SetArrowNPointer,
                                   &kxMousePointerQt::SetArrowNWPointer,
                                   &kxMousePointerQt::SetArrowWPointer,
                                   &kxMousePointerQt::SetArrowSWPointer,
                                   &kxMousePointerQt::SetArrowSPointer,
                                   &kxMousePointerQt::SetArrowSEPointer,
                                   &kxMousePointerQt::SetTArrowEPointer,
                                   &kxMousePointerQt::SetTArrowNEPointer,
                                   &kxMousePointerQt::SetTArrowNPointer,
                                   &kxMousePointerQt::SetTArrowNWPointer,
                                   &kxMousePointerQt::SetTArrowWPointer,
                                   &kxMousePointerQt::SetTArrowSWPointer,
                                   &kxMousePointerQt::SetTArrowSPointer,
                                   &kxMousePointerQt::SetTArrowSEPointer,
                                   &kxMousePointerQt::SetLArrowNSPointer,
                                   &kxMousePointerQt::SetLArrowWEPointer,
                                   &kxMousePointerQt::SetLArrowNSWEPointer,
                                   &kxMousePointerQt::SetRotatePointer};
  for (size_t i = 0; i < std::size(operations); ++i)
  {
    (mPointer.*operations[i])();
    EXPECT_FALSE(QApplication::overrideCursor()->pixmap().isNull()) << "operation " << i;
  }
  for (bool toggle : {false, true})
    for (bool tracks : {false, true})
    {
      mPointer.SetPointMinimalPointer(toggle, tracks);
      EXPECT_FALSE(QApplication::overrideCursor()->pixmap().isNull());
    }
}

TEST_F(kxMousePointerQtTest, ModeSelectsItsShapeAndUnknownModesGiveTheArrow)
{
  mPointer.SetMode(8);
  mPointer.SetPointerForMode();
  EXPECT_EQ(Qt::ArrowCursor, Top());
  mPointer.SetMode(3);
  mPointer.SetPointerForMode();
  EXPECT_EQ(QPoint(16, 16), QApplication::overrideCursor()->hotSpot());
  EXPECT_EQ(1, Depth());
}
