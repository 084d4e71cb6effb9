#include "kxConversionJob.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <set>
#include <sstream>

#include "kxConverterClient.h"
#include "kxConverterProtocol.h"
#include "kxEnvProducts.h"
#include "kxException.h"
#include "kxFileReaderImpl.h"
#include "kxFileTools.h"
#include "kxOutputPathParts.h"
#include "kxPrivateFile.h"
#include "kxProcessRunner.h"
#include "kxStringTools.h"
#include "kxSysInfo.h"
#include "kxTemporaryOutputPath.h"

namespace
{
// Also through a link: a symbolic one resolves to the same path, a hard one
// shares the inode.
bool kxIsSameFile(const kxString& path1, const kxString& path2)
{
  try
  {
    if (!kxFileTools::Exists(path1) || !kxFileTools::Exists(path2))
      return false;
    const kxFileTools::cIdentity identity1 = kxFileTools::GetIdentity(path1);
    const kxFileTools::cIdentity identity2 = kxFileTools::GetIdentity(path2);
    return kxFileTools::IsSamePath(path1, path2) ||
           (identity1.mDevice == identity2.mDevice && identity1.mInode == identity2.mInode);
  }
  catch (const kxException&)
  {
    return false;
  }
}

// The system's temporary folder ending in "/"; "" without system information.
kxString kxTemporaryFolder()
{
  try
  {
    const kxString folder = kxCreateSysInfo()->GetTempPath();
    return folder.empty() ? folder : kxFileTools::AddTrailingSeparator(folder);
  }
  catch (const kxException&)
  {
    return kxString();
  }
}

void kxRemoveFile(const kxString& file)
{
  kxFileTools::Remove(file);
}

std::atomic<kxConversionJob::cRemover> gRemover{&kxRemoveFile};

const char* const kLayoutPrefix = "kxlayout-";
const char* const kLayoutExtension = ".xml";

// Writes the layout text to a new file in `folder` that only this user can
// read; "" on failure. The name begins with the process id, so that a later
// run can tell the files a killed process left.
kxString kxWriteLayoutFile(const kxString& folder, const kxString& text, int64_t jobId, size_t image)
{
  static std::atomic<uint64_t> counter{0};
  if (folder.empty())
    return "";
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    kxString path = folder + kLayoutPrefix + std::to_string(::getpid()) + "-" + std::to_string(jobId) +
                    "-" + std::to_string(image) + "-" + std::to_string(counter++) + kLayoutExtension;
    const int error = kxPrivateFile::WriteNew(kxFileTools::ToFilesystemPath(path), text);
    if (error == EEXIST)
      continue;
    return error == 0 ? path : "";
  }
  return "";
}

// The process id a layout file's name begins with; 0 for any other name.
pid_t kxLayoutWriter(const kxString& name)
{
  const size_t prefix = std::char_traits<char>::length(kLayoutPrefix);
  const size_t extension = std::char_traits<char>::length(kLayoutExtension);
  if (name.compare(0, prefix, kLayoutPrefix) != 0 || name.size() < prefix + extension ||
      name.compare(name.size() - extension, extension, kLayoutExtension) != 0)
    return 0;
  const size_t dash = name.find('-', prefix);
  const kxString digits = name.substr(prefix, dash == kxString::npos ? kxString::npos : dash - prefix);
  if (dash == kxString::npos || digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != kxString::npos)
    return 0;
  return static_cast<pid_t>(std::stol(digits));
}

// The user's layout of image k, else the one the converter described.
kxString kxGetLayoutText(const kxJobInfo& job, size_t image)
{
  if (!job.mFileSeriesLayouts.empty())
    return job.mFileSeriesLayouts[image];
  if (image < job.mImageDescriptors.size() && !job.mImageDescriptors[image].mFileSeriesLayout.empty())
    return kxFileReaderImpl::WriteFileSeriesLayout(job.mImageDescriptors[image].mFileSeriesLayout);
  return "";
}

