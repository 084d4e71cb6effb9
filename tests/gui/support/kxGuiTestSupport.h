#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include "kxQtEventWait.h"
#include "kxQtModalAnswer.h"
#include "kxStringConvert.h"
#include "kxTestSandbox.h"

class kxVoximaFileConverterApplicationQt;

// The application object the test program runs under.
kxVoximaFileConverterApplicationQt& kxTestApplication();

// The relative luminance of an sRGB colour (WCAG 2).
inline double kxRelativeLuminance(QRgb pixel)
{
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

inline double kxContrastRatio(QRgb a, QRgb b)
{
  const double la = kxRelativeLuminance(a);
  const double lb = kxRelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct kxPaintedCell
{
  QRgb mBackground = 0;
  QRgb mText = 0;
  double mContrast = 1.0;
};

// The cell as painted: its most frequent colour is the background, the
// pixel that stands out most from it the text. A cell not wholly inside the
// image is a failure of the caller's test: what lies outside is not painted.
inline kxPaintedCell kxMeasureCell(const QImage& image, const QRect& cell)
{
  std::map<QRgb, int> counts;
  const QRect inner = cell.adjusted(2, 2, -2, -2) & image.rect();
  EXPECT_TRUE(image.rect().contains(cell)) << "a cell at y " << cell.top() << ".." << cell.bottom()
                                           << " of an image " << image.height() << " high";
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x)
      ++counts[image.pixel(x, y)];
  kxPaintedCell painted;
  if (counts.empty())
    return painted;
  painted.mBackground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                        })->first;
  for (const auto& [colour, count] : counts)
  {
    const double contrast = kxContrastRatio(colour, painted.mBackground);
    if (contrast > painted.mContrast)
      painted = {painted.mBackground, colour, contrast};
  }
  return painted;
}

// A new folder `folderName` of empty files "a<n>_b1_..._l<m>.tif": twelve
// counters, of which the first runs over 1..2 and the last over 1..3; the
// path of its first file.
inline kxString kxMakeTwelveCounterSeries(const kxString& folderName)
{
  const kxString folder = kxTestSandbox::MakeFolder(folderName);
  const char letters[] = "abcdefghijkl";
  for (int first = 1; first <= 2; ++first)
    for (int last = 1; last <= 3; ++last)
    {
      kxString name;
      for (int counter = 0; counter < 12; ++counter)
      {
        const int value = counter == 0 ? first : counter == 11 ? last : 1;
        name += (counter ? "_" : "") + kxString(1, letters[counter]) + kxToString(value);
      }
      std::ofstream(folder + name + ".tif");
    }
  return folder + "a1_b1_c1_d1_e1_f1_g1_h1_i1_j1_k1_l1.tif";
}

// The widget's rectangle in screen coordinates.
inline QRect kxGlobalRect(const QWidget* widget)
{
  return QRect(widget->mapToGlobal(QPoint()), widget->size());
}

// Scrolls `control` into the view of `scroll` and returns what of it shows
// there: all of it, or as much as the view holds.
inline QRect kxScrollIntoView(QScrollArea* scroll, QWidget* control)
{
  scroll->ensureWidgetVisible(control, 0, 0);
  const QRect view = kxGlobalRect(scroll->viewport());
  const QRect shown = kxGlobalRect(control);
  const bool fits = shown.width() <= view.width() && shown.height() <= view.height();
  EXPECT_TRUE(fits ? view.contains(shown) : view.intersects(shown))
    << control->objectName().toStdString();
  return shown & view;
}

// Asks `view` for the tool tip at `at` (in its viewport) and gives the label
// shown, null when none is.
inline QLabel* kxShowToolTip(QAbstractItemView* view, const QPoint& at)
{
  QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &help);
  QLabel* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "qtooltip_label" && widget->isVisible())
      shown = qobject_cast<QLabel*>(widget);
  return shown;
}
