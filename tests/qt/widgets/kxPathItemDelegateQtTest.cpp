#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>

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

// The tip leads with the whole path exactly where the cell, at its width of
// the moment, shortens it: after rows above have gone and after the column
// widened, without a paint in between.
TEST(kxPathItemDelegateQtTest, TheTipGivesThePathWholeExactlyWhereTheCellShortensIt)
{
  const QString deep = QString::fromUtf8(kDeepPath);
  const QString shallow = "/data/cell aa.tif";
  QStandardItemModel model;
  for (const QString& path : {deep, shallow, deep})
  {
    auto* item = new QStandardItem(path);
    item->setToolTip("File is ready.");
    model.appendRow(item);
  }
  QTableView view;
  view.setModel(&model);
  kxPathItemDelegateQt delegate({0}, &view);
  view.setItemDelegate(&delegate);
  view.horizontalHeader()->setStretchLastSection(false);
  const QFontMetrics metrics(view.font());
  view.setColumnWidth(0, metrics.horizontalAdvance(shallow) * 2);
  view.resize(metrics.horizontalAdvance(deep) * 3, 300);
  view.show();
  view.viewport()->grab();
  // The tip shown, which a tip asked outside the view's help event (as the
  // main window's filter asks it) must equal.
  const auto tip = [&](int row) {
    const QModelIndex index = model.index(row, 0);
    const QPoint at = view.visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    EXPECT_EQ(delegate.GetTip(kxPathItemDelegateQt::GetCellOption(&view, index), index),
              QToolTip::text());
    return QToolTip::text();
  };
  EXPECT_EQ(tip(0), deep + "\nFile is ready.");
  EXPECT_EQ(tip(1), "File is ready.");

  model.removeRow(0);
  EXPECT_EQ(tip(0), "File is ready.");
  EXPECT_EQ(tip(1), deep + "\nFile is ready.");

  view.setColumnWidth(0, metrics.horizontalAdvance(deep) * 2);
  EXPECT_EQ(tip(1), "File is ready.");
  QToolTip::hideText();
}

// A tip that names the shortened path whole on a line of its own, as the
// queue's "Input: PATH" does, is not led by it again; a longer path that
// merely ends alike is no such line.
TEST(kxPathItemDelegateQtTest, ATipThatGivesThePathIsNotLedByItAgain)
{
  const QString deep = QString::fromUtf8(kDeepPath);
  const QStringList tips = {"Input: " + deep + "\nFile is ready.", "File is ready.\n" + deep,
                            "Input: /archive" + deep};
  QStandardItemModel model;
  for (const QString& tip : tips)
  {
    auto* item = new QStandardItem(deep);
    item->setToolTip(tip);
    model.appendRow(item);
  }
  QTableView view;
  view.setModel(&model);
  kxPathItemDelegateQt delegate({0}, &view);
  view.setItemDelegate(&delegate);
  view.setColumnWidth(0, QFontMetrics(view.font()).horizontalAdvance(deep) / 2);
  const auto tip = [&](int row) {
    const QModelIndex index = model.index(row, 0);
    return delegate.GetTip(kxPathItemDelegateQt::GetCellOption(&view, index), index);
  };
  EXPECT_EQ(tip(0), tips[0]);
  EXPECT_EQ(tip(1), tips[1]);
  EXPECT_EQ(tip(2), deep + "\n" + tips[2]);
}
