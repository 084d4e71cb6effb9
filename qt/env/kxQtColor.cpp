#include "kxQtColor.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

namespace
{
qreal Clamp(float component)
{
  return std::min(1.0f, std::max(0.0f, component));
}

// The relative luminance of an sRGB colour.
double Luminance(const QColor& color)
{
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

int ToByte(float component)
{
  return static_cast<int>(component * 255.0f + 0.5f);
}

QPixmap MakeSwatch(const kxColorInfo& color, int width, int height)
{
  if (color.GetType() == 0)
  {
    QPixmap pixmap(width, height);
    pixmap.fill(kxQColorFromRGB(color.GetBaseColor()));
    return pixmap;
  }
  const kxColorTable& table = color.GetTable();
  QImage image(width, height, QImage::Format_RGB32);
  const size_t entries = table.size();
  for (int x = 0; x < width; ++x)
  {
    const size_t index = width < 2 || entries == 0
                           ? 0
                           : static_cast<size_t>(x) * (entries - 1) / static_cast<size_t>(width - 1);
    const kxColorRGB entry = entries == 0 ? kxColorRGB() : table[index];
    const QRgb rgb = qRgba(ToByte(entry.mRed), ToByte(entry.mGreen), ToByte(entry.mBlue), 255);
    for (int y = 0; y < height; ++y)
      image.setPixel(x, y, rgb);
  }
  return QPixmap::fromImage(image);
}
} // namespace

QColor kxQColorFromRGB(const kxColorRGB& color)
{
  QColor result;
  result.setRgbF(Clamp(color.mRed), Clamp(color.mGreen), Clamp(color.mBlue), 1.0);
  return result;
}

kxColorRGB kxRGBFromQColor(const QColor& color)
{
  return kxColorRGB{color.red() / 255.0f, color.green() / 255.0f, color.blue() / 255.0f};
}

QPixmap kxCreateColorPixmap(const std::vector<kxColorInfo>& colors, int width, int height)
{
  if (colors.empty())
    return QPixmap();
  if (colors.size() == 1)
    return MakeSwatch(colors.front(), width, height);
  QPixmap pixmap(width, height);
  QPainter painter(&pixmap);
  const int count = static_cast<int>(colors.size());
  for (int i = 0; i < count; ++i)
  {
    const int left = i * width / count;
    const int stripe = (i + 1) * width / count - left;
    if (stripe > 0)
      painter.drawPixmap(left, 0, MakeSwatch(colors[i], stripe, height));
  }
  return pixmap;
}

double kxContrastRatio(const QColor& first, const QColor& second)
{
  const double a = Luminance(first);
  const double b = Luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
