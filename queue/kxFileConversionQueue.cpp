#include "kxFileConversionQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "kxConversionJob.h"
#include "kxConverterProtocol.h"
#include "kxFileSystemWriters.h"

namespace
{
std::mutex kxInstanceMutex;
kxFileConversionQueue* kxInstance = nullptr;
} // namespace

class kxFileConversionQueue::cImpl
{
public:
  struct cEntry
  {
    kxJobInfo mJob;
    std::shared_ptr<std::atomic<bool>> mCancel;
    // Its conversion-added notification has been sent; only then may it start.
    bool mAnnounced = false;
    bool mRunning = false;
    // Taken back by CancelRunningAndRemoveQueued: it gets no final status.
    bool mWithdrawn = false;
    // Its outputs' names, resolved when it was added, in the order of its
    // outputs: no path is resolved while mMutex is held.
    std::vector<kxOutputName> mOutputNames;
    // Its names are in mPendingOutputs; false once released.
    bool mPending = false;
  };

  explicit cImpl(std::chrono::milliseconds silenceTimeout) : mSilenceTimeout(silenceTimeout) {}

  bool IsStartable(const cEntry& entry) const
  {
    return entry.mAnnounced && !entry.mRunning && !entry.mWithdrawn &&
           entry.mJob.mStatus == kxJobInfo::StatusReady;
  }

  std::list<cEntry>::iterator FindStartable()
  {
    if (mRunning >= mThreads)
      return mEntries.end();
    return std::find_if(mEntries.begin(), mEntries.end(),
                        [&](const cEntry& entry) { return IsStartable(entry); });
  }

  // The entry's names are free again. Called with mMutex held; idempotent.
  void ReleaseOutputs(cEntry& entry)
  {
    if (!entry.mPending)
      return;
    for (const kxOutputName& name : entry.mOutputNames)
      mPendingOutputs.erase(mPendingOutputs.find(name));
    entry.mPending = false;
  }

  // Called with mMutex held.
  void AddWorkers()
  {
    while (!mShutdown && mWorkers.size() < mThreads)
      mWorkers.emplace_back([this] { WorkerLoop(); });
  }

  void NotifyProgress(const kxJobInfo& job)
  {
    if (!mShutdown)
      mSubjectProgress.NotifyJob(job);
  }

