#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "kxJobInfo.h"
#include "kxOutputName.h"
#include "kxSubject.h"
#include "kxSubjectFileConvertInfo.h"
#include "kxSubjectTemplate.h"

class kxEnvImpl;
class kxEnvUtilsImpl;

// Converts submitted jobs on worker threads of its own, several at once up to
// the number of threads, each by running the job's converter once per output
// image. Every job taken into the queue ends with exactly one notification of
// status 2 (succeeded) or 3 (failed), unless CancelRunningAndRemoveQueued
// takes it back first. Notifications arrive on worker threads, or on the
// caller's thread for Add, RemoveProcessed and the cancels.
class kxFileConversionQueue
{
public:
  // The process-wide queue; shut down at process exit. Removes the layout
  // files that earlier runs of this user left when they were killed.
  static void Init(kxEnvImpl* env, kxEnvUtilsImpl* envUtils);
  // Null before Init.
  static kxFileConversionQueue* GetInstance();

  // A queue of its own (tests); a child silent for `silenceTimeout` is ended.
  explicit kxFileConversionQueue(std::chrono::milliseconds silenceTimeout = std::chrono::minutes(30));
  kxFileConversionQueue(const kxFileConversionQueue&) = delete;
  kxFileConversionQueue& operator=(const kxFileConversionQueue&) = delete;
  // Shuts down.
  ~kxFileConversionQueue();

  // Jobs converted at once: 0 counts as 1, more than kMaxParallelJobs as that.
  void SetNumberOfThreads(uint64_t count);
  uint64_t GetNumberOfThreads() const;
  void SetFileReaderPluginsPath(const kxString& path);

  // Queues a copy with a new id and status 0, then notifies conversion-added.
  // Ignored after Shutdown.
  void Add(const kxJobInfo& job);
  // Ends the running conversions (they fail as cancelled); queued jobs stay.
  void CancelRunning();
  // Ends the running conversions and empties the queue. Returns the jobs not
  // converted in queue order, the running ones that had written no image
  // included with status 0; they get no final status notification. A
  // running job that had written images keeps them and stays, ending as
  // cancelled (or succeeded, when its last image was finished already); its
  // final notification has been sent when this returns. It waits for the
  // workers, so no observer of this queue may call it.
  std::vector<kxJobInfo> CancelRunningAndRemoveQueued();
  // A copy of every job in queue order.
  std::vector<kxJobInfo> GetJobs() const;
  // The id of every job in queue order.
  std::vector<int64_t> GetJobIds() const;
  // Whether a queued or running job is to write `output`: its name stays
  // taken until that job ends or is taken back. The caller resolved
  // `output`, and the queue resolves no path under its lock, so the answer
  // never waits on a slow folder.
  bool IsOutputPending(const kxOutputName& output) const;
  // Drops the succeeded and failed jobs, then notifies queue-changed.
  void RemoveProcessed();

  // Drops the queued jobs, ends and reaps the running children and joins the
  // worker threads; nothing notifies once it returns and no job starts.
  void Shutdown();

  // True while a job converts; notified when that changes.
  kxSubjectTemplate<bool>* GetProgressRunningSubject();
  // Each progress or status change of a job, carrying that job.
  kxSubjectFileConvertInfo* GetSubjectProgress();
  // Each added job, its id already set.
  kxSubjectFileConvertInfo* GetSubjectConversionAdded();
  // The job list changed otherwise (removed or taken back jobs).
  kxSubject* GetSubjectQueueChanged();

  static constexpr uint64_t kMaxParallelJobs = 64;

private:
  class cImpl;
  std::shared_ptr<cImpl> mImpl;
};