// Why the job cannot start, or "".
kxString kxCheckJob(const kxJobInfo& job)
{
  if (job.mFileConverter.empty())
    return "no converter is set for the job";
  if (!kxFileTools::HasAccess(job.mFileConverter, kxFileTools::AccessExecute))
    return "converter not found: " + job.mFileConverter;
  if (!kxFileTools::IsRegularFile(job.mInputPath) ||
      !kxFileTools::HasAccess(job.mInputPath, kxFileTools::AccessRead))
    return "input file cannot be read: " + job.mInputPath;
  if (job.mOutputFiles.empty())
    return "the job has no output files";
  if (!job.mFileSeriesLayouts.empty() && job.mFileSeriesLayouts.size() != job.mOutputFiles.size())
    return "the job has " + std::to_string(job.mFileSeriesLayouts.size()) + " file-series layouts for " +
           std::to_string(job.mOutputFiles.size()) + " output files";
  std::set<kxString> names;
  for (const kxString& output : job.mOutputFiles)
  {
    if (output.empty() || output.back() == '/')
      return "an output file has no name";
    if (!names.insert(output).second)
      return "output file is named twice: " + output;
    if (output == job.mInputPath || kxIsSameFile(output, job.mInputPath))
      return "output file is the input file: " + output;
    const kxString folder = kxOutputPathParts::Split(output).mFolder;
    if (!kxFileTools::IsDirectory(folder))
      return "output folder does not exist: " + folder;
    if (!kxFileTools::HasAccess(folder, kxFileTools::AccessWrite | kxFileTools::AccessExecute))
      return "output folder is not writable: " + folder;
  }
  return "";
}

// `output` is handed through the job's descriptor; `folder` is its folder
// as the user chose it, which the converter's log names.
kxConverterProtocol::cConversion kxMakeConversion(const kxJobInfo& job, size_t image,
                                                  const kxString& output, const kxString& folder,
                                                  const kxString& layoutFile,
                                                  const kxConversionJob::cSettings& settings)
{
  kxConverterProtocol::cConversion conversion;
  conversion.mInput = job.mInputPath;
  conversion.mOutput = output;
  conversion.mOutputFolderName = folder;
  // Series members hold one image each.
  if (layoutFile.empty() && image < job.mImageDescriptors.size())
    conversion.mImageIndex = std::max(0, job.mImageDescriptors[image].mImageIndex);
  conversion.mLayoutFile = layoutFile;
  // The log numbers it as the job's row does.
  conversion.mJobImage = image + 1;
  conversion.mJobImages = job.mOutputFiles.size();
  if (image < job.mVoxelSizes.size())
  {
    conversion.mVoxelSize[0] = job.mVoxelSizes[image].x;
    conversion.mVoxelSize[1] = job.mVoxelSizes[image].y;
    conversion.mVoxelSize[2] = job.mVoxelSizes[image].z;
  }
  conversion.mCompression = job.mCompression;
  conversion.mLogFile = job.mLogFilePath;
  conversion.mThreads = static_cast<uint32_t>(std::max(1, settings.mThreads));
  conversion.mPluginsFolder = settings.mPluginsPath;
  return conversion;
}

// Job progress over all images: (100 k + p) / n.
void kxSetJobProgress(kxJobInfo& job)
{
  const size_t count = job.mImageProgress.size();
  int64_t read = 0, write = 0;
  for (const kxJobInfo::cImageProgress& image : job.mImageProgress)
  {
    read += image.mRead;
    write += image.mWrite;
  }
  job.mReadProgress = kxJobProgress(static_cast<uint32_t>(read / static_cast<int64_t>(count)));
  job.mWriteProgress = kxJobProgress(static_cast<uint32_t>(write / static_cast<int64_t>(count)));
}

// The failure text of a finished child.
kxString kxDescribeChildFailure(const kxProcessRunner::cResult& result, const kxString& lastError,
                                const kxConversionJob::cSettings& settings, const kxString& converter)
{
  switch (result.mOutcome)
  {
  case kxProcessRunner::OutcomeCancelled:
    return "conversion was cancelled";
  case kxProcessRunner::OutcomeNotStarted:
    return "converter could not be started: " + converter;
  case kxProcessRunner::OutcomeTimedOut:
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "converter sent nothing for " << settings.mSilenceTimeout.count() / 1000.0 << " s";
    return text.str();
  }
  default:
    break;
  }
  if (!lastError.empty())
    return lastError;
  if (result.mOutcome == kxProcessRunner::OutcomeKilledBySignal)
  {
    kxString text = "converter was killed by signal " + std::to_string(result.mSignal);
    if (const char* name = ::sigdescr_np(result.mSignal))
      text += kxString(" (") + name + ")";
    return text;
  }
  return "converter exited with status " + std::to_string(result.mExitCode);
}

