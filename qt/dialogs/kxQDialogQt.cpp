#include "kxQDialogQt.h"

#include <QKeyEvent>

#include "kxContextHelpQt.h"
#include "kxQtScreen.h"

kxQDialogQt::kxQDialogQt(QWidget* parent, Qt::WindowFlags flags)
  : QDialog(parent, flags), mContextHelp(std::make_shared<kxContextHelpQt>(this, this, true))
{
  setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint);
}

kxQDialogQt::~kxQDialogQt() = default;

void kxQDialogQt::ShowContextHelp()
{
  mContextHelp->OnContextHelp();
}

void kxQDialogQt::setVisible(bool visible)
{
  if (visible && isWindow() && !isVisible())
  {
    if (!mWantedSize.isValid())
      mWantedSize = size();
    kxFitWindowIntoScreen(this, mWantedSize);
  }
  QDialog::setVisible(visible);
}

void kxQDialogQt::keyPressEvent(QKeyEvent* event)
{
  // A dialog's own handling would take Return from the window's default
  // button, and Escape would hide the page instead of closing the window.
  if (!isWindow())
    QWidget::keyPressEvent(event);
  else
    QDialog::keyPressEvent(event);
}
