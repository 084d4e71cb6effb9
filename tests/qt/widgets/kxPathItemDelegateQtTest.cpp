#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "kxPathItemDelegateQt.h"
#include "kxTestRowName.h"

namespace
{
const char* const kDeepPath =
  "/data/microscopy projects 2026/group of cell biology/cell aa of the staining experiment.tif";

struct cShortenCase
{
  const char* mName;
  const char* mPath;
  // The width given is that of this text.
  const char* mRoom;
  // What is shown, "…" standing for U+2026.
  const char* mShown;
};

void PrintTo(const cShortenCase& row, std::ostream* out)
{
  *out << row.mName;
}

using kxShortenPathTest = testing::TestWithParam<cShortenCase>;
} // namespace

TEST_P(kxShortenPathTest, KeepsTheFileNameWholeAsLongAsItCan)
{
  const cShortenCase& row = GetParam();
  const QFontMetrics metrics(QApplication::font());
  const int width = metrics.horizontalAdvance(QString::fromUtf8(row.mRoom));
  const QString shown = kxPathItemDelegateQt::ShortenPath(QString::fromUtf8(row.mPath), metrics, width);
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8(row.mShown)).match(shown).hasMatch())
    << shown.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(shown.section(QChar::LineSeparator, 0, 0)), width)
    << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
  Widths, kxShortenPathTest,
  testing::Values(
    cShortenCase{"WholeWhereItFits", "/data/run/cell aa.tif", "/data/run/cell aa.tif",
                 "^/data/run/cell aa\\.tif$"},
    cShortenCase{"TheFolderLosesItsMiddleFirst", kDeepPath,
                 "/data/micro…biology/cell aa of the staining experiment.tif",
                 "^/data/mic.*….*y/cell aa of the staining experiment\\.tif$"},
    cShortenCase{"ThenTheFolderGoes", kDeepPath, "…/cell aa of the staining experiment.tif",
                 "^…/cell aa of the staining experiment\\.tif$"},
    cShortenCase{"ThenTheNameLosesItsMiddle", kDeepPath, "…/cell aa of the stain",
                 "^…/cell aa .*….*ent\\.tif$"},
    // Lines after the first, joined as the view joins them, stay whole.
    cShortenCase{"TheLinesBelowStay",
                 "/data/microscopy projects 2026/cell aa of the staining experiment.tif\u2028ends early: "
                 "16 pages",
                 "…/cell aa of the staining experiment.tif",
                 "^…/cell aa of the staining experiment\\.tif\u2028ends early: 16 pages$"},
    cShortenCase{"ANameWithoutFolder", "cell aa of the staining experiment.tif", "cell aa of the st",
                 "^cell a.*….*\\.tif$"}),
  kxTestRowName());
