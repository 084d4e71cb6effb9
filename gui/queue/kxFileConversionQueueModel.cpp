#include "kxFileConversionQueueModel.h"

#include <algorithm>

#include "kxFileTools.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
const char* const kIconFolder = ":/qt/fileconversionqueue/res/kxFileConversionQueueQt/";
}

kxFileConversionQueueModel::kxFileConversionQueueModel(int32_t showInputColumn, bool withoutStatusColors)
  : mWithoutStatusColors(withoutStatusColors), mShowInputColumn(showInputColumn)
{
}

kxString kxFileConversionQueueModel::GetStatusText(const kxJobInfo& job)
{
  switch (job.mStatus)
  {
  case kxJobInfo::StatusReady:
    return "File is ready.";
  case kxJobInfo::StatusProcessing:
    return "File is being processed.";
  case kxJobInfo::StatusSucceeded:
    return job.mWarnings.empty() ? "File succeeded." : "File succeeded with warnings.";
  case kxJobInfo::StatusFailed:
    return "File failed.";
  default:
    return "";
  }
}

kxString kxFileConversionQueueModel::GetStatusIcon(const kxJobInfo& job)
{
  const char* name = "kxIconReady024Colored.png";
  if (job.mStatus == kxJobInfo::StatusProcessing)
    name = "kxIconProcessing024Colored.png";
  else if (job.mStatus == kxJobInfo::StatusSucceeded)
    name = job.mWarnings.empty() ? "kxIconSuccess024Colored.png" : "kxIconWarning024Colored.png";
  else if (job.mStatus == kxJobInfo::StatusFailed)
    name = "kxIconFail024Colored.png";
  return kxString(kIconFolder) + name;
}

kxString kxFileConversionQueueModel::GetToolTip(const kxJobInfo& job)
{
  kxString text =
    "Input: " + job.mInputPath + "\n" + "Output: " + job.mOutputPath + "\n" + GetStatusText(job);
  // Why the job failed, as the queue or the converter put it.
  if (!job.mErrorText.empty())
    text += "\n" + job.mErrorText;
  // What the outputs lack, in the converter's words.
  for (const kxString& warning : job.mWarnings)
    text += "\n" + kxToSentence(warning);
  if (job.mOutputFiles.size() > 1)
  {
    kxStringList names;
    for (const kxString& file : job.mOutputFiles)
      if (!file.empty())
        names.push_back(file);
    const size_t count = names.size();
    text += "\nSeries of " + kxToString(static_cast<uint64_t>(count)) + " Files:";
    const size_t listed = std::min<size_t>(count, 10);
    if (listed > 1)
    {
      for (size_t i = 0; i < listed; ++i)
        text += "\n\"" + kxFileTools::GetFileName(names[i]) + "\"";
      if (count > listed)
        text += "\n...";
    }
  }
  return text;
}

uint8_t kxFileConversionQueueModel::GetProgress(const kxJobInfo& job, int32_t column) const
{
  const int read = job.mReadProgress.GetProgress();
  const int write = job.mWriteProgress.GetProgress();
  if (mShowInputColumn)
  {
    if (column == 0)
      return static_cast<uint8_t>(read);
    if (column == 1)
      return static_cast<uint8_t>(write);
    return 0;
  }
  return static_cast<uint8_t>((read + write) / 2);
}

kxColorRGB kxFileConversionQueueModel::GetSuccessColor()
{
  return kxColorRGB{0.519f, 0.6f, 0.0f};
}

kxColorRGB kxFileConversionQueueModel::GetWarningColor()
{
  return kxColorRGB{0.95f, 0.7f, 0.1f};
}

kxColorRGB kxFileConversionQueueModel::GetFailColor()
{
  return kxColorRGB{0.7929f, 0.293f, 0.086f};
}

int32_t kxFileConversionQueueModel::IsInputColumnShown() const
{
  return mShowInputColumn;
}

bool kxFileConversionQueueModel::IsWithoutStatusColors() const
{
  return mWithoutStatusColors;
}
