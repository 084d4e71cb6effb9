#pragma once

#include "kxPathItemDelegateQt.h"

// Draws a progress bar into the lower part of the cells of the job that is
// being converted, with icon and text above it. The paths of both columns are
// shortened as by the base.
class kxProgressItemDelegateQt : public kxPathItemDelegateQt
{
  Q_OBJECT
public:
  explicit kxProgressItemDelegateQt(QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The bar's rectangle inside a cell.
  static QRect GetBarRect(const QRect& cell);
};