  // Brings the running subject in line with the present state; serialised so
  // that the last notification always tells the truth.
  void UpdateRunningSubject()
  {
    std::lock_guard<std::recursive_mutex> notifyLock(mRunningNotifyMutex);
    bool running = false;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      running = mRunning > 0;
    }
    if (mShutdown || running == mRunningSubject.GetValue())
      return;
    mRunningSubject.SetValue(running);
    mRunningSubject.Notify(nullptr);
  }

  // One worker: starts the first startable job, converts it without mMutex
  // and records its end, until the queue shuts down.
  void WorkerLoop()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    while (true)
    {
      mWork.wait(lock, [&] { return mShutdown || FindStartable() != mEntries.end(); });
      if (mShutdown)
        return;
      cEntry& entry = *FindStartable();
      if (FailIfOutputBusy(entry, lock))
        continue;
      const kxConversionJob::cSettings settings = MarkRunning(entry);
      kxJobInfo running = entry.mJob;
      const std::shared_ptr<std::atomic<bool>> cancel = entry.mCancel;
      lock.unlock();
      const kxConversionJob::cResult result = Convert(entry, running, settings, cancel);
      lock.lock();
      Finish(entry, running, result, lock);
    }
  }

  // Fails the entry when a running job writes one of its outputs. Called
  // with mMutex held, which it drops while the observers hear of it.
  bool FailIfOutputBusy(cEntry& entry, std::unique_lock<std::mutex>& lock)
  {
    kxJobInfo& job = entry.mJob;
    kxString conflict;
    const std::vector<kxOutputName>& keys = entry.mOutputNames;
    for (size_t output = 0; output < keys.size() && conflict.empty(); ++output)
      if (mBusyOutputs.count(keys[output]))
        conflict = job.mOutputFiles[output];
    if (conflict.empty())
      return false;
    job.mStatus = kxJobInfo::StatusFailed;
    job.mErrorText = kxConverterProtocol::FormatOutputBeingWrittenText(conflict);
    ReleaseOutputs(entry);
    TellEnd(job, lock);
    return true;
  }

  // Tells the observers how a job ended, without mMutex. A cancel waits for
  // the telling, so that its caller hears every end before it returns.
  // Called with mMutex held.
  void TellEnd(const kxJobInfo& job, std::unique_lock<std::mutex>& lock)
  {
    const kxJobInfo final = job;
    ++mTellingEnds;
    lock.unlock();
    NotifyProgress(final);
    UpdateRunningSubject();
    lock.lock();
    --mTellingEnds;
    mJobEnded.notify_all();
  }

  // Takes the entry's outputs and a worker's place for it; the settings of
  // its conversion. Called with mMutex held.
  kxConversionJob::cSettings MarkRunning(cEntry& entry)
  {
    mBusyOutputs.insert(entry.mOutputNames.begin(), entry.mOutputNames.end());
    entry.mRunning = true;
    entry.mCancel = std::make_shared<std::atomic<bool>>(false);
    entry.mJob.mStatus = kxJobInfo::StatusProcessing;
    entry.mJob.mErrorText.clear();
    entry.mJob.mCancelled = false;
    entry.mJob.mWarnings.clear();
    ++mRunning;
    kxConversionJob::cSettings settings;
    settings.mPluginsPath = mPluginsPath;
    // The children running at once share the cores: about one compression
    // thread per core in all, at least one each, split among the jobs that
    // run or wait to, as many as there are workers. Split among the workers
    // alone, a job that runs alone would convert on one core of many.
    const uint64_t startable = static_cast<uint64_t>(std::count_if(
      mEntries.begin(), mEntries.end(), [&](const cEntry& other) { return IsStartable(other); }));
    settings.mThreads = static_cast<int32_t>(std::max<uint64_t>(
      1, std::thread::hardware_concurrency() / std::min(mThreads, mRunning + startable)));
    settings.mSilenceTimeout = mSilenceTimeout;
    settings.mWriters = &mWriters;
    return settings;
  }

  // Runs the entry's conversion without mMutex; a thrown error is its failure.
  kxConversionJob::cResult Convert(cEntry& entry, kxJobInfo& running,
                                   const kxConversionJob::cSettings& settings,
                                   const std::shared_ptr<std::atomic<bool>>& cancel)
  {
    UpdateRunningSubject();
    NotifyProgress(running);
    kxConversionJob::cResult result;
    try
    {
      result = kxConversionJob::Run(
        running, settings, cancel,
        [&](const kxJobInfo& progress) {
          {
            std::lock_guard<std::mutex> progressLock(mMutex);
            entry.mJob = progress;
            if (entry.mWithdrawn)
              return;
          }
          NotifyProgress(progress);
        });
    }
    catch (const std::exception& error)
    {
      result.mSucceeded = false;
      result.mErrorText = kxString("conversion failed: ") + error.what();
    }
    return result;
  }

  // Frees the entry's outputs and worker place and records how it ended: a
  // withdrawn one that wrote nothing is ready again; one that wrote images
  // keeps them and ends as any other job, no longer withdrawn. Called with
  // mMutex held, which it drops while the observers hear of it.
  void Finish(cEntry& entry, kxJobInfo& running, const kxConversionJob::cResult& result,
              std::unique_lock<std::mutex>& lock)
  {
    if (!result.mWrittenFiles.empty())
      entry.mWithdrawn = false;
    for (const kxOutputName& key : entry.mOutputNames)
      mBusyOutputs.erase(key);
    ReleaseOutputs(entry);
    --mRunning;
    entry.mRunning = false;
    if (entry.mWithdrawn)
    {
      running.mStatus = kxJobInfo::StatusReady;
      running.mErrorText.clear();
      running.mImageProgress.clear();
      running.mWarnings.clear();
      running.mOutputFolderGone = false;
      running.mWaitingForSpace = running.mWaitedForSpace = false;
      running.mReadProgress = kxJobProgress();
      running.mWriteProgress = kxJobProgress();
      entry.mJob = running;
      mJobEnded.notify_all();
      lock.unlock();
      UpdateRunningSubject();
      lock.lock();
      return;
    }
    running.mStatus = result.mSucceeded ? kxJobInfo::StatusSucceeded : kxJobInfo::StatusFailed;
    running.mErrorText = result.mErrorText;
    running.mCancelled = result.mCancelled;
    running.mWarnings = result.mWarnings;
    if (result.mSucceeded)
      running.mReadProgress = running.mWriteProgress = kxJobProgress(100);
    entry.mJob = running;
    mJobEnded.notify_all();
    mWork.notify_all();
    TellEnd(running, lock);
  }

  const std::chrono::milliseconds mSilenceTimeout;

  mutable std::mutex mMutex;
  // Workers wait here for a startable job.
  std::condition_variable mWork;
  // A running job ended, or its end was told.
  std::condition_variable mJobEnded;
  // Ends being told to the observers.
  uint64_t mTellingEnds = 0;
  std::list<cEntry> mEntries;
  std::vector<std::thread> mWorkers;
  // Outputs of the running jobs.
  std::set<kxOutputName> mBusyOutputs;
  // The running children by file system; woken after every cancel.
  kxFileSystemWriters mWriters;
  // Outputs of the queued and running jobs, once per job.
  std::multiset<kxOutputName> mPendingOutputs;
  uint64_t mThreads = 1;
  uint64_t mRunning = 0;
  kxString mPluginsPath;
  int64_t mLastJobId = 0;
  // Written under mMutex, so that waiting workers see it; atomic for the
  // notifying paths, which read it without mMutex.
  std::atomic<bool> mShutdown{false};

  std::recursive_mutex mRunningNotifyMutex;
  kxSubjectTemplate<bool> mRunningSubject;
  kxSubjectFileConvertInfo mSubjectProgress;
  kxSubjectFileConvertInfo mSubjectConversionAdded;
  kxSubject mSubjectQueueChanged;
};