// One run of a job: a child for each image in turn, and what they left.
class cJobRun
{
public:
  cJobRun(kxJobInfo& job, const kxConversionJob::cSettings& settings,
          const std::shared_ptr<std::atomic<bool>>& cancel,
          const kxConversionJob::cProgressCallback& onProgress)
    : mJob(job), mSettings(settings), mCancel(cancel), mOnProgress(onProgress)
  {
  }

  ~cJobRun()
  {
    for (const auto& folder : mFolders)
      ::close(folder.second);
  }

  cJobRun(const cJobRun&) = delete;
  cJobRun& operator=(const cJobRun&) = delete;

  kxConversionJob::cResult Run()
  {
    mJob.mThreads = std::max(1, mSettings.mThreads);
    mJob.mCurrentImage = 0;
    mJob.mOutputFolderGone = false;
    mJob.mWaitingForSpace = mJob.mWaitedForSpace = false;
    mJob.mImageProgress.assign(std::max<size_t>(mJob.mOutputFiles.size(), 1),
                               kxJobInfo::cImageProgress());
    kxSetJobProgress(mJob);
    kxString problem = kxCheckJob(mJob);
    if (problem.empty())
      problem = HoldFolders();
    if (!problem.empty())
    {
      mOutcome.mErrorText = kxConverterProtocol::SanitizeText(problem);
      return mOutcome;
    }
    // Each image stands alone: one that fails, or is cancelled, leaves the
    // images finished before it written, and the job's error names it.
    std::vector<std::pair<size_t, kxString>> failures;
    for (size_t image = 0; image < mJob.mOutputFiles.size() && !mOutcome.mCancelled; ++image)
    {
      if (IsCancelled())
      {
        CancelFrom(image);
        break;
      }
      const kxString failure = kxConverterProtocol::SanitizeText(ConvertImage(image));
      if (failure.empty())
        continue;
      mJob.mImageProgress[image].mErrorText = failure;
      if (IsCancelled())
        CancelFrom(image + 1);
      else
        failures.emplace_back(image, failure);
    }
    NameOutputs();
    mJob.mOutputFolderGone = mGoneFolders.count(kxOutputPathParts::Split(mJob.mOutputPath).mFolder) != 0;
    if (mOutcome.mCancelled)
      mOutcome.mErrorText = "conversion was cancelled";
    else if (!mGoneFolders.empty())
      mOutcome.mErrorText = kxConverterProtocol::SanitizeText(DescribeGoneFolder());
    else if (failures.empty())
      mOutcome.mSucceeded = true;
    else
      mOutcome.mErrorText = kxConverterProtocol::SanitizeText(
        mJob.mOutputFiles.size() == 1 ? failures.front().second : DescribeFailures(failures));
    return mOutcome;
  }

private:
  bool IsCancelled() const { return mCancel && *mCancel; }

  // The images from `image` on start no child.
  void CancelFrom(size_t image)
  {
    mOutcome.mCancelled = true;
    for (; image < mJob.mOutputFiles.size(); ++image)
      mJob.mImageProgress[image].mErrorText = "cancelled before it started";
  }

  // "image 2 of 3 "name": why", and the other failed images by number.
  kxString DescribeFailures(const std::vector<std::pair<size_t, kxString>>& failures) const
  {
    const size_t count = mJob.mOutputFiles.size();
    const auto& [first, why] = failures.front();
    kxString text = "image " + std::to_string(first + 1) + " of " + std::to_string(count);
    if (first < mJob.mImageDescriptors.size() && !mJob.mImageDescriptors[first].mDataSetName.empty())
      text += " \"" + mJob.mImageDescriptors[first].mDataSetName + "\"";
    text += ": " + why;
    if (failures.size() > 1)
    {
      kxString others;
      for (size_t i = 1; i < failures.size(); ++i)
        others += (i > 1 ? ", " : "") + std::to_string(failures[i].first + 1);
      text += " (image" + kxString(failures.size() > 2 ? "s " : " ") + others + " failed too)";
    }
    return text;
  }

  // What the user reads of an output folder that has gone.
  static kxString GetGoneFolderText(const kxString& folder)
  {
    return "the output folder " + folder + " was removed or moved to another disk while converting";
  }

