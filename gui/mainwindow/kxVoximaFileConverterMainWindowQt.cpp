#include "kxVoximaFileConverterMainWindowQt.h"

#include <algorithm>

#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include "kxApplicationQt.h"
#include "kxContextHelpQt.h"
#include "kxConverterProtocol.h"
#include "kxException.h"
#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueQt.h"
#include "kxFileTools.h"
#include "kxHoverKeyEventFilter.h"
#include "kxInterruptedException.h"
#include "kxPathItemDelegateQt.h"
#include "kxProgress.h"
#include "kxProgressStatusBarQt.h"
#include "kxQtScreen.h"
#include "kxQtText.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"
#include "kxUsageDataEventRegistry.h"
#include "kxUsageDataStore.h"
#include "kxVersionApplication.h"
#include "kxVoxelSize.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

// The orange line under a red row, by what mends the red rows: a voxel size,
// removal (the input cannot be read or named), or both.
static const char* const kVoxelSizeWarning =
  "Correct voxel size by double-clicking on red files to enable \"Start All\"";
static const char* const kRemovalWarning =
  "Remove the red files that cannot be converted to enable \"Start All\"";
static const char* const kRemovalAndVoxelSizeWarning =
  "Remove the red files that cannot be converted and correct the voxel size of the other red "
  "files by double-clicking on them to enable \"Start All\"";