// The queue reports only through its subjects and job records, so it needs
// nothing of the environment here.
void kxFileConversionQueue::Init(kxEnvImpl*, kxEnvUtilsImpl*)
{
  std::lock_guard<std::mutex> lock(kxInstanceMutex);
  if (kxInstance)
    return;
  kxConversionJob::RemoveLeftLayoutFiles();
  kxInstance = new kxFileConversionQueue();
  // Never deleted (observers may still hold its subjects), but stopped before
  // the process's own objects go away.
  std::atexit([] { kxInstance->Shutdown(); });
}

kxFileConversionQueue* kxFileConversionQueue::GetInstance()
{
  std::lock_guard<std::mutex> lock(kxInstanceMutex);
  return kxInstance;
}

kxFileConversionQueue::kxFileConversionQueue(std::chrono::milliseconds silenceTimeout)
  : mImpl(std::make_shared<cImpl>(silenceTimeout))
{
}

kxFileConversionQueue::~kxFileConversionQueue()
{
  Shutdown();
}

void kxFileConversionQueue::SetNumberOfThreads(uint64_t count)
{
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  mImpl->mThreads = std::min<uint64_t>(std::max<uint64_t>(count, 1), kMaxParallelJobs);
  if (std::any_of(mImpl->mEntries.begin(), mImpl->mEntries.end(),
                  [&](const cImpl::cEntry& entry) { return mImpl->IsStartable(entry); }))
    mImpl->AddWorkers();
  mImpl->mWork.notify_all();
}

uint64_t kxFileConversionQueue::GetNumberOfThreads() const
{
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  return mImpl->mThreads;
}

void kxFileConversionQueue::SetFileReaderPluginsPath(const kxString& path)
{
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  mImpl->mPluginsPath = path;
}

void kxFileConversionQueue::Add(const kxJobInfo& job)
{
  kxJobInfo added = job;
  // The names read the disk: before the lock.
  std::vector<kxOutputName> names;
  for (const kxString& output : added.mOutputFiles)
    names.emplace_back(output);
  {
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    if (mImpl->mShutdown)
      return;
    added.mJobId = ++mImpl->mLastJobId;
    added.mStatus = kxJobInfo::StatusReady;
    added.mErrorText.clear();
    added.mCancelled = false;
    added.mOutputFolderGone = false;
    added.mWaitingForSpace = added.mWaitedForSpace = false;
    added.mWarnings.clear();
    added.mCurrentImage = 0;
    added.mImageProgress.clear();
    added.mReadProgress = kxJobProgress();
    added.mWriteProgress = kxJobProgress();
    cImpl::cEntry entry;
    entry.mJob = added;
    mImpl->mPendingOutputs.insert(names.begin(), names.end());
    entry.mOutputNames = std::move(names);
    entry.mPending = true;
    mImpl->mEntries.push_back(std::move(entry));
  }
  // Announced before it can start, so that no observer hears of its progress
  // before it hears of the job.
  if (!mImpl->mShutdown)
    mImpl->mSubjectConversionAdded.NotifyJob(added);
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  // A cancel or shutdown meanwhile may have taken it out again. Looked for
  // from the end, where it was put: a long queue is not walked per job.
  const auto entry =
    std::find_if(mImpl->mEntries.rbegin(), mImpl->mEntries.rend(),
                 [&](const cImpl::cEntry& queued) { return queued.mJob.mJobId == added.mJobId; });
  if (entry != mImpl->mEntries.rend())
    entry->mAnnounced = true;
  mImpl->AddWorkers();
  mImpl->mWork.notify_all();
}

