#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "kxQtScreen.h"
#include "kxQtText.h"

TEST(kxQtTextTest, FileDialogFilterListsPatterns)
{
  EXPECT_EQ("Images (*.tif; *.png)", kxMakeQFileDialogFilter("Images", {"tif", "png"}).toStdString());
  EXPECT_EQ("Images (*)", kxMakeQFileDialogFilter("Images", {"*", "tif"}).toStdString());
  EXPECT_EQ("Images ()", kxMakeQFileDialogFilter("Images", {}).toStdString());
}

TEST(kxQtTextTest, Base64RoundTripsBytesAndRejectsBadLengths)
{
  const QByteArray bytes("\x00\xffgeometry", 10);
  EXPECT_EQ(bytes, kxQByteArrayFromBase64(kxBase64FromQByteArray(bytes)));
  EXPECT_ANY_THROW(kxQByteArrayFromBase64("abc"));
}

TEST(kxQtScreenTest, IndexesSelectScreensAndCentringOnNoScreenUsesTheOrigin)
{
  EXPECT_EQ(QGuiApplication::primaryScreen(), kxGetScreen(-1));
  const int count = QGuiApplication::screens().size();
  EXPECT_EQ(nullptr, kxGetScreen(count));
  QWidget widget;
  widget.resize(100, 60);
  kxCenterWidgetOnScreen(&widget, count);
  EXPECT_EQ(QPoint(0, 0), widget.frameGeometry().center());
  kxCenterWidgetOnScreen(&widget, -1);
  EXPECT_EQ(kxGetScreenAvailableGeometry(-1).center(), widget.frameGeometry().center());
  EXPECT_TRUE(kxIsPointOnAnyScreen(kxGetScreenAvailableGeometry(-1).center()));
}
