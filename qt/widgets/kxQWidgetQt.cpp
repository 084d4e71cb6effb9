#include "kxQWidgetQt.h"

#include "kxContextHelpQt.h"

kxQWidgetQt::kxQWidgetQt(QWidget* parent, Qt::WindowFlags flags)
  : QWidget(parent, flags), mContextHelp(std::make_shared<kxContextHelpQt>(this, this, true))
{
}

kxQWidgetQt::~kxQWidgetQt() = default;

void kxQWidgetQt::ShowContextHelp()
{
  mContextHelp->OnContextHelp();
}
