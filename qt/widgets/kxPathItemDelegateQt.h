#pragma once

#include <set>
#include <utility>

#include <QStyledItemDelegate>

class QFontMetrics;

// Draws the first line of the cells of its path columns with the file name
// kept whole: a path wider than its cell loses the middle of its folder
// first, then the folder, and only then the middle of the file name, so
// that the names of many files of one folder stay apart. Other lines and
// columns are drawn as by the base. The tip of a path so shortened gives
// it whole above the cell's own tip.
class kxPathItemDelegateQt : public QStyledItemDelegate
{
  Q_OBJECT
public:
  kxPathItemDelegateQt(std::set<int> pathColumns, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Whether the cell was shortened when it was last drawn.
  bool IsShortened(int row, int column) const;

  // The cell's tip, led by its path where that was drawn shortened.
  QString GetTip(const QModelIndex& index) const;

  // The text with its first line, a path, fitted to `width` pixels of
  // `metrics`; the other lines as they are.
  static QString ShortenPath(const QString& text, const QFontMetrics& metrics, int width);

private:
  std::set<int> mPathColumns;
  mutable std::set<std::pair<int, int>> mShortened;
};
