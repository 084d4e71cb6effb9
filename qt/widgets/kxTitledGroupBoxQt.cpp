#include "kxTitledGroupBoxQt.h"

#include <QStyle>
#include <QStyleOptionGroupBox>

QSize kxTitledGroupBoxQt::minimumSizeHint() const
{
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  const QRect title =
    style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
  // As much room after the title as before it, so the frame shows on both
  // sides.
  return QGroupBox::minimumSizeHint().expandedTo(QSize(title.right() + 1 + title.left(), 0));
}
