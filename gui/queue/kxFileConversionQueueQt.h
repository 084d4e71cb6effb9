#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QTableWidget>

#include "kxJobInfo.h"
#include "kxObserver.h"
#include "kxString.h"

class QAction;
class QMenu;
class QTableView;
class QTimer;
class kxFileConversionQueueModelQt;
class kxThreadBridge;

// The live table of the conversion queue. Notifications arrive on the
// queue's threads; the job they carry is copied there, under the subject's
// notification, so a later update of the subject never changes what an
// earlier notification reported. The copies wait for the GUI thread, which
// takes all that arrived meanwhile at most every kApplyInterval: the added
// jobs in order, the latest state of each other job and whether the queue
// lost jobs. It so does work for the rows changed, however long the queue
// and however fast its workers report.
class kxFileConversionQueueQt : public QTableWidget, public kxObserver
{
  Q_OBJECT
public:
  kxFileConversionQueueQt(QWidget* parent, bool withoutStatusColors = false, int32_t showInputColumn = 1);
  // Detaches from the queue, then drops the bridge with the calls still queued.
  ~kxFileConversionQueueQt() override;

  // Any thread.
  void OnUpdate(kxSubject* subject) override;
  // Stops observing the queue; called before the queue shuts down.
  void DetachFromQueue();

  kxFileConversionQueueModelQt* GetModel() const;
  QTableView* GetView() const;
  QMenu* BuildContextMenu();

signals:
  void DoubleClicked(kxString outputPath);
  void Cancelled();

public slots:
  void OnRemoveProcessedConversions();
  void OnCancel();
  void OnDoubleClicked(const QModelIndex& index);
  void OnCustomContextMenuRequested(const QPoint& point);

private:
  // Milliseconds a burst of updates gathers before the GUI thread applies it.
  static constexpr int kApplyInterval = 25;

  // GUI thread: brings the rows up to the updates kept since the last call.
  void ApplyUpdates();
  static void RunOnGuiThread(kxThreadBridge& bridge, std::function<void()> function);
  void SetupView();
  void CreateContextMenu();

  kxFileConversionQueueModelQt* mModel;
  QTableView* mView;
  QAction* mRemoveProcessedAction = nullptr;
  QAction* mCancelAction = nullptr;
  std::unique_ptr<kxThreadBridge> mBridge;
  bool mAttached = false;
  // Runs ApplyUpdates once a burst of updates has had kApplyInterval to gather.
  QTimer* mApplyTimer;

  // The updates not applied yet, kept by the notifying threads.
  std::mutex mUpdatesMutex;
  std::vector<kxJobInfo> mAddedJobs;
  std::unordered_map<int64_t, kxJobInfo> mChangedJobs;
  bool mJobsRemoved = false;
  // The GUI thread was asked to start mApplyTimer and has not applied since.
  bool mApplyAsked = false;
};
