// Start, Cancel All and the notifications of the conversion queue.
#include "kxVoximaFileConverterApplication.h"

#include <cmath>

#include "kxBestEffortUsage.h"
#include "kxException.h"
#include "kxFileConversionQueue.h"
#include "kxFileTools.h"
#include "kxSubjectFileConvertInfo.h"
#include "kxUsageDataStore.h"
#include "kxVoximaFileConverterApplicationKeyScope.h"

namespace
{
// The user's value where it really changes the file's: the file has none on
// that axis (any value counts, however small), or it differs by more than
// 0.001. A file's size under 0.001 (an electron microscope's, a few tenths of
// an ångström) is shown to three significant digits: there the user's value
// counts when it shows otherwise.
kxVector3 kxReduceVoxelOverride(const kxVector3& user, const kxVector3& file)
{
  auto axis = [](double userValue, double fileValue) {
    // Here 0 as a result means that the file's own size stays in force.
    if (fileValue == 0.0)
      return userValue;
    // The fixed tolerance is useless at this scale: 0.0002 against 0.0003 differs by only 0.0001,
    // yet that is half the size again. Comparing the shown text keeps such a change.
    if (std::fabs(fileValue) < 0.001)
      return kxVoxelSizeText(userValue) != kxVoxelSizeText(fileValue) ? userValue : 0.0;
    // With a file size of 0.5, a user value of 0.5004 gives 0 and one of 0.6 gives 0.6.
    return std::fabs(userValue - fileValue) > 0.001 ? userValue : 0.0;
  };
  // The axes are decided separately, so one vector can mix a user's value with zeros.
  return {axis(user.x, file.x), axis(user.y, file.y), axis(user.z, file.z)};
}
} // namespace

void kxVoximaFileConverterApplication::StartAll()
{
  CheckOutputDirectoryAndSubmit();
  UpdateUserInterface();
}

void kxVoximaFileConverterApplication::CheckOutputDirectoryAndSubmit()
{
  if (mInputFiles.empty())
    return;
  // Every folder the ready entries write into, each tested once.
  std::set<kxString> folders;
  {
    // Only the collecting needs the list. The disk tests and error messages below work on the
    // copied folder names with the lock released.
    std::lock_guard<kxRecursiveMutex> lock(mListMutex);
    for (const cInputFile& entry : mInputFiles)
      if (entry.IsReady())
        for (const kxString& file : entry.GetOutputFiles())
          folders.insert(GetFolderOf(file));
    // With no ready entry the first listed entry's folder is tested instead, so a bad folder is
    // still reported.
    if (folders.empty())
      folders.insert(GetFolderOf(mInputFiles.front().GetOutputPath()));
  }
  const kxString title = "Directory Error";
  const kxString special = GetSpecialOutputFolder();
  // This tests the preference as typed, while the loop below tests the folders taken from the
  // output names.
  if (IsSpecialOutputFolder() && (special == "\\" || special == "//"))
  {
    DisplayErrorMessage("The entered directory seems to be invalid!", title);
    return;
  }
  for (kxString folder : folders)
  {
    if (folder == "\\" || folder == "//")
    {
      DisplayErrorMessage("The entered directory seems to be invalid!", title);
      return;
    }
    // A name without a folder is written to the working folder, so that one is tested. The loop
    // variable is a copy because elements of a set cannot be changed.
    if (folder.empty())
      folder = kxFileTools::GetCurrentPath();
    bool exists = false;
    try
    {
      exists = kxFileTools::Exists(folder);
    }
    catch (const kxException&)
    {
      DisplayErrorMessage("The entered directory is not writable!", title);
      return;
    }
    if (exists)
    {
      // An existing entry that is no directory, such as a plain file of that name, is refused as
      // well.
      if (!kxFileTools::IsDirectory(folder) || !kxFileTools::IsDirectoryWritable(folder))
      {
        DisplayErrorMessage("The entered directory is not writable!", title);
        return;
      }
    }
    else if (!kxFileTools::MakePath(folder) || !kxFileTools::IsDirectory(folder))
    {
      DisplayErrorMessage("Could not create the output directory!", title);
      return;
    }
  }
  // Reached only when every folder passed. One bad folder keeps the whole list from starting,
  // though folders created before it remain.
  SubmitJobs();
}

