#include "kxQDialogQt.h"

#include "kxContextHelpQt.h"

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
