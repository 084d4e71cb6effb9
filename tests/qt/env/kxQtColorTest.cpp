#include <QImage>

#include <gtest/gtest.h>

#include "kxQtColor.h"

TEST(kxQtColorTest, ComponentsAreClampedWithFullAlpha)
{
  const QColor color = kxQColorFromRGB(kxColorRGB{1.5f, -0.2f, 0.5f});
  EXPECT_DOUBLE_EQ(1.0, color.redF());
  EXPECT_DOUBLE_EQ(0.0, color.greenF());
  EXPECT_NEAR(0.5, color.blueF(), 1e-4);
  EXPECT_DOUBLE_EQ(1.0, color.alphaF());
}

TEST(kxQtColorTest, SeveralColoursBecomeStripesWithTheRemainderInTheLast)
{
  const std::vector<kxColorInfo> colors = {kxColorInfo(1, 0, 0, 1), kxColorInfo(0, 1, 0, 1),
                                           kxColorInfo(0, 0, 1, 1)};
  const QImage image = kxCreateColorPixmap(colors, 10, 4).toImage();
  const QRgb expected[10] = {qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0),
                             qRgb(0, 255, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 255),
                             qRgb(0, 0, 255), qRgb(0, 0, 255)};
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(expected[x], image.pixel(x, 3) | 0xff000000u) << "x " << x;
}

TEST(kxQtColorTest, TableColourIsAGradientAndWidthOneShowsTheFirstEntry)
{
  const kxColorTable table = {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}};
  const QImage wide = kxCreateColorPixmap({kxColorInfo(table, 1)}, 5, 2).toImage();
  EXPECT_EQ(qRgb(0, 0, 0), wide.pixel(0, 0));
  EXPECT_EQ(qRgb(0, 0, 0), wide.pixel(1, 0));
  EXPECT_EQ(qRgb(128, 128, 128), wide.pixel(2, 0));
  EXPECT_EQ(qRgb(255, 255, 255), wide.pixel(4, 1));
  const QImage narrow = kxCreateColorPixmap({kxColorInfo(table, 1)}, 1, 2).toImage();
  EXPECT_EQ(qRgb(0, 0, 0), narrow.pixel(0, 0));
  EXPECT_TRUE(kxCreateColorPixmap({}, 4, 4).isNull());
}
