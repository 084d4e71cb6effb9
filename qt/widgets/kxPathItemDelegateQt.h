#pragma once

#include <set>

#include <QStyledItemDelegate>

class QFontMetrics;

// Draws the first line of the cells of its path columns with the file name
// kept whole: a path wider than its cell loses the middle of its folder
// first, then the folder, and only then the middle of the file name, so
// that the names of many files of one folder stay apart. Other lines and
// columns are drawn as by the base. The tip of a path so shortened gives
// it whole above the cell's own tip, unless that tip gives it already.
class kxPathItemDelegateQt : public QStyledItemDelegate
{
  Q_OBJECT
public:
  kxPathItemDelegateQt(std::set<int> pathColumns, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Whether the cell of `index`, drawn with `option` (its present width),
  // shows its path shortened.
  bool IsShortened(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  // The option `view` draws the cell of `index` with, in all that the room of
  // its text depends on: rectangle, font, icon size and wrapping. For a tip
  // asked outside the view's own help event.
  static QStyleOptionViewItem GetCellOption(const QAbstractItemView* view, const QModelIndex& index);

  // The cell's tip, led by its path where `option` shortens it and no line
  // of the tip ends with the path.
  QString GetTip(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  // The text with its first line, a path, fitted to `width` pixels of
  // `metrics`; the other lines as they are.
  static QString ShortenPath(const QString& text, const QFontMetrics& metrics, int width);

private:
  // The text of `cell` as drawn: its first line fitted to the cell.
  static QString GetShownText(const QStyleOptionViewItem& cell);

  std::set<int> mPathColumns;
};
