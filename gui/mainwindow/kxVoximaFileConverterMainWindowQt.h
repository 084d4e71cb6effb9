#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QMainWindow>

#include "kxObserver.h"
#include "kxStringTools.h"

namespace Ui
{
class kxVoximaFileConverterMainWindowQtClass;
}
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMessageBox;
class QTableWidgetItem;
class kxFileConversionQueueQt;
class kxContextHelpQt;
class kxHoverKeyEventFilter;
class kxPathItemDelegateQt;
class kxProgressStatusBarQt;
class kxVoximaFileConverterApplicationQt;

// The program's main window: the input list of the core, the live queue
// view and the buttons acting on them. It never changes the list itself and
// redraws everything from the core on every update.
//
// While a step on the GUI thread pumps events (the analysis of added files
// runs the event loop for its progress display), every control but the
// progress bar's Cancel is disabled and drops and Close wait, so the list is
// never changed under the core's feet. Close while conversions run or wait
// asks first (see AskToClose).
class kxVoximaFileConverterMainWindowQt : public QMainWindow, public kxObserver
{
  Q_OBJECT
public:
  kxVoximaFileConverterMainWindowQt(kxVoximaFileConverterApplicationQt* application,
                                    const QColor& successColor, const QColor& failureColor,
                                    QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~kxVoximaFileConverterMainWindowQt() override;

  virtual void RequestUserInterfaceUpdate();
  void ShowErrorMessage(const QString& text, const QString& title);
  void OnUpdate(kxSubject* subject) override;

  void RestoreGeometry();
  void SaveGeometry();
  void UpdateOutputControls();
  void UpdateFileTable();
  // The table after an addition, a progress step per row; see
  // kxVoximaFileConverterApplication::ListFiles. The other controls follow at
  // EndBusyStep, once the core has left out the rows a Cancel kept out.
  uint64_t ListFiles(uint64_t kept);
  void UpdateButtons();
  // The controls besides the table: output, buttons, the plug-in button.
  void UpdateControls();
  // The row's colour: invalid voxel size, else some images incomplete or
  // losing tiles, else ready.
  void SetItemBackground(QTableWidgetItem* item, bool valid, bool incomplete);

  // A step that pumps events runs: the controls are locked until it ends.
  void BeginBusyStep();
  void EndBusyStep();
  bool IsBusy() const;

  // Stops observing the preferences and the queue (at exit, before the
  // queue shuts down).
  void DetachFromQueue();
  Ui::kxVoximaFileConverterMainWindowQtClass& GetForm();
  kxFileConversionQueueQt* GetQueueView() const;
  kxProgressStatusBarQt* GetStatusBar() const;

  bool AcceptDragEnter(QDragEnterEvent* event);
  bool AcceptDragMove(QDragMoveEvent* event);
  bool DropFiles(QDropEvent* event);

signals:
  void SignalShowModal();
  void SignalHideModal();
  void SignalUpdateUserInterface();
  void SignalDisplayErrorMessage(QString text, QString title);

public slots:
  void onHoverIn(QObject* watched);
  void onKeyPressed(QObject* watched);
  void on_mInputAddFilesPushButton_clicked();
  void on_mSetVoxelSizeButton_clicked();
  void on_mOutputSameFolderRadioButton_clicked(bool checked);
  void on_mOutputSpecialFolderRadioButton_clicked(bool checked);
  void on_mOutputSpecialFolderLineEdit_textChanged();
  void on_mOutputSpecialFolderLineEdit_editingFinished();
  void on_mOutputSpecialFolderBrowsePushButton_clicked();
  void on_mOpenFolderPushButton_clicked();
  void on_mFileTableWidget_itemSelectionChanged();
  void on_mInputFileSettingsPushButton_clicked();
  void on_mOutputFileDeletePushButton_clicked();
  void on_mPreferencesPushButton_clicked();
  void on_mAboutPushButton_clicked();
  void on_mClearPushButton_clicked();
  void on_mStartPushButton_clicked();
  void on_mStopPushButton_clicked();
  void on_mPluginReaderToolButton_clicked();
  void OnDeleteFile(int row);
  void OnUpdateUserInterface();
  void OnDisplayErrorMessage(QString text, QString title);
  void OnShowModal();
  void OnHideModal();
  void OnCopyProgramVersion();
  void OnFileConversionCancelled();
  void OnVoxelModification();
  void OnFileTableWidgetDoubleClicked(const QModelIndex& index);

protected:
  bool event(QEvent* event) override;
  // Delete in the input list does what Remove Selected does, when it may.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Draws the rows while `goOn` allows the next one; the table ends with the
  // rows drawn, whose number is returned.
  uint64_t DrawFileTable(const std::function<bool(uint64_t row)>& goOn);
  // Fills the table's row `i` with the input's entry and measures it.
  void DrawFileRow(uint64_t i);
  // The voxel sizes of the selected rows, from the row at `index`, when it
  // can take them; false when it cannot.
  bool OpenRow(const QModelIndex& index);
  // Row heights and the widths of the voxel-size and converter columns
  // follow the contents, or are held where they are.
  void SetSizedToContents(bool sized);
  // Also closes the window once the queue is done, when the user asked so.
  void UpdateRunningState();
  // A job of the queue waits or converts.
  bool HasUnfinishedJobs() const;
  // False when the window stays open: conversions run and the user chose to
  // stay, or to quit once they are done.
  bool AskToClose();
  // The title tells that the window waits to quit.
  void SetCloseWhenDone(bool close);
  // Whether the window, without its frame, lies inside the available area of
  // the screen under its centre (a maximised one always does).
  bool IsInsideItsScreen() const;
  // What a busy step locks: every control but the status bar's Cancel.
  std::vector<QWidget*> GetLockedControls() const;
  void UpdateSelectionButtons();
  // The selected rows of the file table, in selection order.
  std::vector<uint64_t> SelectedRows() const;
  // Adds what was dropped, unless a step is still running.
  void AddPendingDrops();

  // Show Help in the context menu, and F1.
  std::unique_ptr<kxContextHelpQt> mContextHelp;
  kxHoverKeyEventFilter* mHoverFilter = nullptr;
  kxPathItemDelegateQt* mPathDelegate = nullptr;
  QColor mSuccessColor;
  QColor mFailureColor;
  std::unique_ptr<Ui::kxVoximaFileConverterMainWindowQtClass> mUi;
  kxVoximaFileConverterApplicationQt* mApplication;
  kxProgressStatusBarQt* mStatusBar = nullptr;
  int mBusySteps = 0;
  bool mCloseRequested = false;
  bool mCloseWhenDone = false;
  // The question AskToClose asks, while it is open.
  QMessageBox* mCloseQuestion = nullptr;
  // The form's title, which the wait to quit adds to.
  QString mTitle;
  kxStringList mPendingDrops;
  bool mAttachedToPreferences = false;
};