  // The first folder that went, and which of its images were written
  // before that (numbered from 1).
  kxString DescribeGoneFolder() const
  {
    const size_t count = mJob.mOutputFiles.size();
    kxString folder;
    std::vector<size_t> written;
    for (size_t image = 0; image < count; ++image)
    {
      if (mGoneFolders.count(mNames[image].mFolder) == 0 ||
          (!folder.empty() && folder != mNames[image].mFolder))
        continue;
      folder = mNames[image].mFolder;
      if (mJob.mImageProgress[image].mStatus == kxJobInfo::StatusSucceeded)
        written.push_back(image + 1);
    }
    const kxString text = GetGoneFolderText(folder);
    if (count == 1)
      return written.empty() ? text : text + "; the output was written before that";
    if (written.empty())
      return text + "; no image was written before that";
    kxString numbers;
    for (size_t i = 0; i < written.size(); ++i)
      numbers += (i > 0 ? ", " : "") + std::to_string(written[i]);
    return text + "; image" + (written.size() > 1 ? "s " : " ") + numbers + " of " +
           std::to_string(count) + (written.size() > 1 ? " were" : " was") + " written before that";
  }

  // The image's held folder has no name left: it was removed, or moved to
  // another disk (copied, then removed), and nothing the job wrote into it
  // is anywhere the job can name. Remembered for the job's end.
  bool IsFolderGone(size_t image)
  {
    struct stat info;
    if (::fstat(GetFolder(image), &info) != 0 || info.st_nlink != 0)
      return false;
    mGoneFolders.insert(mNames[image].mFolder);
    return true;
  }

  // A handle on each output folder, held for the whole run: every child
  // writes into the folder held here, reached through this process's
  // descriptor, so that a folder moved at any moment receives every image,
  // and the outputs are named from it. "" once all are held, else why not.
  kxString HoldFolders()
  {
    for (const kxString& output : mJob.mOutputFiles)
    {
      mNames.push_back(kxOutputPathParts::Split(output));
      const kxString& folder = mNames.back().mFolder;
      if (mFolders.count(folder) != 0)
        continue;
      const int handle = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (handle < 0)
        return "output folder does not exist: " + folder;
      mFolders.emplace(folder, handle);
    }
    return "";
  }

  int GetFolder(size_t image) const { return mFolders.at(mNames[image].mFolder); }

  // `name` in the held folder, for this process's file tools.
  static kxString GetHeldPath(int folder, const kxString& name)
  {
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  }

  // `name` in the held folder, for a child: the same descriptor seen from
  // outside this process.
  static kxString GetHandedPath(int folder, const kxString& name)
  {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(folder) + "/" + name;
  }

  // Where the held folder is now: as the job named it while that name
  // still leads to it, else its path read back through the handle; the name
  // as it was when neither does (a folder deleted meanwhile). The
  // converter's log names it by the same rule.
  kxString GetFolderPath(const kxString& named) const
  {
    return kxOutputPathParts::GetFolderName(mFolders.at(named), named);
  }

  // The image's output where it is now; the job's spelling while its folder
  // has not moved.
  kxString GetOutputPath(size_t image) const
  {
    const kxString folder = GetFolderPath(mNames[image].mFolder);
    if (folder == mNames[image].mFolder)
      return mJob.mOutputFiles[image];
    return (folder == "/" ? "" : folder) + "/" + mNames[image].mName;
  }

  // A child's text with the handed folders named as they are now: the
  // folder itself ("not enough free space in /proc/PID/fd/N: ...") as well
  // as the paths in it.
  kxString NameHandedFolders(kxString text) const
  {
    for (const auto& [named, folder] : mFolders)
    {
      kxString handed = GetHandedPath(folder, "");
      handed.pop_back();
      if (text.find(handed) != kxString::npos)
        text = kxOutputPathParts::NameFolder(text, handed, GetFolderPath(named));
    }
    return text;
  }

  // Names every output from its held folder, so that the job's outputs and
  // its path give where each output is at the end, however often its
  // folder moved. The outputs written into a folder that has gone keep the
  // names they were written under and say what became of them.
  void NameOutputs()
  {
    std::vector<kxString> paths;
    for (size_t image = 0; image < mJob.mOutputFiles.size(); ++image)
      paths.push_back(GetOutputPath(image));
    for (size_t image = 0; image < paths.size(); ++image)
    {
      NameOutput(image, paths[image]);
      kxJobInfo::cImageProgress& progress = mJob.mImageProgress[image];
      if (progress.mStatus != kxJobInfo::StatusSucceeded)
        continue;
      mOutcome.mWrittenFiles.push_back(paths[image]);
      if (IsFolderGone(image))
        progress.mErrorText = "its folder was removed or moved to another disk";
    }
  }

