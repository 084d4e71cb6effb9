#pragma once

#include <set>
#include <utility>

#include <QStyledItemDelegate>

class QFontMetrics;

// Draws the first line of the cells of its path columns with the file name
// kept whole: a path wider than its cell loses the middle of its folder
// first, then the folder, and only then the middle of the file name, so
// that the names of many files of one folder stay apart. Other lines and
// columns are drawn as by the base.
class kxPathItemDelegateQt : public QStyledItemDelegate
{
  Q_OBJECT
public:
  kxPathItemDelegateQt(std::set<int> pathColumns, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // Whether the cell was shortened when it was last drawn.
  bool IsShortened(int row, int column) const;

  // The path as it fits `width` pixels of `metrics`.
  static QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);

private:
  std::set<int> mPathColumns;
  mutable std::set<std::pair<int, int>> mShortened;
};
