#pragma once

#include <memory>

#include <QWidget>

#include "kxContextHelpInterface.h"
#include "kxObserver.h"
#include "kxString.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class kxContextHelpQt;

// The strip that shows the progress of long work on the GUI thread and lets
// the user cancel it. It observes the process-wide progress display, which
// must exist when the strip is built. While idle it shows the last notice
// (empty at first); while work runs it shows the text, a bar and Cancel.
// During cancellable work it pumps the GUI thread's events at every refresh,
// so that the window repaints and the Cancel click arrives; a step that
// cannot be cancelled it paints at once, Cancel off. SignalProgressRunning
// tells the window when work begins and ends, so that it can lock its other
// controls meanwhile. GUI thread only.
class kxProgressStatusBarQt : public QWidget, public kxContextHelpInterface, public kxObserver
{
  Q_OBJECT

public:
  explicit kxProgressStatusBarQt(QWidget* parent);
  ~kxProgressStatusBarQt() override;

  void ShowContextHelp() override;
  void OnUpdate(kxSubject* subject) override;

  // Sets the label only when the text differs.
  void SetMessage(const kxString& text);
  // The idle line, until the next notice or the next run; "" clears it.
  void SetNotice(const QString& text);
  void UpdateProgress();
  void HideProgress();
  void ShowProgress();

signals:
  void SignalProgressRunning(bool running);

private slots:
  void on_mProgressCancelPushButton_clicked();

private:
  void SetRunning(bool running);

  std::shared_ptr<kxContextHelpQt> mContextHelp;
  QStackedWidget* mPermanentStackedWidget;
  QProgressBar* mProgressBar;
  QLabel* mMessageLabel;
  QLabel* mNoticeLabel;
  QPushButton* mCancelPushButton;
  bool mCancelRequested = false;
  bool mRunning = false;
};
