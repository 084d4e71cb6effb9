#include "kxProgressStatusBarQt.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "kxContextHelpQt.h"
#include "kxProgressDisplaySubject.h"

kxProgressStatusBarQt::kxProgressStatusBarQt(QWidget* parent)
  : QWidget(parent), mPermanentStackedWidget(new QStackedWidget(this)), mProgressBar(new QProgressBar()),
    mMessageLabel(new QLabel()), mNoticeLabel(new QLabel()),
    mCancelPushButton(new QPushButton(tr("Cancel")))
{
  setAccessibleName("kxProgressStatusBarQt");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mPermanentStackedWidget->setObjectName("mPermanentStackedWidget_QStackedWidget");
  // The strip takes the room its window has, down to a narrow message.
  mPermanentStackedWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  mPermanentStackedWidget->setFrameShape(QFrame::NoFrame);
  layout->addWidget(mPermanentStackedWidget);

  auto* idlePage = new QWidget();
  auto* idleLayout = new QHBoxLayout(idlePage);
  idleLayout->setContentsMargins(0, 0, 0, 0);
  idleLayout->setSpacing(2);
  idleLayout->addStretch();
  mNoticeLabel->setObjectName("mNoticeLabel");
  idleLayout->addWidget(mNoticeLabel);

  auto* busyPage = new QWidget();
  auto* busyLayout = new QHBoxLayout(busyPage);
  busyLayout->setContentsMargins(0, 0, 0, 0);
  busyLayout->setSpacing(2);
  mMessageLabel->setObjectName("mMessageLabel");
  mMessageLabel->setMinimumWidth(240);
  mMessageLabel->setMaximumWidth(400);
  mMessageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  mProgressBar->setTextVisible(true);
  mProgressBar->setMinimumWidth(220);
  mProgressBar->setMinimumHeight(19);
  mProgressBar->setMaximumHeight(19);
  mProgressBar->setValue(0);
  busyLayout->addStretch();
  busyLayout->addWidget(mMessageLabel);
  busyLayout->addWidget(mProgressBar);
  busyLayout->addSpacing(2);
  busyLayout->addWidget(mCancelPushButton);

  mPermanentStackedWidget->insertWidget(0, idlePage);
  mPermanentStackedWidget->insertWidget(1, busyPage);
  mPermanentStackedWidget->setCurrentIndex(0);

  mContextHelp = std::make_shared<kxContextHelpQt>(this, this, true);
  mCancelPushButton->setObjectName("mProgressCancelPushButton");
  connect(mCancelPushButton, SIGNAL(clicked()), this, SLOT(on_mProgressCancelPushButton_clicked()));

  // Without a progress display the strip simply stays empty.
  if (kxProgressDisplaySubject* display = kxProgressDisplaySubject::GetInstance())
  {
    display->GetBeginSubject().Attach(this);
    display->GetEndSubject().Attach(this);
    display->GetIdleSubject().Attach(this);
    display->GetUpdateSubject().Attach(this);
  }
}

kxProgressStatusBarQt::~kxProgressStatusBarQt()
{
  mContextHelp.reset();
  DetachAll();
}

void kxProgressStatusBarQt::ShowContextHelp()
{
  mContextHelp->OnContextHelp();
}

void kxProgressStatusBarQt::OnUpdate(kxSubject* subject)
{
  kxProgressDisplaySubject* display = kxProgressDisplaySubject::GetInstance();
  if (!display)
    return;
  if (subject == &display->GetBeginSubject())
  {
    mPermanentStackedWidget->setCurrentIndex(1);
    SetMessage(display->GetText());
    SetNotice(QString());
    mCancelRequested = false;
    SetRunning(true);
  }
  else if (subject == &display->GetEndSubject())
  {
    HideProgress();
    mCancelRequested = false;
    SetRunning(false);
  }
  else if (subject == &display->GetIdleSubject())
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Ends the run at once (end notification); the step that sent this
    // notification then throws kxInterruptedException.
    if (mCancelRequested)
      display->Cancel();
  }
  else if (subject == &display->GetUpdateSubject())
    UpdateProgress();
}

void kxProgressStatusBarQt::SetMessage(const kxString& text)
{
  const QString message = QString::fromStdString(text);
  if (mMessageLabel->text() != message)
    mMessageLabel->setText(message);
}

void kxProgressStatusBarQt::SetNotice(const QString& text)
{
  mNoticeLabel->setText(text);
}

void kxProgressStatusBarQt::UpdateProgress()
{
  kxProgressDisplaySubject* display = kxProgressDisplaySubject::GetInstance();
  if (!display)
    return;
  SetMessage(display->GetText());
  mProgressBar->setRange(display->GetMinimum(), display->GetMaximum());
  mCancelPushButton->setEnabled(display->IsCancelable());
  mProgressBar->setValue(display->GetValue());
  // A step that cannot be cancelled pumps no events: paint its state now,
  // or the strip would show the step before it, Cancel still usable. Not
  // once it is full: what filled it is painted with it, laid out, by the
  // event loop, and the whole window is painted there.
  if (!display->IsCancelable() && display->GetValue() < display->GetMaximum() && isVisible())
    repaint();
}

void kxProgressStatusBarQt::HideProgress()
{
  mMessageLabel->setText(QString());
  mPermanentStackedWidget->setCurrentIndex(0);
}

void kxProgressStatusBarQt::ShowProgress()
{
  mPermanentStackedWidget->setCurrentIndex(1);
  if (kxProgressDisplaySubject* display = kxProgressDisplaySubject::GetInstance())
    SetMessage(display->GetText());
}

void kxProgressStatusBarQt::on_mProgressCancelPushButton_clicked()
{
  mCancelRequested = true;
}

void kxProgressStatusBarQt::SetRunning(bool running)
{
  if (mRunning == running)
    return;
  mRunning = running;
  emit SignalProgressRunning(running);
}
