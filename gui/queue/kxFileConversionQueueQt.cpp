/*
 * Follows the conversion queue through three of its subjects and shows it in a table view.
 * OnUpdate files each notification under mUpdatesMutex and, unless a request is already pending,
 * asks the GUI thread through the bridge to start a single-shot timer. When that fires,
 * ApplyUpdates takes all that has gathered and passes it to the model: additions, then changes,
 * then removals. User actions go the other way: double clicks and cancelling leave as signals,
 * while removing finished jobs calls the queue directly.
 */
#include "kxFileConversionQueueQt.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxProgressItemDelegateQt.h"
#include "kxSubjectFileConvertInfo.h"
#include "kxThreadBridgeQt.h"

// A free function at global scope, because Q_INIT_RESOURCE cannot be used inside a namespace.
static void kxInitQueueResources()
{
  Q_INIT_RESOURCE(kxgui);
}

kxFileConversionQueueQt::kxFileConversionQueueQt(QWidget* parent, bool withoutStatusColors,
                                                 int32_t showInputColumn)
  : QTableWidget(parent),
    mModel(new kxFileConversionQueueModelQt(showInputColumn, parent, withoutStatusColors)),
    mView(new QTableView(this)), mBridge(std::make_unique<kxThreadBridgeQt>()),
    mApplyTimer(new QTimer(this))
{
  kxInitQueueResources();
  SetupView();
  mApplyTimer->setSingleShot(true);
  mApplyTimer->setInterval(kApplyInterval);
  connect(mApplyTimer, &QTimer::timeout, this, &kxFileConversionQueueQt::ApplyUpdates);
  connect(mView, &QTableView::doubleClicked, this, &kxFileConversionQueueQt::OnDoubleClicked);
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  // Attached last: a notification may come from another thread at once and needs the bridge and
  // the timer in place.
  queue->GetSubjectProgress()->Attach(this);
  queue->GetSubjectConversionAdded()->Attach(this);
  queue->GetSubjectQueueChanged()->Attach(this);
  mAttached = true;
}

kxFileConversionQueueQt::~kxFileConversionQueueQt()
{
  DetachFromQueue();
  // Calls still queued capture this, so they are dropped while the timer they would start still
  // exists.
  mBridge.reset();
}

void kxFileConversionQueueQt::DetachFromQueue()
{
  // Makes a second call harmless: after an explicit detach the destructor no longer touches the
  // queue.
  if (!mAttached)
    return;
  mAttached = false;
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  queue->GetSubjectProgress()->Detach(this);
  queue->GetSubjectConversionAdded()->Detach(this);
  queue->GetSubjectQueueChanged()->Detach(this);
}

kxFileConversionQueueModelQt* kxFileConversionQueueQt::GetModel() const
{
  return mModel;
}

QTableView* kxFileConversionQueueQt::GetView() const
{
  return mView;
}

void kxFileConversionQueueQt::SetupView()
{
  setAccessibleName("kxFileConversionQueueQt");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mView);
  mView->setSortingEnabled(false);
  mView->setAlternatingRowColors(true);
  mView->setSelectionMode(QAbstractItemView::NoSelection);
  mView->setTextElideMode(Qt::ElideMiddle);
  mView->setWordWrap(false);
  mView->horizontalHeader()->setHighlightSections(false);
  mView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  mView->verticalHeader()->hide();
  mView->setItemDelegate(new kxProgressItemDelegateQt(this));
  mView->setModel(mModel);
  // Comes after setModel, since the view has no column to hide before it has a model.
  if (!mModel->IsInputColumnShown())
  {
    mView->hideColumn(0);
    mView->horizontalHeader()->hide();
  }
  mView->setContextMenuPolicy(Qt::CustomContextMenu);
  CreateContextMenu();
  connect(mView, &QWidget::customContextMenuRequested, this,
          &kxFileConversionQueueQt::OnCustomContextMenuRequested);
}

