// The main window's reactions to the user: buttons, folder field, selection,
// close (asked while conversions run), drag and drop, the Ctrl hover filter and the version shortcut.
#include <algorithm>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueQt.h"
#include "kxPathItemDelegateQt.h"
#include "kxFileTools.h"
#include "kxStringConvert.h"
#include "kxUsageDataEventRegistry.h"
#include "kxUsageDataStore.h"
#include "kxVersionApplication.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

// Turns clicks, keys, drops and close requests into calls on mApplication, then redraws the parts
// of the window the call may have changed. Table rows are handed over directly as the core's file
// indexes. The handlers event() and eventFilter() look at an event first and pass what they don't
// use to QMainWindow. While IsBusy() holds, a close is only noted, dropped paths stay in
// mPendingDrops, and the Return key opens nothing.
void kxVoximaFileConverterMainWindowQt::on_mInputAddFilesPushButton_clicked()
{
  mApplication->SelectInputFiles();
}

void kxVoximaFileConverterMainWindowQt::on_mSetVoxelSizeButton_clicked()
{
  kxUsageDataStore::IncrementCounter("SetVoxelSizeNumberOfClicks");
  OnVoxelModification();
}

// Counts only double clicks that led to an edit: a row OpenRow refuses leaves the counter alone.
// Return calls OpenRow directly and so is not counted here.
void kxVoximaFileConverterMainWindowQt::OnFileTableWidgetDoubleClicked(const QModelIndex& index)
{
  if (OpenRow(index))
    kxUsageDataStore::IncrementCounter("SetVoxelSizeNumberOfDoubleClicksOnRow");
}

// The index only decides whether to go on; the edit takes the whole selection. With rows 2 and 5
// selected and the index on row 5, only row 5 is checked but both go to EditVoxelSizes. True means
// the edit was started, not that a size changed.
bool kxVoximaFileConverterMainWindowQt::OpenRow(const QModelIndex& index)
{
  // No voxel size mends a row that cannot be read or named.
  if (!index.isValid() || !mApplication->IsConvertible(static_cast<uint64_t>(index.row())))
    return false;
  OnVoxelModification();
  return true;
}

void kxVoximaFileConverterMainWindowQt::OnVoxelModification()
{
  // The edit must come before both redraws, which would otherwise show the state from before it.
  mApplication->EditVoxelSizes(SelectedRows());
  UpdateFileTable();
  UpdateButtons();
}

void kxVoximaFileConverterMainWindowQt::on_mOutputSameFolderRadioButton_clicked(bool checked)
{
  // The signal passes the button's state after the click, so only switching this choice on has an
  // effect. Setting the button from code does not emit clicked and never lands here.
  if (!checked)
    return;
  mApplication->UseSameFolderOutput();
  UpdateOutputControls();
  UpdateFileTable();
}

void kxVoximaFileConverterMainWindowQt::on_mOutputSpecialFolderRadioButton_clicked(bool checked)
{
  if (!checked)
    return;
  mApplication->UseSpecialOutputFolder();
  UpdateOutputControls();
  UpdateFileTable();
}

void kxVoximaFileConverterMainWindowQt::on_mOutputSpecialFolderLineEdit_textChanged()
{
  // textChanged also fires when code puts a different text into the field, not only on typing. The
  // new folder is stored first, so that OnOutputFolderChanged and the table work with it.
  mApplication->SetSpecialOutputFolder(mUi->mOutputSpecialFolderLineEdit->text().toStdString());
  mApplication->OnOutputFolderChanged();
  UpdateFileTable();
}

// The folder was taken on every keystroke (textChanged): nothing is left to do.
void kxVoximaFileConverterMainWindowQt::on_mOutputSpecialFolderLineEdit_editingFinished()
{
}

void kxVoximaFileConverterMainWindowQt::on_mOutputSpecialFolderBrowsePushButton_clicked()
{
  // No result is looked at, so the steps below run whatever the user did in the selection.
  mApplication->SelectOutputFolder();
  mApplication->OnOutputFolderChanged();
  UpdateOutputControls();
  UpdateFileTable();
}

void kxVoximaFileConverterMainWindowQt::on_mOpenFolderPushButton_clicked()
{
  mApplication->OpenOutputFolder();
}

