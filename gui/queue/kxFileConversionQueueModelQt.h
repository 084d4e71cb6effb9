#pragma once

#include <map>
#include <set>
#include <vector>

#include <QAbstractItemModel>
#include <QIcon>

#include "kxFileConversionQueueModel.h"

// The rows of the conversion-queue view: a copy of every job, looked up by
// id. Changed only on the GUI thread.
class kxFileConversionQueueModelQt : public QAbstractItemModel, public kxFileConversionQueueModel
{
  Q_OBJECT
public:
  enum cRole
  {
    ProcessingRole = Qt::UserRole + 1,
    ProgressRole = Qt::UserRole + 2
  };

  kxFileConversionQueueModelQt(int32_t showInputColumn, QObject* parent, bool withoutStatusColors);

  // Rows for the jobs after the last, inserted at once.
  void AddConversionJobs(const std::vector<kxJobInfo>& jobs);
  // Writes the usage line of a finished job (once per job id, however often
  // the final state is reported), then updates its row when the model holds
  // the id: that row alone is signalled changed.
  void UpdateConversionJob(const kxJobInfo& job);
  // Removes the rows of the jobs whose ids `ids` lacks, each run of
  // neighbouring rows at once; the other rows stay as they are.
  void KeepConversionJobs(const std::vector<int64_t>& ids);
  // The output path of the index's job; "" outside the list.
  kxString GetJobPath(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  // The status icon at `path`, loaded once: views ask on every repaint.
  const QIcon& GetIcon(const kxString& path) const;

  std::vector<kxJobInfo> mJobs;
  std::map<int64_t, int> mRows;
  std::set<int64_t> mLoggedJobs;
  mutable std::map<kxString, QIcon> mStatusIcons;
};
