#pragma once

#include <QGroupBox>

// A group box at least as wide as its title as the style draws it. Under a
// style sheet the base leaves out the title's offset and padding, so that a
// title wider than the box's contents runs over the box's frame.
class kxTitledGroupBoxQt : public QGroupBox
{
  Q_OBJECT
public:
  using QGroupBox::QGroupBox;

  QSize minimumSizeHint() const override;
};