void kxVoximaFileConverterApplication::SubmitJobs()
{
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  // Returning before the list is cleared keeps the entries when there is no queue to take them.
  if (!queue)
    return;
  // The settings are read once, so all jobs of one start share them and an unsupported compression
  // is logged once, not per job.
  const std::map<int32_t, kxString> delimiters = GetFileSeriesDelimiters();
  const int32_t compression = GetCompressionMethod();
  const kxString logFilePath = GetLoggingFilePath();
  std::lock_guard<kxRecursiveMutex> lock(mListMutex);
  for (cInputFile& entry : mInputFiles)
  {
    if (!entry.IsReady())
      continue;
    kxJobInfo& job = entry.GetJob();
    job.mFileSeriesDelimiters = delimiters;
    job.mCompression = compression;
    job.mLogFilePath = logFilePath;
    const kxVector3 fileVoxelSize = entry.GetFileVoxelSize().GetValues();
    bool valid = kxVoxelSize::Aggregate({fileVoxelSize}).IsSet();
    if (job.mOutputFiles.size() >= 2)
      valid = kxVoxelSize::Aggregate(entry.GetVoxelSizes()).IsSet();
    // An unknown voxel size is only counted, by converter and input extension. The job is queued
    // all the same.
    if (!valid)
      kxRecordSession(kxFileTools::GetBaseName(job.mFileConverter) + "NumberOfFilesVoxelSizeUnknown#" +
                        kxFileTools::GetExtension(job.mInputPath),
                      kxUsageDataValue(1), kxUsageDataStore::Increment);
    // Each image's own sizes stay where the ones it converts with (the
    // user's, or the program's Z of a flat image) equal them.
    const std::vector<kxVector3> fileSizes = entry.GetFileVoxelSizes();
    const std::vector<kxVector3> sizes = entry.GetVoxelSizes();
    job.mVoxelSizes.resize(sizes.size());
    for (size_t image = 0; image < sizes.size() && image < fileSizes.size(); ++image)
      job.mVoxelSizes[image] = kxReduceVoxelOverride(sizes[image], fileSizes[image]);
    job.mImageSizes = entry.GetImageSizes();
    queue->Add(job);
  }
  // The key sets are emptied together with the list, or names of entries no longer listed would
  // still count as taken. Names now with the queue are covered by the IsOutputPending test in
  // IsOutputTaken.
  mInputFiles.clear();
  mInputPathKeys.clear();
  mOutputPathKeys.clear();
}

void kxVoximaFileConverterApplication::CancelAll()
{
  if (kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance())
  {
    const std::vector<kxJobInfo> jobs = queue->CancelRunningAndRemoveQueued();
    std::lock_guard<kxRecursiveMutex> lock(mListMutex);
    // The scope refers to the list's own key sets and has no parent, so keys added for one
    // returned job are already seen when the next is appended.
    cKeyScope listed(mInputPathKeys, mOutputPathKeys, nullptr);
    for (const kxJobInfo& job : jobs)
      AppendEntry(mInputFiles, listed, cInputFile(job));
  }
  UpdateUserInterface();
}

void kxVoximaFileConverterApplication::CancelRunning()
{
  // Unlike CancelAll, this puts no jobs back into the list.
  if (kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance())
    queue->CancelRunning();
}

void kxVoximaFileConverterApplication::ObserveConversionQueue()
{
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  if (!queue)
    return;
  // Both pointers are stored before attaching, since OnUpdate recognises a subject by comparing it
  // with them and ignores any other.
  mRunningSubject = queue->GetProgressRunningSubject();
  mProgressSubject = queue->GetSubjectProgress();
  mRunningSubject->Attach(this);
  mProgressSubject->Attach(this);
}

void kxVoximaFileConverterApplication::OnUpdate(kxSubject* subject)
{
  if (!subject)
    return;
  // The comparison also decides the type: each static_cast is valid only for the subject obtained
  // from the matching queue getter.
  if (subject == mRunningSubject)
    if (static_cast<kxSubjectTemplate<bool>*>(subject)->GetValue())
      ShowModal();
    else
      HideModal();
  else if (subject == mProgressSubject)
    OnJobProgress(static_cast<kxSubjectFileConvertInfo*>(subject)->GetJobInfo());
}