void kxVoximaFileConverterMainWindowQt::on_mFileTableWidget_itemSelectionChanged()
{
  const QModelIndexList rows = mUi->mFileTableWidget->selectionModel()->selectedRows();
  // Index 0 stands for the first row as well as for none or several selected. The index alone
  // therefore can't tell these apart, and UpdateSelectionButtons also checks that exactly one row
  // is selected.
  mApplication->SetCurrentIndex(rows.size() == 1 ? static_cast<uint64_t>(rows.front().row()) : 0);
  UpdateSelectionButtons();
}

std::vector<uint64_t> kxVoximaFileConverterMainWindowQt::SelectedRows() const
{
  // selectedRows() lists a row only when all its columns are selected, and in no sorted order; a
  // caller that needs ascending rows has to sort them.
  std::vector<uint64_t> rows;
  for (const QModelIndex& index : mUi->mFileTableWidget->selectionModel()->selectedRows())
    rows.push_back(static_cast<uint64_t>(index.row()));
  return rows;
}

// With three rows selected, one of them convertible, Remove and Set Voxel Size are enabled and the
// file settings are not, as they need exactly one row. During a busy step all three are off.
void kxVoximaFileConverterMainWindowQt::UpdateSelectionButtons()
{
  const QModelIndexList rows = mUi->mFileTableWidget->selectionModel()->selectedRows();
  const bool selected = mUi->mFileTableWidget->selectionModel()->hasSelection() && !IsBusy();
  mUi->mOutputFileDeletePushButton->setEnabled(selected);
  const bool convertible = std::any_of(rows.begin(), rows.end(), [this](const QModelIndex& row) {
    return mApplication->IsConvertible(static_cast<uint64_t>(row.row()));
  });
  mUi->mSetVoxelSizeButton->setEnabled(selected && convertible);
  mUi->mInputFileSettingsPushButton->setEnabled(selected && rows.size() == 1 &&
                                                mApplication->IsCurrentSeriesAdjustable());
}

// The core refreshes the window itself when the user accepted a new layout.
void kxVoximaFileConverterMainWindowQt::on_mInputFileSettingsPushButton_clicked()
{
  mApplication->ApplyCurrentFileSeriesSettings();
}

void kxVoximaFileConverterMainWindowQt::on_mOutputFileDeletePushButton_clicked()
{
  kxUsageDataStore::IncrementCounter("RemoveSelectedButtonNumberOfClicks");
  std::vector<uint64_t> rows = SelectedRows();
  // Clicking row 5 and then row 2 may give 5, 2; the core gets 2, 5 whatever the order of the
  // clicks.
  std::sort(rows.begin(), rows.end());
  mApplication->RemoveFiles(rows);
}

void kxVoximaFileConverterMainWindowQt::on_mClearPushButton_clicked()
{
  kxUsageDataStore::IncrementCounter("RemoveAllButtonNumberOfClicks");
  mApplication->RemoveAllFiles();
}

void kxVoximaFileConverterMainWindowQt::on_mStartPushButton_clicked()
{
  // onHoverIn looks up this same counter name for its tip, so the two strings must stay equal.
  kxUsageDataStore::IncrementCounter("StartAllButtonNumberOfClicks");
  mApplication->StartAll();
}

void kxVoximaFileConverterMainWindowQt::on_mStopPushButton_clicked()
{
  OnFileConversionCancelled();
}

void kxVoximaFileConverterMainWindowQt::OnFileConversionCancelled()
{
  mApplication->CancelAll();
  RequestUserInterfaceUpdate();
}

void kxVoximaFileConverterMainWindowQt::on_mPreferencesPushButton_clicked()
{
  // Set to 1 rather than incremented: it tells that the preferences were opened at all, while the
  // counter below grows with each click. Without a registry this mark is left out.
  if (kxUsageDataEventRegistry* registry = kxUsageDataStore::GetEventRegistry())
    registry->SetCounter("PreferenceAccessed", 1);
  kxUsageDataStore::IncrementCounter("SettingsNumberOfClicks");
  mApplication->ShowPreferences("Settings");
}

void kxVoximaFileConverterMainWindowQt::on_mPluginReaderToolButton_clicked()
{
  mApplication->ShowConverterPreferences();
  RequestUserInterfaceUpdate();
}

void kxVoximaFileConverterMainWindowQt::on_mAboutPushButton_clicked()
{
  mApplication->ShowAbout();
}

void kxVoximaFileConverterMainWindowQt::OnDeleteFile(int row)
{
  // The row must not be negative: the cast would turn -1 into a huge index.
  mApplication->RemoveFile(static_cast<uint64_t>(row));
}

void kxVoximaFileConverterMainWindowQt::OnCopyProgramVersion()
{
  QGuiApplication::clipboard()->setText(
    QString::fromStdString(kxVersionApplication::GetBuildVersionText()));
}

