#include "kxFileConversionQueueModel.h"

#include <algorithm>

#include "kxFileTools.h"
#include "kxOutputPathParts.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
const char* const kIconFolder = ":/qt/fileconversionqueue/res/kxFileConversionQueueQt/";

// Written lines a tool tip lists at most; every image not written is listed.
const size_t kListedOutputs = 10;

size_t CountWrittenImages(const kxJobInfo& job)
{
  return static_cast<size_t>(std::count_if(
    job.mImageProgress.begin(), job.mImageProgress.end(),
    [](const kxJobInfo::cImageProgress& image) { return image.mStatus == kxJobInfo::StatusSucceeded; }));
}

// Whether a child of the job started: an image left ready started none.
bool HasStarted(const kxJobInfo& job)
{
  return std::any_of(
    job.mImageProgress.begin(), job.mImageProgress.end(),
    [](const kxJobInfo::cImageProgress& image) { return image.mStatus != kxJobInfo::StatusReady; });
}

// "Image 2 of 3"
kxString NameImage(size_t image, size_t count)
{
  return "Image " + kxToString(static_cast<uint64_t>(image + 1)) + " of " +
         kxToString(static_cast<uint64_t>(count));
}

// The folder of `path`, as the queue splits outputs.
kxString GetFolder(const kxString& path)
{
  return kxOutputPathParts::Split(path).mFolder;
}

// Each image of a finished job: where its output is, or why it is not. A
// file in the folder the Output line names is named alone, and a folder
// that went, which that line names, is not said again.
kxString DescribeImages(const kxJobInfo& job, const kxString& shown)
{
  const size_t count = std::min(job.mImageProgress.size(), job.mOutputFiles.size());
  const kxString shownFolder = GetFolder(job.mOutputPath);
  kxString text;
  size_t written = 0;
  for (size_t image = 0; image < count; ++image)
  {
    const kxJobInfo::cImageProgress& progress = job.mImageProgress[image];
    const kxString& file = job.mOutputFiles[image];
    const bool gone = job.mOutputFolderGone && GetFolder(file) == shownFolder;
    // Where it is, or what became of it since.
    if (progress.mStatus == kxJobInfo::StatusSucceeded && written++ < kListedOutputs)
      text += "\n" + NameImage(image, count) +
              (gone                                  ? " written before that"
               : !progress.mErrorText.empty()        ? " written, then " + progress.mErrorText
               : GetFolder(file) == GetFolder(shown) ? " written: " + kxFileTools::GetFileName(file)
                                                     : " written: " + file);
    else if (progress.mStatus != kxJobInfo::StatusSucceeded && !progress.mErrorText.empty())
      text += "\n" + NameImage(image, count) + " not written" + (gone ? "" : ": " + progress.mErrorText);
  }
  if (written > kListedOutputs)
    text += "\n... " + kxToString(static_cast<uint64_t>(written - kListedOutputs)) + " more written";
  return text;
}
} // namespace

bool kxFileConversionQueueModel::IsPartlyWritten(const kxJobInfo& job)
{
  return job.mStatus == kxJobInfo::StatusFailed && CountWrittenImages(job) > 0;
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
    return job.mWaitingForSpace ? "File waits for free space." : "File is being processed.";
  case kxJobInfo::StatusSucceeded:
    return job.mWarnings.empty() ? "File succeeded." : "File succeeded with warnings.";
  case kxJobInfo::StatusFailed:
    if (IsPartlyWritten(job))
      return kxToString(static_cast<uint64_t>(CountWrittenImages(job))) + " of " +
             kxToString(static_cast<uint64_t>(job.mOutputFiles.size())) + " images written.";
    if (!HasStarted(job))
      return job.mCancelled ? "Cancelled before start." : "Refused before start.";
    return job.mCancelled ? "File was cancelled." : "File failed.";
  default:
    return "";
  }
}

kxString kxFileConversionQueueModel::GetStatusIcon(const kxJobInfo& job)
{
  const char* name = "kxIconReady024Colored.png";
  if (job.mStatus == kxJobInfo::StatusProcessing)
    name = "kxIconProcessing024Colored.png";
  else if (job.mStatus == kxJobInfo::StatusSucceeded || IsPartlyWritten(job))
    name = job.mWarnings.empty() && !IsPartlyWritten(job) ? "kxIconSuccess024Colored.png"
                                                          : "kxIconWarning024Colored.png";
  else if (job.mStatus == kxJobInfo::StatusFailed)
    name = "kxIconFail024Colored.png";
  return kxString(kIconFolder) + name;
}

kxString kxFileConversionQueueModel::GetOutputText(const kxJobInfo& job)
{
  // No place is named where the output is no more.
  if (job.mOutputFolderGone)
    return "its folder " + GetFolder(job.mOutputPath) + " was removed or moved to another disk";
  if (job.mStatus != kxJobInfo::StatusFailed)
    return job.mOutputPath;
  const size_t count = std::min(job.mImageProgress.size(), job.mOutputFiles.size());
  for (size_t image = 0; image < count; ++image)
    if (job.mImageProgress[image].mStatus == kxJobInfo::StatusSucceeded)
      return job.mOutputFiles[image];
  return "nothing written";
}

kxString kxFileConversionQueueModel::GetToolTip(const kxJobInfo& job)
{
  const kxString output = GetOutputText(job);
  kxString text = "Input: " + job.mInputPath + "\n" + "Output: " + output + "\n" + GetStatusText(job);
  // An image ran out of room beside other conversions and ran once more.
  if (job.mWaitedForSpace)
    text += job.mStatus == kxJobInfo::StatusSucceeded ? "\nWaited for free space, then converted."
                                                      : "\nWaited for free space, then ran once more.";
  const bool finished =
    job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed;
  const bool eachImage = job.mOutputFiles.size() > 1 && finished && HasStarted(job);
  // Why the job failed, as the queue or the converter put it, where no
  // line below says it: each image's own, or the Output line's folder.
  if (!job.mErrorText.empty() && !eachImage && !job.mOutputFolderGone)
    text += "\n" + job.mErrorText;
  // What the outputs lack, in the converter's words.
  for (const kxString& warning : job.mWarnings)
    text += "\n" + kxToSentence(warning);
  if (eachImage)
    text += DescribeImages(job, output);
  else if (job.mOutputFiles.size() > 1)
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