void kxFileConversionQueueQt::CreateContextMenu()
{
  mRemoveProcessedAction = new QAction(tr("Remove Finished Conversions"), this);
  mCancelAction = new QAction(tr("Cancel All"), this);
  connect(mRemoveProcessedAction, &QAction::triggered, this,
          &kxFileConversionQueueQt::OnRemoveProcessedConversions);
  connect(mCancelAction, &QAction::triggered, this, &kxFileConversionQueueQt::OnCancel);
}

QMenu* kxFileConversionQueueQt::BuildContextMenu()
{
  auto* menu = new QMenu(this);
  // Each request builds a new menu that deletes itself on closing; the actions belong to this
  // widget and outlive it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(mRemoveProcessedAction);
  // Offered only while there is something to cancel, as the Cancel All button.
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  if (queue && queue->GetProgressRunningSubject()->GetValue())
  {
    menu->addSeparator();
    menu->addAction(mCancelAction);
  }
  return menu;
}

void kxFileConversionQueueQt::OnCustomContextMenuRequested(const QPoint& point)
{
  BuildContextMenu()->popup(mView->mapToGlobal(point));
}

void kxFileConversionQueueQt::OnRemoveProcessedConversions()
{
  kxFileConversionQueue::GetInstance()->RemoveProcessed();
}

void kxFileConversionQueueQt::OnCancel()
{
  emit Cancelled();
}

void kxFileConversionQueueQt::OnDoubleClicked(const QModelIndex& index)
{
  emit DoubleClicked(mModel->GetJobPath(index));
}

void kxFileConversionQueueQt::OnUpdate(kxSubject* subject)
{
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  const bool added = subject == queue->GetSubjectConversionAdded();
  const bool progress = subject == queue->GetSubjectProgress();
  if (!added && !progress && subject != queue->GetSubjectQueueChanged())
    return;
  kxJobInfo job;
  // Copied before the lock is taken, so threads hold the mutex only to file the job.
  if (added || progress)
    job = static_cast<kxSubjectFileConvertInfo*>(subject)->GetJobInfo();
  {
    std::lock_guard<std::mutex> lock(mUpdatesMutex);
    // A later report replaces an earlier one of the same job: progress 10, 40 and 70 within one
    // interval leave one entry with 70.
    if (added)
      mAddedJobs.push_back(std::move(job));
    else if (progress)
      mChangedJobs[job.mJobId] = std::move(job);
    else
      mJobsRemoved = true;
    // Starting a running timer would begin its interval anew, so a steady stream of reports could
    // put off the update endlessly. One request stands until ApplyUpdates clears the flag.
    if (mApplyAsked)
      return;
    mApplyAsked = true;
  }
  // A QTimer may be started only from its own thread, hence the way through the bridge.
  RunOnGuiThread(*mBridge, [this]() { mApplyTimer->start(); });
}

void kxFileConversionQueueQt::RunOnGuiThread(kxThreadBridge& bridge, std::function<void()> function)
{
  bridge.ExecuteAsync(std::move(function));
}

void kxFileConversionQueueQt::ApplyUpdates()
{
  std::vector<kxJobInfo> added;
  std::unordered_map<int64_t, kxJobInfo> changed;
  bool removed = false;
  {
    // Emptying the containers and clearing mApplyAsked under one lock loses nothing: an update is
    // either in this batch or finds the flag cleared and asks again.
    std::lock_guard<std::mutex> lock(mUpdatesMutex);
    added.swap(mAddedJobs);
    changed.swap(mChangedJobs);
    std::swap(removed, mJobsRemoved);
    mApplyAsked = false;
  }
  // A job is announced before it reports, so its row is there for its
  // updates; one that left the queue meanwhile has its last state, then goes.
  mModel->AddConversionJobs(added);
  // The map's order does not matter, as each job id occurs once.
  for (const auto& update : changed)
    mModel->UpdateConversionJob(update.second);
  // Asks for the ids as they are now, so one pass covers several removals.
  if (removed)
    mModel->KeepConversionJobs(kxFileConversionQueue::GetInstance()->GetJobIds());
  // Mere progress leaves the user's scroll position alone.
  if (!added.empty())
    mView->scrollToBottom();
}