void kxFileConversionQueue::CancelRunning()
{
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  for (cImpl::cEntry& entry : mImpl->mEntries)
    if (entry.mRunning)
      *entry.mCancel = true;
  mImpl->mWriters.WakeWaiting();
}

std::vector<kxJobInfo> kxFileConversionQueue::CancelRunningAndRemoveQueued()
{
  std::vector<kxJobInfo> jobs;
  {
    std::unique_lock<std::mutex> lock(mImpl->mMutex);
    for (cImpl::cEntry& entry : mImpl->mEntries)
    {
      if (entry.mRunning)
        *entry.mCancel = true;
      if (entry.mRunning || mImpl->IsStartable(entry) || (!entry.mAnnounced && !entry.mWithdrawn))
        entry.mWithdrawn = true;
    }
    mImpl->mWriters.WakeWaiting();
    mImpl->mJobEnded.wait(lock, [&] {
      return mImpl->mTellingEnds == 0 &&
             std::none_of(mImpl->mEntries.begin(), mImpl->mEntries.end(),
                          [](const cImpl::cEntry& entry) { return entry.mWithdrawn && entry.mRunning; });
    });
    for (auto entry = mImpl->mEntries.begin(); entry != mImpl->mEntries.end();)
    {
      if (!entry->mWithdrawn)
      {
        ++entry;
        continue;
      }
      jobs.push_back(entry->mJob);
      mImpl->ReleaseOutputs(*entry);
      entry = mImpl->mEntries.erase(entry);
    }
  }
  if (!mImpl->mShutdown)
    mImpl->mSubjectQueueChanged.Notify(nullptr);
  mImpl->UpdateRunningSubject();
  return jobs;
}

std::vector<kxJobInfo> kxFileConversionQueue::GetJobs() const
{
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  std::vector<kxJobInfo> jobs;
  jobs.reserve(mImpl->mEntries.size());
  for (const cImpl::cEntry& entry : mImpl->mEntries)
    jobs.push_back(entry.mJob);
  return jobs;
}

std::vector<int64_t> kxFileConversionQueue::GetJobIds() const
{
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  std::vector<int64_t> ids;
  ids.reserve(mImpl->mEntries.size());
  for (const cImpl::cEntry& entry : mImpl->mEntries)
    ids.push_back(entry.mJob.mJobId);
  return ids;
}

bool kxFileConversionQueue::IsOutputPending(const kxOutputName& output) const
{
  std::lock_guard<std::mutex> lock(mImpl->mMutex);
  return mImpl->mPendingOutputs.count(output) != 0;
}

void kxFileConversionQueue::RemoveProcessed()
{
  {
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mEntries.remove_if([](const cImpl::cEntry& entry) {
      return !entry.mRunning && (entry.mJob.mStatus == kxJobInfo::StatusSucceeded ||
                                 entry.mJob.mStatus == kxJobInfo::StatusFailed);
    });
  }
  if (!mImpl->mShutdown)
    mImpl->mSubjectQueueChanged.Notify(nullptr);
}

void kxFileConversionQueue::Shutdown()
{
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mShutdown = true;
    mImpl->mEntries.remove_if([&](cImpl::cEntry& entry) {
      if (entry.mRunning || entry.mJob.mStatus != kxJobInfo::StatusReady)
        return false;
      mImpl->ReleaseOutputs(entry);
      return true;
    });
    for (cImpl::cEntry& entry : mImpl->mEntries)
      if (entry.mRunning)
        *entry.mCancel = true;
    mImpl->mWriters.WakeWaiting();
    workers.swap(mImpl->mWorkers);
    mImpl->mWork.notify_all();
  }
  for (std::thread& worker : workers)
  {
    // exit() called on a worker runs this there; that worker ends on its own.
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }
}

kxSubjectTemplate<bool>* kxFileConversionQueue::GetProgressRunningSubject()
{
  return &mImpl->mRunningSubject;
}

kxSubjectFileConvertInfo* kxFileConversionQueue::GetSubjectProgress()
{
  return &mImpl->mSubjectProgress;
}

kxSubjectFileConvertInfo* kxFileConversionQueue::GetSubjectConversionAdded()
{
  return &mImpl->mSubjectConversionAdded;
}

kxSubject* kxFileConversionQueue::GetSubjectQueueChanged()
{
  return &mImpl->mSubjectQueueChanged;
}
