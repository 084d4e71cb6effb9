#include "kxPathItemDelegateQt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QToolTip>

kxPathItemDelegateQt::kxPathItemDelegateQt(std::set<int> pathColumns, QObject* parent)
  : QStyledItemDelegate(parent), mPathColumns(std::move(pathColumns))
{
}

void kxPathItemDelegateQt::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
  if (!mPathColumns.count(index.column()))
  {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem shown(option);
  initStyleOption(&shown, index);
  shown.text = GetShownText(shown);
  const QWidget* widget = shown.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
}

bool kxPathItemDelegateQt::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString tip = GetTip(option, index);
  if (tip.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPos(), tip, view->viewport(), view->visualRect(index));
  return true;
}

QString kxPathItemDelegateQt::GetShownText(const QStyleOptionViewItem& cell)
{
  const QWidget* widget = cell.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The style draws the text inside this rectangle less a margin each side.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const int width =
    style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).width() - 2 * margin;
  return ShortenPath(cell.text, cell.fontMetrics, width);
}

bool kxPathItemDelegateQt::IsShortened(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  if (!mPathColumns.count(index.column()))
    return false;
  QStyleOptionViewItem shown(option);
  initStyleOption(&shown, index);
  return GetShownText(shown) != shown.text;
}

QStyleOptionViewItem kxPathItemDelegateQt::GetCellOption(const QAbstractItemView* view,
                                                         const QModelIndex& index)
{
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.font = view->font();
  option.fontMetrics = view->fontMetrics();
  const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
  option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(icon, icon);
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  // A property of each view class, not of their base.
  if (view->property("wordWrap").toBool())
    option.features = QStyleOptionViewItem::WrapText;
  option.widget = view;
  option.rect = view->visualRect(index);
  return option;
}

QString kxPathItemDelegateQt::GetTip(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  const QString tip = index.data(Qt::ToolTipRole).toString();
  if (!IsShortened(option, index))
    return tip;
  const QString path = index.data(Qt::DisplayRole).toString().section('\n', 0, 0);
  // A tip that ends a line with the path ("Input: PATH") gives it whole already.
  for (const QString& line : tip.split('\n'))
    if (line == path || line.endsWith(" " + path))
      return tip;
  return path + (tip.isEmpty() ? "" : "\n") + tip;
}

QString kxPathItemDelegateQt::ShortenPath(const QString& text, const QFontMetrics& metrics, int width)
{
  // The view hands the lines of a cell joined by line separators.
  const int lineEnd = text.indexOf(QRegularExpression("[\\n\\x{2028}]"));
  if (lineEnd >= 0)
    return ShortenPath(text.left(lineEnd), metrics, width) + text.mid(lineEnd);
  const QString& path = text;
  if (metrics.horizontalAdvance(path) <= width)
    return path;
  const int slash = path.lastIndexOf('/');
  if (slash < 0)
    return metrics.elidedText(path, Qt::ElideMiddle, width);
  const QString name = path.mid(slash);
  const QString ellipsis(QChar(0x2026));
  const int room = width - metrics.horizontalAdvance(name);
  if (room >= metrics.horizontalAdvance(ellipsis))
  {
    const QString folder = metrics.elidedText(path.left(slash), Qt::ElideMiddle, room);
    return (folder.isEmpty() ? ellipsis : folder) + name;
  }
  return ellipsis + "/" +
         metrics.elidedText(name.mid(1), Qt::ElideMiddle,
                            width - metrics.horizontalAdvance(ellipsis + "/"));
}