  // "" once the image's output is in place, else why not. A child that ran
  // out of room while others wrote to its file system may have lost it to
  // their files: the image waits for them and runs once more, alone there.
  kxString ConvertImage(size_t image)
  {
    bool outOfRoomBeside = false;
    const kxString failure = ConvertImage(image, false, outOfRoomBeside);
    if (!outOfRoomBeside || IsCancelled())
      return failure;
    mJob.mImageProgress[image] = {0, 0, kxJobInfo::StatusReady, ""};
    kxSetJobProgress(mJob);
    const kxString again = ConvertImage(image, true, outOfRoomBeside);
    // Its child ran once: the image failed, whether or not it ran again.
    if (mJob.mImageProgress[image].mStatus != kxJobInfo::StatusReady)
      return again;
    mJob.mImageProgress[image].mStatus = kxJobInfo::StatusFailed;
    return IsCancelled() ? "cancelled while it waited for free space" : again;
  }

  // The job waits for space while `waiting`, and the row says so.
  void SetWaitingForSpace(bool waiting)
  {
    mJob.mWaitingForSpace = waiting;
    if (mOnProgress)
      mOnProgress(mJob);
  }

  // The image's child among the queue's others on its file system, from
  // before it starts until its temporary is gone; `alone` keeps the others
  // off it. Holds no claim when the job runs on its own, its folder cannot
  // be looked at (the child fails on it) or the job was cancelled meanwhile.
  class cClaim
  {
  public:
    cClaim(cJobRun& run, size_t image, bool alone) : mWriters(run.mSettings.mWriters)
    {
      struct stat folder;
      if (!mWriters || ::fstat(run.GetFolder(image), &folder) != 0)
        return;
      const auto cancelled = [&run] { return run.IsCancelled(); };
      if (!alone)
      {
        mClaim = mWriters->Join(folder.st_dev, cancelled, [&run] { run.SetWaitingForSpace(true); });
        if (run.mJob.mWaitingForSpace)
          run.SetWaitingForSpace(false);
        return;
      }
      run.SetWaitingForSpace(true);
      mClaim = mWriters->JoinAlone(folder.st_dev, cancelled);
      run.mJob.mWaitedForSpace = mClaim != 0;
      run.SetWaitingForSpace(false);
    }
    ~cClaim() { Leave(); }
    cClaim(const cClaim&) = delete;
    cClaim& operator=(const cClaim&) = delete;

    // Ends the claim; whether another child wrote on its file system while
    // it was held.
    bool Leave()
    {
      const bool shared = mClaim != 0 && mWriters->Leave(mClaim);
      mClaim = 0;
      return shared;
    }

  private:
    kxFileSystemWriters* mWriters;
    uint64_t mClaim = 0;
  };

