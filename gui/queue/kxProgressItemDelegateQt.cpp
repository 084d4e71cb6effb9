/*
 * Paints the cells of a job in progress as a percentage bar with the base's item above it, and
 * leaves other cells to the base.
 */
#include "kxProgressItemDelegateQt.h"

#include <QApplication>
#include <QStyleOptionProgressBar>

#include "kxFileConversionQueueModelQt.h"

kxProgressItemDelegateQt::kxProgressItemDelegateQt(QObject* parent) : kxPathItemDelegateQt({0, 1}, parent)
{
}

// For a cell with top 100 and height 36 the bar gets top 123 and height 12. The top is set first
// because setTop keeps the bottom edge and so changes the height.
QRect kxProgressItemDelegateQt::GetBarRect(const QRect& cell)
{
  const float top = static_cast<float>(cell.top());
  const float height = static_cast<float>(cell.height());
  QRect bar = cell;
  bar.setTop(static_cast<int>(top + height * 0.65f));
  bar.setHeight(static_cast<int>(height * 0.35f));
  return bar;
}

void kxProgressItemDelegateQt::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
  if (!index.data(kxFileConversionQueueModelQt::ProcessingRole).toBool())
  {
    kxPathItemDelegateQt::paint(painter, option, index);
    return;
  }
  const int progress = index.data(kxFileConversionQueueModelQt::ProgressRole).toInt();
  QStyleOptionProgressBar bar;
  bar.minimum = 0;
  bar.maximum = 100;
  bar.progress = progress;
  bar.text = QString::number(progress) + "%";
  bar.textVisible = true;
  bar.rect = GetBarRect(option.rect);
  QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);

  QStyleOptionViewItem item = option;
  // Only the copy shrinks, so the base draws within the upper 18 pixels and stays clear of the
  // bar.
  item.rect.setHeight(18);
  kxPathItemDelegateQt::paint(painter, item, index);
}

QSize kxProgressItemDelegateQt::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
  QSize size = kxPathItemDelegateQt::sizeHint(option, index);
  // At 36 pixels the bar starts 23 below the top, under the 18 for the text.
  if (index.data(kxFileConversionQueueModelQt::ProcessingRole).toBool())
    size.setHeight(36);
  return size;
}
