#include "kxApplicationQt.h"

namespace
{
QApplication* gApplication = nullptr;
QWidget* gMainWidget = nullptr;
kxString gDelayedErrorMessage;
kxString gDelayedErrorCaption;
} // namespace

kxApplicationQt::~kxApplicationQt() = default;

void kxApplicationQt::SetApplication(QApplication* application)
{
  gApplication = application;
}

QApplication* kxApplicationQt::GetApplication()
{
  return gApplication;
}

void kxApplicationQt::SetMainWidget(QWidget* widget)
{
  gMainWidget = widget;
}

QWidget* kxApplicationQt::GetMainWidget()
{
  return gMainWidget;
}

void kxApplicationQt::SetDelayedErrorMessage(const kxString& message)
{
  gDelayedErrorMessage = message;
}

void kxApplicationQt::SetDelayedErrorCaption(const kxString& caption)
{
  gDelayedErrorCaption = caption;
}

const kxString& kxApplicationQt::GetDelayedErrorMessage()
{
  return gDelayedErrorMessage;
}

const kxString& kxApplicationQt::GetDelayedErrorCaption()
{
  return gDelayedErrorCaption;
}