  // ConvertImage's one run of the image's child, `alone` on its file system
  // or beside others; `outOfRoomBeside` tells whether it failed for want of
  // room while others wrote there.
  kxString ConvertImage(size_t image, bool alone, bool& outOfRoomBeside)
  {
    mJob.mCurrentImage = static_cast<int32_t>(image);
    const int folder = GetFolder(image);
    const kxString& name = mNames[image].mName;
    if (IsFolderGone(image))
      return GetGoneFolderText(mNames[image].mFolder);
    // Made by another conversion, perhaps in another process, or by the user
    // after the name was chosen.
    if (kxFileTools::GetIdentity(GetHeldPath(folder, name)).mExists)
      return "output exists: " + GetOutputPath(image);

    cClaim claimed(*this, image, alone);
    if (IsCancelled())
      return "cancelled before it started";
    kxString layoutFile;
    const kxString layout = kxGetLayoutText(mJob, image);
    if (!layout.empty())
    {
      const kxString temporaryFolder = kxTemporaryFolder();
      layoutFile = kxWriteLayoutFile(temporaryFolder, layout, mJob.mJobId, image);
      if (layoutFile.empty())
        return "layout file could not be written in " +
               (temporaryFolder.empty() ? "the temporary folder" : temporaryFolder);
    }

    mJob.mImageProgress[image].mStatus = kxJobInfo::StatusProcessing;
    cChild child;
    const kxConverterClient::cConversionEnd end = RunChild(image, layoutFile, child);
    if (!layoutFile.empty())
      kxConversionJob::RemoveFiles({layoutFile});

    // The child wrote into the held folder, wherever it is by now.
    const kxFileTools::cIdentity placed = kxFileTools::GetIdentity(GetHeldPath(folder, name));
    const bool clean = end.mResult.IsSuccess() && end.mDone;
    const bool reported = child.mReported || !end.mOutputPath.empty();
    // The converter renames only a complete file: what it put in place is
    // written, however the child ends after. A file that appeared without
    // the child's word and is not its temporary is another writer's, the
    // one the child refused to replace.
    const bool childs =
      placed.mExists && (clean || reported ||
                         (child.mTemporary.mExists && child.mTemporary.mDevice == placed.mDevice &&
                          child.mTemporary.mInode == placed.mInode));
    // What the child reported in place is written also when it is not there
    // now: a removal of its folder takes the files in it first, so that the
    // folder may still have its name here and none a moment later. The
    // job's end tells what became of it.
    if (!childs && !reported)
    {
      const kxString failure = ImageFailed(image, end);
      outOfRoomBeside = claimed.Leave() && end.mResult.mOutcome == kxProcessRunner::OutcomeExited &&
                        end.mResult.mExitCode == kxConverterProtocol::kExitNoSpace;
      return failure;
    }
    // Warnings are kept of the images written: they are true of those.
    AddWarnings(end.mWarnings);
    if (!clean && !IsCancelled())
      AddWarnings({DescribeLateFailure(image, end)});
    NameOutput(image, GetOutputPath(image));
    mJob.mImageProgress[image] = {100, 100, kxJobInfo::StatusSucceeded, ""};
    kxSetJobProgress(mJob);
    return "";
  }

  // The warning of an output written whole by a child that failed after.
  kxString DescribeLateFailure(size_t image, const kxConverterClient::cConversionEnd& end) const
  {
    const size_t count = mJob.mOutputFiles.size();
    const kxString failure = kxDescribeChildFailure(end.mResult, NameHandedFolders(end.mErrorText),
                                                    mSettings, mJob.mFileConverter);
    if (count == 1)
      return "the output was written whole before the converter failed: " + failure;
    return "the output of image " + std::to_string(image + 1) + " of " + std::to_string(count) +
           " was written whole before its converter failed: " + failure;
  }

  // The job names the image's output `path`, and its own output path
  // follows the output's folder.
  void NameOutput(size_t image, const kxString& path)
  {
    const kxOutputPathParts from = kxOutputPathParts::Split(mJob.mOutputFiles[image]);
    const kxOutputPathParts to = kxOutputPathParts::Split(path);
    mJob.mOutputFiles[image] = path;
    const kxOutputPathParts shown = kxOutputPathParts::Split(mJob.mOutputPath);
    if (from.mFolder != to.mFolder && shown.mFolder == from.mFolder)
      mJob.mOutputPath = (to.mFolder == "/" ? "" : to.mFolder) + "/" + shown.mName;
  }

  // What the job saw of a child while it ran.
  struct cChild
  {
    pid_t mProcessId = 0;
    // It reported its file in place.
    bool mReported = false;
    // Its temporary, once seen.
    kxFileTools::cIdentity mTemporary;
  };

  // The image's child, its progress kept in the job as its lines arrive,
  // and what the job saw of it in `child`.
  kxConverterClient::cConversionEnd RunChild(size_t image, const kxString& layoutFile, cChild& child)
  {
    kxProcessRunner::cRequest request;
    request.mSilenceTimeout = mSettings.mSilenceTimeout;
    request.mCancel = mCancel;
    // Protocol lines are short; a longer one is cut rather than collected.
    request.mMaxOutputBytes = 64 * 1024;
    request.mOnStarted = [&child](pid_t processId) { child.mProcessId = processId; };

    const int folder = GetFolder(image);
    const kxString& name = mNames[image].mName;
    // The converter reports 100 only once its file is in place.
    const auto onImageProgress = [&](int32_t read, int32_t write) {
      child.mReported = child.mReported || (read == 100 && write == 100);
      kxJobInfo::cImageProgress& progress = mJob.mImageProgress[image];
      if (read == progress.mRead && write == progress.mWrite)
        return;
      // Its temporary is there while it writes: a file under the output's
      // name that is this one is the child's, also if it fails before it
      // can report it.
      if (!child.mTemporary.mExists && child.mProcessId > 0)
        child.mTemporary = kxFileTools::GetIdentity(GetHeldPath(
          folder, kxOutputPathParts::Split(kxGetTemporaryOutputPath(name, child.mProcessId)).mName));
      progress.mRead = read;
      progress.mWrite = write;
      const uint8_t oldRead = mJob.mReadProgress.GetProgress(),
                    oldWrite = mJob.mWriteProgress.GetProgress();
      kxSetJobProgress(mJob);
      if (mOnProgress &&
          (oldRead != mJob.mReadProgress.GetProgress() || oldWrite != mJob.mWriteProgress.GetProgress()))
        mOnProgress(mJob);
    };
    const kxString output = GetHandedPath(folder, name);
    return kxConverterClient(mJob.mFileConverter)
      .Convert(kxMakeConversion(mJob, image, output, mNames[image].mFolder, layoutFile, mSettings),
               request, onImageProgress);
  }

