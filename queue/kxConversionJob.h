#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "kxJobInfo.h"

// Converts one job: one converter child per output image, in order, each in
// conversion mode. Reads the child's progress lines as they arrive and keeps
// the job's progress fields. A job that fails or is cancelled leaves nothing
// under its output names that its children wrote, and no temporary file.
class kxConversionJob
{
public:
  kxConversionJob() = delete;

  struct cSettings
  {
    // Passed on as the converter's plug-in folder when not empty.
    kxString mPluginsPath;
    // Compression threads of each child, at least 1.
    int32_t mThreads = 1;
    // A child silent for this long is ended; zero means never.
    std::chrono::milliseconds mSilenceTimeout{0};
  };

  struct cResult
  {
    bool mSucceeded = false;
    // One line; "" on success.
    kxString mErrorText;
    // Outputs the children completed, so that a job taken back after
    // success can still be undone.
    kxStringList mWrittenFiles;
  };

  // Called on the calling thread whenever the job's progress changes.
  using cProgressCallback = std::function<void(const kxJobInfo& job)>;

  // Updates mCurrentImage, mImageProgress, mThreads and the two progress
  // values of `job`; status and error text stay for the caller to set.
  static cResult Run(kxJobInfo& job, const cSettings& settings, const std::shared_ptr<std::atomic<bool>>& cancel,
                     const cProgressCallback& onProgress);

  // Removes the given files; missing ones are ignored.
  static void RemoveFiles(const kxStringList& files);
};
