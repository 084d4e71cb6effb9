#pragma once

#include <functional>
#include <memory>

#include <QTableWidget>

#include "kxJobInfo.h"
#include "kxObserver.h"
#include "kxString.h"

class QAction;
class QMenu;
class QTableView;
class kxFileConversionQueueModelQt;
class kxThreadBridge;

// The live table of the conversion queue. Notifications arrive on the
// queue's threads; the job they carry is copied there, under the subject's
// notification, and the copy is handed to the GUI thread, so a later update
// of the subject never changes what an earlier notification reported.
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
  // GUI thread.
  void HandleSubjectUpdate(kxSubject* subject, const kxJobInfo& job);
  static void RunOnGuiThread(kxThreadBridge& bridge, std::function<void()> function);
  void SetupView();
  void CreateContextMenu();

  kxFileConversionQueueModelQt* mModel;
  QTableView* mView;
  QAction* mRemoveProcessedAction = nullptr;
  QAction* mCancelAction = nullptr;
  std::unique_ptr<kxThreadBridge> mBridge;
  bool mAttached = false;
};
