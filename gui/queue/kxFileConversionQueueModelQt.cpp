#include "kxFileConversionQueueModelQt.h"

#include <QIcon>

#include "kxColorTools.h"
#include "kxEventLogger.h"
#include "kxFileTools.h"
#include "kxQtColor.h"

kxFileConversionQueueModelQt::kxFileConversionQueueModelQt(int32_t showInputColumn, QObject* parent,
                                                           bool withoutStatusColors)
  : QAbstractItemModel(parent), kxFileConversionQueueModel(showInputColumn, withoutStatusColors)
{
}

void kxFileConversionQueueModelQt::AddConversionJob(const kxJobInfo& job)
{
  const int row = static_cast<int>(mJobs.size());
  beginInsertRows(QModelIndex(), row, row);
  mJobs.push_back(job);
  mRows[job.mJobId] = row;
  endInsertRows();
}

void kxFileConversionQueueModelQt::UpdateConversionJob(const kxJobInfo& job)
{
  if ((job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed) &&
      mLoggedJobs.insert(job.mJobId).second)
  {
    const kxString status = job.mStatus == kxJobInfo::StatusSucceeded ? "Success" : "Fail";
    kxEventLogger::LogEvent(
      "kxFileConversionQueueModelQt::UpdateConversionJob", kxEventLogger::EventCustomOther,
      "File conversion complete, Status = " + status + ", OriginalFormat = " + job.mFileFormat +
        ", Converter = " + kxFileTools::GetBaseName(job.mFileConverter));
  }
  const auto found = mRows.find(job.mJobId);
  if (found == mRows.end())
    return;
  const int row = found->second;
  mJobs[row] = job;
  const int first = IsInputColumnShown() ? 0 : 1;
  emit dataChanged(index(row, first), index(row, columnCount() - 1));
}

void kxFileConversionQueueModelQt::ResetConversionJobs(const std::vector<kxJobInfo>& jobs)
{
  beginResetModel();
  mJobs = jobs;
  mRows.clear();
  for (size_t i = 0; i < mJobs.size(); ++i)
    mRows[mJobs[i].mJobId] = static_cast<int>(i);
  endResetModel();
}

kxString kxFileConversionQueueModelQt::GetJobPath(const QModelIndex& index) const
{
  if (index.row() < 0 || index.row() >= static_cast<int>(mJobs.size()))
    return "";
  return mJobs[index.row()].mOutputPath;
}

QModelIndex kxFileConversionQueueModelQt::index(int row, int column, const QModelIndex&) const
{
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
    return QModelIndex();
  return createIndex(row, column);
}

QModelIndex kxFileConversionQueueModelQt::parent(const QModelIndex&) const
{
  return QModelIndex();
}

int kxFileConversionQueueModelQt::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(mJobs.size());
}

int kxFileConversionQueueModelQt::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : 2;
}

QVariant kxFileConversionQueueModelQt::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= static_cast<int>(mJobs.size()))
    return QVariant();
  const kxJobInfo& job = mJobs[index.row()];
  const bool finished =
    job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed;
  switch (role)
  {
  case Qt::DisplayRole:
    if (index.column() == 0)
      return QString::fromStdString(job.mInputPath);
    if (index.column() == 1)
      return QString::fromStdString(GetOutputText(job));
    return QVariant();
  case ProcessingRole:
    return job.mStatus == kxJobInfo::StatusProcessing;
  case ProgressRole:
    return static_cast<int>(GetProgress(job, index.column()));
  case Qt::BackgroundRole:
  case Qt::ForegroundRole:
  {
    if (IsWithoutStatusColors() || !finished)
      return QVariant();
    const kxColorRGB background = IsPartlyWritten(job)                     ? GetWarningColor()
                                  : job.mStatus == kxJobInfo::StatusFailed ? GetFailColor()
                                  : job.mWarnings.empty()                  ? GetSuccessColor()
                                                                           : GetWarningColor();
    return kxQColorFromRGB(role == Qt::BackgroundRole ? background : kxGetContrastColor(background));
  }
  case Qt::ToolTipRole:
    return QString::fromStdString(GetToolTip(job));
  case Qt::DecorationRole:
    return GetIcon(GetStatusIcon(job));
  default:
    return QVariant();
  }
}

const QIcon& kxFileConversionQueueModelQt::GetIcon(const kxString& path) const
{
  auto found = mStatusIcons.find(path);
  if (found == mStatusIcons.end())
    found = mStatusIcons.emplace(path, QIcon(QString::fromStdString(path))).first;
  return found->second;
}

QVariant kxFileConversionQueueModelQt::headerData(int section, Qt::Orientation orientation,
                                                  int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QVariant();
  if (section == 0)
    return QStringLiteral("Input");
  if (section == 1)
    return QStringLiteral("Output");
  return QVariant();
}

Qt::ItemFlags kxFileConversionQueueModelQt::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::ItemIsEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
