/*
 * Checks how long paths are shortened to the width of a table column. A parameterized test calls
 * the static ShortenPath directly, with widths measured from sample texts, and matches the result
 * against a pattern. A second test puts two files of one deep folder into the real main window and
 * goes through painting and a simulated tool tip request. That test works on the shared
 * application object, so it sets the window geometry and the file list itself and empties the list
 * at the end.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolTip>

#include <gtest/gtest.h>

#include "kxGuiTestSupport.h"
#include "kxPathItemDelegateQt.h"
#include "kxTestRowName.h"
#include "kxTestTiffWriter.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
const char* const kDeepPath =
  "/data/microscopy projects 2026/group of cell biology/cell aa of the staining experiment.tif";

// The room is given as a text instead of pixels, so a case holds for whatever font the application
// uses. The shown text is a regular expression: literal dots are escaped, and ".*" leaves open how
// many characters remain beside the ellipsis.
struct cShortenCase
{
  const char* mName;
  const char* mPath;
  // The width given is that of this text.
  const char* mRoom;
  // What is shown, "…" standing for U+2026.
  const char* mShown;
};

// GoogleTest finds this through the namespace of its argument, so it must stay in the namespace of
// cShortenCase; without it, a failing case is printed as raw bytes.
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
  // Measured with the same metrics that ShortenPath receives, so a path equal to its room fits
  // exactly.
  const int width = metrics.horizontalAdvance(QString::fromUtf8(row.mRoom));
  const QString shown = kxPathItemDelegateQt::ShortenPath(QString::fromUtf8(row.mPath), metrics, width);
  // hasMatch also accepts a match inside the text; the ^ and $ in the patterns make it cover the
  // whole result.
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8(row.mShown)).match(shown).hasMatch())
    << shown.toStdString();
  // Only the part before the first U+2028 has to fit, since the lines below it are kept whole even
  // where they are wider than the column.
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

// At the window's first size, the rows of files of one deep folder are
// told apart by their names, and the tip of a shortened path gives it whole.
TEST(kxPathColumnsTest, RowsOfOneFolderShowTheirNamesAndTipTheWholePath)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  const std::string folder =
    kxTestSandbox::MakeFolder("microscopy projects 2026/group of cell biology/confocal acquisitions");
  const QStringList names = {"cell aa of the long-running staining experiment.tif",
                             "cell ab of the long-running staining experiment.tif"};
  kxTestTiffWriter writer;
  // 10000 pixels per centimetre make a pixel of 1 µm.
  writer.mResolutionPerCm = 10000;
  for (const QString& name : names)
    writer.Write(folder + name.toStdString());
  application.RemoveAllFiles();
  application.SetPreference("MainWindow", "Geometry", "");
  application.GetMainWindow()->RestoreGeometry();
  application.AddFilesLocked({folder});
  QTableWidget* table = application.GetMainWindow()->GetForm().mFileTableWidget;
  ASSERT_EQ(table->rowCount(), 2);
  // grab() lays out and renders the viewport at once, without waiting for a paint event, so the
  // rows have been painted before the delegate is asked about them.
  table->viewport()->grab();

  for (int row = 0; row < 2; ++row)
  {
    const QString path = table->item(row, 0)->text();
    ASSERT_TRUE(path.endsWith(names[row])) << path.toStdString();
    ASSERT_LT(table->columnWidth(0), table->fontMetrics().horizontalAdvance(path))
      << "the path fits: nothing to see";
    const auto* delegate = qobject_cast<kxPathItemDelegateQt*>(table->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(delegate->IsShortened(row, 0));

    const QPoint at = table->visualItemRect(table->item(row, 0)).center();
    // The event goes to the viewport, in viewport coordinates, because that is where an item view
    // receives its tool tip requests and hands them on to the delegate.
    QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &help);
    QLabel* shown = nullptr;
    // Qt shows tips in an internal top-level label, which is found here by its object name.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "qtooltip_label" && widget->isVisible())
        shown = qobject_cast<QLabel*>(widget);
    ASSERT_NE(shown, nullptr);
    // Zero-width spaces (U+200B) are taken out before comparing, so invisible places to break the
    // line do not count as a difference. text() returns a copy; the label itself is unchanged.
    EXPECT_TRUE(shown->text().remove(QChar(0x200B)).startsWith(path + "\nFile is ready."))
      << shown->text().toStdString();
    QToolTip::hideText();
  }
  application.RemoveAllFiles();
}
