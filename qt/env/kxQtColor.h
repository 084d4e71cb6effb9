#pragma once

#include <vector>

#include <QColor>
#include <QPixmap>

#include "kxColorInfo.h"
#include "kxColorRGB.h"

// Components clamped to 0..1, alpha 1.
QColor kxQColorFromRGB(const kxColorRGB& color);
// The 8-bit components divided by 255.
kxColorRGB kxRGBFromQColor(const QColor& color);
// The WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double kxContrastRatio(const QColor& first, const QColor& second);
// A swatch of the channel colours side by side as vertical stripes (the last
// stripe takes the rounding remainder); a table colour shows as a gradient
// from left to right. Null for an empty list.
QPixmap kxCreateColorPixmap(const std::vector<kxColorInfo>& colors, int width, int height);
