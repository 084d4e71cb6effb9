#include "kxTitledGroupBoxQt.h"

#include <QStyle>
#include <QStyleOptionGroupBox>

QSize kxTitledGroupBoxQt::minimumSizeHint() const
{
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  const QRect title =
    style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
  // The style sheet's title is drawn a little past the rectangle given for
  // it, its padding left out: twice the room before the rectangle after it
  // leaves as much room after the text as before it, and the frame shows.
  return QGroupBox::minimumSizeHint().expandedTo(QSize(title.right() + 1 + 2 * title.left(), 0));
}
