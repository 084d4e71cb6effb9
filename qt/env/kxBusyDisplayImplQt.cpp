#include "kxBusyDisplayImplQt.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "kxApplicationQt.h"
#include "kxQtText.h"

kxBusyDisplayImplQt::kxBusyDisplayImplQt()
  : mDialog(new QDialog(kxApplicationQt::GetMainWidget(), Qt::Dialog | Qt::FramelessWindowHint)),
    mLabel(new QLabel(mDialog))
{
  mDialog->setMinimumSize(320, 160);
  mDialog->setMaximumSize(320, 160);
  mDialog->setModal(true);
  mLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  mLabel->setWordWrap(true);
  QFont font = mLabel->font();
  font.setWeight(75);
  font.setPointSize(10);
  mLabel->setFont(font);
  mLabel->setFrameShape(QFrame::Box);
  mLabel->setFrameShadow(QFrame::Raised);
  mLabel->setLineWidth(1);
  auto* layout = new QVBoxLayout(mDialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mLabel);
}

kxBusyDisplayImplQt::~kxBusyDisplayImplQt()
{
  delete mDialog;
}

void kxBusyDisplayImplQt::Start(const kxString& text)
{
  mLabel->setText(QString::fromStdString(text));
  mDialog->show();
  mDialog->raise();
  mDialog->activateWindow();
  kxProcessEvents();
}

void kxBusyDisplayImplQt::Stop()
{
  mDialog->hide();
}