kxVoximaFileConverterMainWindowQt::kxVoximaFileConverterMainWindowQt(
  kxVoximaFileConverterApplicationQt* application, const QColor& successColor, const QColor& failureColor,
  QWidget* parent, Qt::WindowFlags flags)
  : QMainWindow(parent, flags), mSuccessColor(successColor), mFailureColor(failureColor),
    mUi(std::make_unique<Ui::kxVoximaFileConverterMainWindowQtClass>()), mApplication(application)
{
  mUi->setupUi(this);
  mTitle = windowTitle();
  mUi->mStopPushButton->setEnabled(false);
  mUi->mOutputFileDeletePushButton->setEnabled(false);
  mUi->mInputFileSettingsPushButton->setEnabled(false);
  mUi->mSetVoxelSizeButton->setEnabled(false);
  mApplication->GetPreferencesSubject().Attach(this);
  mAttachedToPreferences = true;

  QTableWidget* table = mUi->mFileTableWidget;
  table->setColumnCount(4);
  table->setSortingEnabled(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // A row is as high as its lines: wrapped to its columns' widths, which the
  // end of a listing changes, it would change height there.
  table->setWordWrap(false);
  mPathDelegate = new kxPathItemDelegateQt({0, 1}, table);
  table->setItemDelegate(mPathDelegate);
  SetSizedToContents(true);
  table->verticalHeader()->hide();
  table->setAlternatingRowColors(true);

  mUi->mWarningLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  mUi->mWarningLabel->setStyleSheet("color: #cb4b16");
  mUi->mWarningLabel->setText(kVoxelSizeWarning);

  mUi->mPluginReaderToolButton->setIcon(QIcon(":/kxVoximaFileConverter/DownloadReaderPluginsNarrow.png"));
  mUi->mPluginReaderToolButton->setStyleSheet("QToolButton { background-color: #b4460f; color: #ffffff}");
  mUi->mPluginReaderToolButton->setText("Download\nVoximaConvert-\nBioformats\nPlugin");
  mUi->mPluginReaderToolButton->setToolTip(
    "Download the latest VoximaConvertBioformats installer from the web.");
  mUi->mOpenFolderPushButton->setToolTip("Show in Explorer");

  connect(this, &kxVoximaFileConverterMainWindowQt::SignalUpdateUserInterface, this,
          &kxVoximaFileConverterMainWindowQt::OnUpdateUserInterface);
  connect(this, &kxVoximaFileConverterMainWindowQt::SignalDisplayErrorMessage, this,
          &kxVoximaFileConverterMainWindowQt::OnDisplayErrorMessage);
  connect(this, &kxVoximaFileConverterMainWindowQt::SignalShowModal, this,
          &kxVoximaFileConverterMainWindowQt::OnShowModal);
  connect(this, &kxVoximaFileConverterMainWindowQt::SignalHideModal, this,
          &kxVoximaFileConverterMainWindowQt::OnHideModal);
  connect(mUi->mFileTableWidgetProcessing, &kxFileConversionQueueQt::Cancelled, this,
          &kxVoximaFileConverterMainWindowQt::OnFileConversionCancelled);
  connect(table, &QTableWidget::doubleClicked, this,
          &kxVoximaFileConverterMainWindowQt::OnFileTableWidgetDoubleClicked);

  table->installEventFilter(this);
  table->viewport()->installEventFilter(this);

  // A shortcut, not an action of the window: the window's actions make up its
  // context menu, which holds Show Help only.
  new QShortcut(QKeySequence("Ctrl+Shift+J"), this, SLOT(OnCopyProgramVersion()));
  mContextHelp = std::make_unique<kxContextHelpQt>(this, nullptr, true);

  mStatusBar = new kxProgressStatusBarQt(this);
  mUi->mStatusLayout->addWidget(mStatusBar);

  mHoverFilter = new kxHoverKeyEventFilter(mUi->mStartPushButton);
  connect(mHoverFilter, &kxHoverKeyEventFilter::HoverIn, this,
          &kxVoximaFileConverterMainWindowQt::onHoverIn);
  connect(mHoverFilter, &kxHoverKeyEventFilter::KeyPressed, this,
          &kxVoximaFileConverterMainWindowQt::onKeyPressed);
  connect(mHoverFilter, &kxHoverKeyEventFilter::KeyReleased, this,
          &kxVoximaFileConverterMainWindowQt::onKeyPressed);
  mUi->mStartPushButton->installEventFilter(mHoverFilter);
  mUi->centralWidget->installEventFilter(mHoverFilter);
}

kxVoximaFileConverterMainWindowQt::~kxVoximaFileConverterMainWindowQt()
{
  DetachFromQueue();
}

void kxVoximaFileConverterMainWindowQt::DetachFromQueue()
{
  if (mAttachedToPreferences)
  {
    mApplication->GetPreferencesSubject().Detach(this);
    mAttachedToPreferences = false;
  }
  mUi->mFileTableWidgetProcessing->DetachFromQueue();
}

Ui::kxVoximaFileConverterMainWindowQtClass& kxVoximaFileConverterMainWindowQt::GetForm()
{
  return *mUi;
}

kxFileConversionQueueQt* kxVoximaFileConverterMainWindowQt::GetQueueView() const
{
  return mUi->mFileTableWidgetProcessing;
}

kxProgressStatusBarQt* kxVoximaFileConverterMainWindowQt::GetStatusBar() const
{
  return mStatusBar;
}

void kxVoximaFileConverterMainWindowQt::RequestUserInterfaceUpdate()
{
  emit SignalUpdateUserInterface();
}

void kxVoximaFileConverterMainWindowQt::ShowErrorMessage(const QString& text, const QString& title)
{
  emit SignalDisplayErrorMessage(text, title);
}

void kxVoximaFileConverterMainWindowQt::OnUpdate(kxSubject*)
{
  // The core has applied the preferences (the output names are made)
  // before the subject called any observer.
  OnUpdateUserInterface();
}

void kxVoximaFileConverterMainWindowQt::OnUpdateUserInterface()
{
  UpdateFileTable();
  UpdateControls();
}

void kxVoximaFileConverterMainWindowQt::UpdateControls()
{
  UpdateOutputControls();
  UpdateButtons();
  mUi->mPluginReaderToolButton->setVisible(mApplication->ShowPluginButton());
}

void kxVoximaFileConverterMainWindowQt::OnDisplayErrorMessage(QString text, QString title)
{
  QMessageBox::critical(this, title, text, QMessageBox::Ok);
}

void kxVoximaFileConverterMainWindowQt::OnShowModal()
{
  UpdateRunningState();
}

void kxVoximaFileConverterMainWindowQt::OnHideModal()
{
  UpdateRunningState();
}

// The queue's threads may deliver Show and Hide out of order: the button
// follows the queue's present state, not the order of the signals.
void kxVoximaFileConverterMainWindowQt::UpdateRunningState()
{
  const bool running = kxFileConversionQueue::GetInstance()->GetProgressRunningSubject()->GetValue();
  mUi->mStopPushButton->setEnabled(running && !IsBusy());
  if (running || HasUnfinishedJobs())
    return;
  // The question to quit asks about nothing any more: it takes its default
  // answer, to quit once nothing runs.
  if (mCloseQuestion)
    mCloseQuestion->defaultButton()->click();
  else if (mCloseWhenDone)
    QTimer::singleShot(0, this, &QWidget::close);
}

// "loses image 3 of 3", "loses images 2, 3 of 3": the images of a row that
// will fail, numbered from 1.
static QString kxLostImagesText(const std::vector<size_t>& lost, uint64_t images)
{
  QStringList numbers;
  for (size_t image : lost)
    numbers << QString::number(image + 1);
  return QString("loses image%1 %2 of %3")
    .arg(lost.size() == 1 ? "" : "s")
    .arg(numbers.join(", "))
    .arg(images);
}

// The status text of a row's input or output; on an invalid row "File is
// ready." gives way to the voxel-size verdict.
static QString kxRowStatusTip(const kxString& info, bool valid, const QString& verdict)
{
  const QString text = QString::fromStdString(info);
  const QString ready = QString::fromStdString(kxVoximaFileConverterApplication::GetStateText(
    kxVoximaFileConverterApplication::cFileInfo::StateReady));
  if (valid || verdict.isEmpty() || !text.startsWith(ready))
    return text;
  return verdict + text.mid(ready.size());
}

void kxVoximaFileConverterMainWindowQt::UpdateFileTable()
{
  DrawFileTable([](uint64_t) { return true; });
}

uint64_t kxVoximaFileConverterMainWindowQt::ListFiles(uint64_t kept)
{
  // A step per row: the bar moves while the rows are drawn, and the user's
  // Cancel arrives between two of them.
  kxProgress progress(std::max<uint64_t>(mApplication->GetNumberOfFiles(), 1), "", true);
  bool cancelled = false;
  return DrawFileTable([&](uint64_t row) {
    if (!cancelled && row > 0)
    {
      try
      {
        progress.Increment(1);
      }
      catch (const kxInterruptedException&)
      {
        cancelled = true;
      }
    }
    return !cancelled || row < kept;
  });
}

uint64_t kxVoximaFileConverterMainWindowQt::DrawFileTable(const std::function<bool(uint64_t row)>& goOn)
{
  QTableWidget* table = mUi->mFileTableWidget;
  table->clear();
  table->setHorizontalHeaderLabels({"Input", "Output", "Voxel Size", "Converting with"});
  // Sized to their contents, the headers measure every row at each layout,
  // and a progress step lays the table out: the sizes are held while the
  // rows are drawn and measured once after them. Each row is measured as it
  // is drawn too, so that it keeps its height when the listing ends.
  SetSizedToContents(false);
  table->setColumnHidden(3, !mApplication->IsPluginConverterUsable());
  const uint64_t count = mApplication->GetNumberOfFiles();
  table->setRowCount(static_cast<int>(count));
  uint64_t i = 0;
  for (; i < count && goOn(i); ++i)
    DrawFileRow(i);
  table->setRowCount(static_cast<int>(i));
  SetSizedToContents(true);
  return i;
}

// The voxel sizes of a row as the table shows them: the aggregate, and where
// the images of one file differ a line saying so and which sizes are the
// user's.
static QString kxVoxelSizeText(kxVoximaFileConverterApplication& application, uint64_t row,
                               const kxVoxelSize& aggregate)
{
  QString text = QString::fromStdString(aggregate.GetX().ToString() + ", " + aggregate.GetY().ToString() +
                                        ", " + aggregate.GetZ().ToString());
  const kxString difference = application.GetVoxelSizeDifferenceText(row);
  if (!difference.empty())
    text += "\n" + QString::fromStdString(difference);
  return text;
}

// The voxel-size verdict, a blank line and each image's size. Only an
// unknown size keeps a row from Start: the user types it.
static QString kxVoxelSizeTip(kxVoximaFileConverterApplication& application, uint64_t row,
                              uint64_t images, bool valid)
{
  QString tip;
  if (images > 0)
  {
    if (valid)
      tip = images == 1 ? "Voxel size is valid." : "Voxel sizes are valid.";
    else if (images == 1)
      tip = "Voxel size is unknown: double-click the row to type it.";
    else
      tip = "Voxel sizes of some images are unknown: double-click the row to type them.";
  }
  tip += "\n";
  for (const kxString& line : application.GetImageVoxelSizeTexts(row))
    tip += "\n" + QString::fromStdString(line);
  return tip;
}

void kxVoximaFileConverterMainWindowQt::DrawFileRow(uint64_t i)
{
  const kxVoxelSize aggregate = kxVoxelSize::Aggregate(mApplication->GetVoxelSizes(i));
  const uint64_t images = mApplication->GetNumberOfImages(i);
  const bool valid = aggregate.IsSet();
  const kxString converter = mApplication->GetFileConverter(i);

  const QString tip = kxVoxelSizeTip(*mApplication, i, images, valid);
  const QString verdict = tip.section('\n', 0, 0);
  auto* input = new QTableWidgetItem(QString::fromStdString(mApplication->GetInputPath(i)));
  const kxStringList warnings = mApplication->GetInputWarnings(i);
  input->setToolTip(kxRowStatusTip(mApplication->GetInputInfoText(i, warnings), valid, verdict));
  // An output that will not be whole is marked where the user looks, on top
  // of the row's voxel-size colour; the tool tip gives each text in full.
  // Images that will fail (incomplete or unreadable) turn a ready row
  // amber and the row names them; images whose tiles lie far apart (a
  // mostly empty canvas), that lack tiles damaged beyond mending, that lose
  // the pages after an early end of their file or that are read as a plain
  // stack, which convert, turn it amber too. The output gives the warnings
  // as the input does, whatever the row's colour; the voxel size of an amber
  // row gives them too.
  const std::vector<size_t> incomplete = mApplication->GetIncompleteImages(i);
  const bool amber = !incomplete.empty() || mApplication->HasImagesToCheck(i);
  QString said;
  for (const kxString& warning : warnings)
    said += "\n" + QString::fromStdString(kxToSentence(warning));
  const QString lost = amber ? said : QString();
  if (!warnings.empty())
  {
    input->setIcon(QIcon(":/kxVoximaFileConverter/kxIconWarning024Colored.png"));
    input->setText(input->text() + "\n" +
                   (incomplete.empty()
                      ? QString::fromStdString(kxConverterProtocol::SummarizeWarnings(warnings))
                      : kxLostImagesText(incomplete, images)));
  }
  auto* output = new QTableWidgetItem(QString::fromStdString(mApplication->GetOutputPath(i)));
  output->setToolTip(kxRowStatusTip(mApplication->GetOutputInfoText(i), valid, verdict) + said);
  auto* voxel = new QTableWidgetItem(kxVoxelSizeText(*mApplication, i, aggregate));
  voxel->setToolTip(tip + (lost.isEmpty() ? "" : "\n" + lost));
  auto* converterItem = new QTableWidgetItem(QString::fromStdString(kxFileTools::GetBaseName(converter)));
  converterItem->setToolTip(QString::fromStdString(converter));

  QTableWidget* table = mUi->mFileTableWidget;
  const int row = static_cast<int>(i);
  QTableWidgetItem* items[4] = {input, output, voxel, converterItem};
  for (int column = 0; column < 4; ++column)
  {
    items[column]->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    SetItemBackground(items[column], valid, amber);
    table->setItem(row, column, items[column]);
  }
  table->resizeRowToContents(row);
}

void kxVoximaFileConverterMainWindowQt::SetSizedToContents(bool sized)
{
  QTableWidget* table = mUi->mFileTableWidget;
  const QHeaderView::ResizeMode mode = sized ? QHeaderView::ResizeToContents : QHeaderView::Fixed;
  table->verticalHeader()->setSectionResizeMode(mode);
  table->horizontalHeader()->setSectionResizeMode(2, mode);
  table->horizontalHeader()->setSectionResizeMode(3, mode);
  if (!sized)
    return;
  // The sizes now, not at the headers' next timer: the status bar may paint
  // the window before the event loop runs again.
  table->verticalHeader()->resizeSections(QHeaderView::ResizeToContents);
  table->resizeColumnToContents(2);
  table->resizeColumnToContents(3);
}

void kxVoximaFileConverterMainWindowQt::SetItemBackground(QTableWidgetItem* item, bool valid,
                                                          bool incomplete)
{
  // The status colours are translucent tints over the theme's table
  // background, so the theme's own text colour stays readable on them; a fixed
  // text colour is unreadable in one kind of theme or the other.
  // Amber: ready, but some images will fail or lose tiles or pages.
  static const QColor kIncompleteColor(255, 170, 0, 80);
  item->setBackground(!valid ? mFailureColor : incomplete ? kIncompleteColor : mSuccessColor);
}

void kxVoximaFileConverterMainWindowQt::UpdateOutputControls()
{
  const bool special = mApplication->IsSpecialOutputFolder();
  mUi->mOutputSameFolderRadioButton->setChecked(mApplication->IsSameFolderOutput());
  mUi->mOutputSpecialFolderRadioButton->setChecked(special);
  const QString folder = QString::fromStdString(mApplication->GetSpecialOutputFolder());
  if (mUi->mOutputSpecialFolderLineEdit->text() != folder)
    mUi->mOutputSpecialFolderLineEdit->setText(folder);
  mUi->mOutputSpecialFolderLineEdit->setEnabled(special);
  mUi->mOutputSpecialFolderBrowsePushButton->setEnabled(special);
  mUi->mOpenFolderPushButton->setEnabled(special);
}

void kxVoximaFileConverterMainWindowQt::UpdateButtons()
{
  const bool busy = IsBusy();
  const bool filled = mApplication->GetNumberOfFiles() > 0;
  const bool allValid = mApplication->AreAllVoxelSizesValid();
  mUi->mStartPushButton->setEnabled(allValid && !busy);
  mUi->mClearPushButton->setEnabled(filled && !busy);
  mUi->mWarningLabel->setVisible(filled && !allValid);
  bool voxelSizeMends = false;
  bool removalMends = false;
  for (uint64_t row = 0; !allValid && row < mApplication->GetNumberOfFiles(); ++row)
    if (!mApplication->IsVoxelSizeValid(row))
      (mApplication->IsConvertible(row) ? voxelSizeMends : removalMends) = true;
  mUi->mWarningLabel->setText(!removalMends    ? kVoxelSizeWarning
                              : voxelSizeMends ? kRemovalAndVoxelSizeWarning
                                               : kRemovalWarning);
}

std::vector<QWidget*> kxVoximaFileConverterMainWindowQt::GetLockedControls() const
{
  return {mUi->mInputGroupBox,
          mUi->mOutputGroupBox,
          mUi->mPluginReaderToolButton,
          mUi->mFileTableWidget,
          mUi->mFileTableWidgetProcessing,
          mUi->mSelectedInputGroupBox,
          mUi->mSetVoxelSizeButton,
          mUi->mOutputFileDeletePushButton,
          mUi->mClearPushButton,
          mUi->mStartPushButton,
          mUi->mStopPushButton,
          mUi->mPreferencesPushButton,
          mUi->mAboutPushButton};
}

void kxVoximaFileConverterMainWindowQt::BeginBusyStep()
{
  if (mBusySteps++ > 0)
    return;
  for (QWidget* widget : GetLockedControls())
    widget->setEnabled(false);
}

void kxVoximaFileConverterMainWindowQt::EndBusyStep()
{
  if (mBusySteps == 0 || --mBusySteps > 0)
    return;
  // Everything back on; the refresh below turns off what the state forbids.
  // The table is as the step left it: every change of the list redraws it.
  for (QWidget* widget : GetLockedControls())
    widget->setEnabled(true);
  UpdateControls();
  UpdateSelectionButtons();
  UpdateRunningState();
  if (!mPendingDrops.empty())
    QTimer::singleShot(0, this, &kxVoximaFileConverterMainWindowQt::AddPendingDrops);
  if (mCloseRequested)
  {
    mCloseRequested = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

bool kxVoximaFileConverterMainWindowQt::IsBusy() const
{
  return mBusySteps > 0;
}

void kxVoximaFileConverterMainWindowQt::RestoreGeometry()
{
  const kxString stored = mApplication->GetPreference("MainWindow", "Geometry");
  // Geometry that does not decode or restore (a damaged settings file) is
  // ignored: the window opens centred, at its form's size where the screen
  // has room for it.
  bool restored = false;
  if (!stored.empty())
  {
    try
    {
      restored = restoreGeometry(kxQByteArrayFromBase64(stored));
    }
    catch (const kxException&)
    {
    }
  }
  // A stored size that a larger screen, or an older form, allowed is fitted
  // into this screen like the form's own; one that fits stays where it was.
  if (!restored || !IsInsideItsScreen())
    kxFitWindowIntoScreen(this, size());
  const float width = (static_cast<float>(this->width()) - 120.0f) * 0.5f;
  QHeaderView* header = mUi->mFileTableWidget->horizontalHeader();
  if (width > static_cast<float>(header->defaultSectionSize()))
    header->setDefaultSectionSize(static_cast<int>(width));
}

bool kxVoximaFileConverterMainWindowQt::IsInsideItsScreen() const
{
  if (isMaximized() || isFullScreen())
    return true;
  const QScreen* screen = QGuiApplication::screenAt(geometry().center());
  return screen && screen->availableGeometry().contains(geometry());
}

void kxVoximaFileConverterMainWindowQt::SaveGeometry()
{
  mApplication->SetPreference("MainWindow", "Geometry", kxBase64FromQByteArray(saveGeometry()));
}
