#pragma once

#include <QStyledItemDelegate>

// Draws a progress bar into the lower part of the cells of the job that is
// being converted, with icon and text above it.
class kxProgressItemDelegateQt : public QStyledItemDelegate
{
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The bar's rectangle inside a cell.
  static QRect GetBarRect(const QRect& cell);
};