  // Each text once, in the order of arrival.
  void AddWarnings(const kxStringList& warnings)
  {
    for (const kxString& warning : warnings)
    {
      const kxString text = kxConverterProtocol::SanitizeText(NameHandedFolders(warning));
      if (std::find(mOutcome.mWarnings.begin(), mOutcome.mWarnings.end(), text) ==
          mOutcome.mWarnings.end())
        mOutcome.mWarnings.push_back(text);
    }
  }

  // Clears up after the image's failed child; why it failed.
  kxString ImageFailed(size_t image, const kxConverterClient::cConversionEnd& end)
  {
    // The temporary the child names after its own process id, and no other
    // (another process may be writing one of the same output); only when
    // the protocol judges it left over: a converter in another process
    // namespace may have the same id and write that very name, holding its
    // lock.
    if (end.mProcessId > 0)
      kxRemoveLeftOverTemporary(
        GetFolder(image),
        kxOutputPathParts::Split(kxGetTemporaryOutputPath(mNames[image].mName, end.mProcessId)).mName);
    mJob.mImageProgress[image].mStatus = kxJobInfo::StatusFailed;
    if (IsCancelled())
      return "conversion was cancelled";
    // What the child could say of it names a place that is no more.
    if (IsFolderGone(image))
      return GetGoneFolderText(mNames[image].mFolder);
    const kxString lastError = NameHandedFolders(end.mErrorText);
    if (end.mResult.IsSuccess() && lastError.empty())
      return "converter ended without writing " + GetOutputPath(image);
    return kxDescribeChildFailure(end.mResult, lastError, mSettings, mJob.mFileConverter);
  }

  kxJobInfo& mJob;
  const kxConversionJob::cSettings& mSettings;
  const std::shared_ptr<std::atomic<bool>>& mCancel;
  const kxConversionJob::cProgressCallback& mOnProgress;
  kxConversionJob::cResult mOutcome;
  // Each output as the job named it, split into folder and name.
  std::vector<kxOutputPathParts> mNames;
  // Each output folder as the job named it, and a handle held on it.
  std::map<kxString, int> mFolders;
  // The output folders, as the job named them, found gone.
  std::set<kxString> mGoneFolders;
};
} // namespace

kxConversionJob::cResult kxConversionJob::Run(kxJobInfo& job, const cSettings& settings,
                                              const std::shared_ptr<std::atomic<bool>>& cancel,
                                              const cProgressCallback& onProgress)
{
  return cJobRun(job, settings, cancel, onProgress).Run();
}

void kxConversionJob::RemoveFiles(const kxStringList& files)
{
  const cRemover remove = gRemover.load();
  for (const kxString& file : files)
    remove(file);
}

void kxConversionJob::SetRemover(cRemover remover)
{
  gRemover = remover ? remover : &kxRemoveFile;
}

void kxConversionJob::RemoveLeftLayoutFiles()
{
  const kxString folder = kxTemporaryFolder();
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0)
    return;
  DIR* entries = ::fdopendir(directory);
  if (!entries)
  {
    ::close(directory);
    return;
  }
  while (const dirent* entry = ::readdir(entries))
  {
    const pid_t writer = kxLayoutWriter(entry->d_name);
    // A process that still runs, this user's or another's, may still need it.
    if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
      continue;
    struct stat info;
    if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        kxPrivateFile::IsOwnRegularFile(info))
      ::unlinkat(directory, entry->d_name, 0);
  }
  ::closedir(entries);
}
