// The program icon as the desktop's icon theme gets it: drawn smooth at the
// small sizes too, where a hard edge shows as steps.

#include <set>

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "kxTestRowName.h"

namespace
{
struct cIconCase
{
  const char* mName;
  int mSize;
};

using kxProgramIconTest = testing::TestWithParam<cIconCase>;

// The square's border takes partial alpha, and the cube's edges mix the
// colours of the faces they part: a hard-edged drawing has only its few fill
// colours, all opaque.
TEST_P(kxProgramIconTest, EdgesAreAntialiased)
{
  const int size = GetParam().mSize;
  const QString path = QString(KX_DRAWN_ICONS_FOLDER) + "/%1x%1/apps/" + KX_APP_ID + ".png";
  const QImage icon = QImage(path.arg(size)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(icon.size(), QSize(size, size)) << path.arg(size).toStdString();
  int partial = 0;
  std::set<QRgb> opaqueColours;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
    {
      const QRgb pixel = icon.pixel(x, y);
      if (qAlpha(pixel) > 0 && qAlpha(pixel) < 255)
        ++partial;
      else if (qAlpha(pixel) == 255)
        opaqueColours.insert(pixel);
    }
  // The pixels along the four sides of the square are partly covered.
  EXPECT_GE(partial, 2 * size);
  EXPECT_GT(opaqueColours.size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, kxProgramIconTest,
                         testing::Values(cIconCase{"Menu", 16}, cIconCase{"Panel", 48},
                                         cIconCase{"Large", 256}),
                         kxTestRowName());
} // namespace
