/*
 * Presents the conversion jobs to Qt views as a flat table with one row per job and two columns,
 * input and output. mJobs holds the rows in order and mRows maps a job id to its row, so both must
 * change together: adding appends to both, and removing rebuilds the map. Updates find their row
 * through the map, and data answers the views from the stored job, with texts, icon paths and
 * colours taken from the base class.
 */
#include "kxFileConversionQueueModelQt.h"

#include <unordered_set>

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

void kxFileConversionQueueModelQt::AddConversionJobs(const std::vector<kxJobInfo>& jobs)
{
  // An empty batch would give beginInsertRows a last row before the first.
  if (jobs.empty())
    return;
  const int first = static_cast<int>(mJobs.size());
  // The last row is inclusive: 3 jobs added to 5 give rows 5 to 7.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(jobs.size()) - 1);
  for (const kxJobInfo& job : jobs)
  {
    // Taken before push_back, the size is the row the job is about to get.
    mRows[job.mJobId] = static_cast<int>(mJobs.size());
    mJobs.push_back(job);
  }
  endInsertRows();
}

void kxFileConversionQueueModelQt::UpdateConversionJob(const kxJobInfo& job)
{
  // insert reports true only for an id it did not hold yet, so repeated updates of a finished job
  // log one event. This comes before the row lookup, so a job no longer in the table is logged as
  // well.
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
  // The job is stored before the signals go out, because views answer them by reading data again.
  mJobs[row] = job;
  // A cell at a time: a view repaints the cell of a one-cell change only,
  // and nothing when it is scrolled out, but all it shows for a wider one.
  for (int column = IsInputColumnShown() ? 0 : 1; column < columnCount(); ++column)
    emit dataChanged(index(row, column), index(row, column));
}

void kxFileConversionQueueModelQt::KeepConversionJobs(const std::vector<int64_t>& ids)
{
  const std::unordered_set<int64_t> kept(ids.begin(), ids.end());
  const auto isGone = [&](int row) { return kept.count(mJobs[row].mJobId) == 0; };
  // From the last row up, so that the rows above a run keep their numbers.
  bool removed = false;
  // Each pass removes a whole run of neighbouring rows. With five rows of which 0 and 3 are kept,
  // row 4 goes first, then rows 1 to 2 together.
  for (int last = rowCount() - 1; last >= 0; --last)
  {
    if (!isGone(last))
      continue;
    int first = last;
    while (first > 0 && isGone(first - 1))
      --first;
    beginRemoveRows(QModelIndex(), first, last);
    mJobs.erase(mJobs.begin() + first, mJobs.begin() + last + 1);
    endRemoveRows();
    removed = true;
    // The loop's decrement moves on to the row above the run, which is known to be kept, or ends
    // the loop at -1.
    last = first;
  }
  if (!removed)
    return;
  // Rows below a removed run have moved up. Clearing first also drops the removed ids, so a late
  // update for one of them finds no row.
  mRows.clear();
  for (size_t row = 0; row < mJobs.size(); ++row)
    mRows[mJobs[row].mJobId] = static_cast<int>(row);
}

// Gives the job's output path itself, not the Output column's text, which may be a message such as
// "nothing written". An index outside the table gives "".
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
  // A valid parent is a job's cell, and jobs have no children.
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
    // Without the Input column both columns report the mean: read 80 and write 20 give 50.
    return static_cast<int>(GetProgress(job, index.column()));
  case Qt::BackgroundRole:
  case Qt::ForegroundRole:
  {
    // An empty value leaves the view its own colours.
    if (IsWithoutStatusColors() || !finished)
      return QVariant();
    // Partly written comes first, since such a job also has the failed status and would otherwise
    // get the fail colour.
    const kxColorRGB background = IsPartlyWritten(job)                     ? GetWarningColor()
                                  : job.mStatus == kxJobInfo::StatusFailed ? GetFailColor()
                                  : job.mWarnings.empty()                  ? GetSuccessColor()
                                                                           : GetWarningColor();
    // The text colour is derived from the same background, so the two stay in contrast.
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

// An icon is built when its path is first asked for and then reused, as views request decorations
// again and again.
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