void kxVoximaFileConverterMainWindowQt::onHoverIn(QObject* watched)
{
  if (watched->objectName() != "mStartPushButton")
    return;
  // Stays 0 without a registry, and the tip then reads "0 clicks".
  int32_t clicks = 0;
  if (kxUsageDataEventRegistry* registry = kxUsageDataStore::GetEventRegistry())
    clicks = registry->GetCounter("StartAllButtonNumberOfClicks");
  QPushButton* button = mUi->mStartPushButton;
  QToolTip::showText(button->mapToGlobal(QPoint(0, 0)), QString::number(clicks) + " clicks", this,
                     button->rect());
}

void kxVoximaFileConverterMainWindowQt::onKeyPressed(QObject*)
{
}

// A tip line wider than the screen is wrapped at its blanks, hyphens and
// slashes; a name without them (words joined by "_") would run past the
// screen's edge. A zero-width space after each "_", and within any longer
// run without a chance to break, lets it wrap there.
static QString kxBreakableTip(const QString& tip)
{
  constexpr int kLongestRun = 40;
  QString breakable;
  int run = 0;
  for (const QChar character : tip)
  {
    breakable += character;
    const bool chance = character.isSpace() || character == '/' || character == '-';
    // Counts the characters since the last chance to break. In a run of 100 letters the breaks go
    // in after the 40th and the 80th; in "ab_cd" one goes in after the "_", and "c" starts again
    // at 1.
    run = chance ? 0 : run + 1;
    if (character == '_' || run == kLongestRun)
    {
      breakable += QChar(0x200B);
      run = 0;
    }
  }
  return breakable;
}

// Serves two watched objects: tool tips arrive at the table's viewport, key presses at the table
// itself. Returning true ends the event here, so the table never sees it.
bool kxVoximaFileConverterMainWindowQt::eventFilter(QObject* watched, QEvent* event)
{
  QTableWidget* files = mUi->mFileTableWidget;
  if (watched == files->viewport() && event->type() == QEvent::ToolTip)
  {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event's position is relative to the viewport, which is what itemAt and indexAt expect.
    // Below the last row there is no item, and the empty tip hides one still showing.
    const QTableWidgetItem* item = files->itemAt(help->pos());
    const QModelIndex index = files->indexAt(help->pos());
    const QString tip =
      item ? mPathDelegate->GetTip(kxPathItemDelegateQt::GetCellOption(files, index), index) : QString();
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), kxBreakableTip(tip), files->viewport(),
                         files->visualItemRect(item));
    return true;
  }
  if (watched != files || event->type() != QEvent::KeyPress)
    return QMainWindow::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // Enter on the numeric keypad carries KeypadModifier; with it masked out, both Enter keys pass
  // the test for no modifiers.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier)
  {
    // Going through click() runs the button's own slot, counter included, and its enabled state
    // also locks the key during a busy step.
    if (mUi->mOutputFileDeletePushButton->isEnabled())
      mUi->mOutputFileDeletePushButton->click();
    return true;
  }
  // Return opens the current row as a double click does, unless a step locks
  // the window.
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier)
  {
    QTableWidget* table = mUi->mFileTableWidget;
    const QModelIndex current = table->currentIndex();
    // OpenRow edits the selection, not the current row. Ctrl+click can leave the current row
    // unselected, and Return would then edit other rows than the one it was pressed on.
    if (!IsBusy() && table->selectionModel()->isRowSelected(current.row(), QModelIndex()))
      OpenRow(current);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool kxVoximaFileConverterMainWindowQt::event(QEvent* event)
{
  switch (event->type())
  {
  case QEvent::Close:
    // The list must not go away under a running analysis: close once it ends.
    if (IsBusy())
    {
      mCloseRequested = true;
      event->ignore();
      return true;
    }
    if (!AskToClose())
    {
      event->ignore();
      return true;
    }
    // Reached when no job was left or the user agreed to stop them. The break then leads to
    // QMainWindow::event, which carries out the close.
    mApplication->CancelRunning();
    break;
  case QEvent::DragEnter:
    if (AcceptDragEnter(static_cast<QDragEnterEvent*>(event)))
      return true;
    break;
  case QEvent::DragMove:
    if (AcceptDragMove(static_cast<QDragMoveEvent*>(event)))
      return true;
    break;
  case QEvent::Drop:
    if (DropFiles(static_cast<QDropEvent*>(event)))
      return true;
    break;
  default:
    break;
  }
  return QMainWindow::event(event);
}

bool kxVoximaFileConverterMainWindowQt::HasUnfinishedJobs() const
{
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  if (!queue)
    return false;
  // A snapshot: jobs may end right after it was taken, which is why AskToClose asks again after
  // its question.
  const std::vector<kxJobInfo> jobs = queue->GetJobs();
  return std::any_of(jobs.begin(), jobs.end(), [](const kxJobInfo& job) {
    return job.mStatus == kxJobInfo::StatusReady || job.mStatus == kxJobInfo::StatusProcessing;
  });
}

// Quitting ends the running conversions and drops the queued ones; the
// images converted before stay written. With any left, the user chooses to
// quit once they are done, to stop them and quit, or to stay.
bool kxVoximaFileConverterMainWindowQt::AskToClose()
{
  // Each new attempt to close withdraws an earlier wish to quit when done, so choosing Cancel now
  // really keeps the window open.
  SetCloseWhenDone(false);
  if (!HasUnfinishedJobs())
    return true;
  QMessageBox question(QMessageBox::Question, "Conversions Running",
                       "Files are still being converted. Quitting now stops the conversions: the "
                       "images converted so far keep their .vxf files, the others are not written.",
                       QMessageBox::NoButton, this);
  QPushButton* wait = question.addButton("Quit When Done", QMessageBox::AcceptRole);
  QPushButton* quit = question.addButton("Stop and Quit", QMessageBox::DestructiveRole);
  question.addButton(QMessageBox::Cancel);
  question.setDefaultButton(wait);
  // Points to a local object, so it is valid only while exec() runs its event loop and must be
  // cleared before this method returns.
  mCloseQuestion = &question;
  question.exec();
  mCloseQuestion = nullptr;
  if (question.clickedButton() == quit)
    return true;
  // The queue may have ended while the question was open.
  if (question.clickedButton() == wait)
  {
    // With the last job already over there is nothing to wait for, so the window closes now
    // instead of waiting for an end that has passed.
    if (!HasUnfinishedJobs())
      return true;
    SetCloseWhenDone(true);
  }
  return false;
}

void kxVoximaFileConverterMainWindowQt::SetCloseWhenDone(bool close)
{
  mCloseWhenDone = close;
  // Built from mTitle each time and not from the title on display, so repeated calls don't pile up
  // the suffix.
  setWindowTitle(close ? mTitle + " (quits when the conversions are done)" : mTitle);
}

bool kxVoximaFileConverterMainWindowQt::AcceptDragEnter(QDragEnterEvent* event)
{
  // A source is set only for drags begun inside this program; these are left to QMainWindow.
  if (event->source() || !event->mimeData()->hasUrls())
    return false;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isValid())
    return false;
  // Only the first URL decides whether the drag is welcome, though DropFiles takes every valid
  // one. True is returned even for a refusal, since the event has been dealt with.
  event->setAccepted(mApplication->CanAddDroppedFile(urls.front().toLocalFile().toStdString()));
  return true;
}

bool kxVoximaFileConverterMainWindowQt::AcceptDragMove(QDragMoveEvent* event)
{
  if (event->source())
    return false;
  event->setAccepted(mApplication->CanAcceptDragMove());
  return true;
}

bool kxVoximaFileConverterMainWindowQt::DropFiles(QDropEvent* event)
{
  if (event->source() || !event->mimeData()->hasUrls())
    return false;
  kxStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isValid())
      paths.push_back(kxFileTools::ToNativePath(url.toLocalFile().toStdString()));
  event->setAccepted(!paths.empty());
  if (paths.empty())
    return true;
  // The analysis runs after the drop returns, so the drag source is not kept
  // waiting; a drop during a running analysis waits until it ends.
  mPendingDrops.insert(mPendingDrops.end(), paths.begin(), paths.end());
  // Runs once control is back in the event loop. If two drops come before that, the first call
  // takes the paths of both and the second finds the list empty.
  QTimer::singleShot(0, this, &kxVoximaFileConverterMainWindowQt::AddPendingDrops);
  return true;
}

void kxVoximaFileConverterMainWindowQt::AddPendingDrops()
{
  // During a busy step the paths stay in the list for a later call.
  if (IsBusy() || mPendingDrops.empty())
    return;
  kxStringList paths;
  // The list is emptied before the analysis starts, because that pumps events: a drop arriving
  // meanwhile goes into the fresh list, and no path is added twice or lost.
  paths.swap(mPendingDrops);
  mApplication->AddInputFiles(paths);
}
