#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "kxFileSystemWriters.h"
#include "kxJobInfo.h"

// Converts one job: one converter child per output image, in order, each in
// conversion mode. Reads the child's progress lines as they arrive and keeps
// the job's progress fields. The job holds each output folder from its
// start, and every child writes into the folder held, wherever it is moved.
// An existing file is never written over: an output that exists when its
// child would start fails that image. Each image stands alone: the images
// written stay when another fails or the job is cancelled, and a failed or
// cancelled image leaves nothing under its output name and no temporary
// file; what another writer put there stays. What a child put in place
// under its output name is complete and written, however the child ends
// after (a warning of the job at most), and is never removed. An output
// folder removed or moved to another disk meanwhile fails the job, which
// says which images were written before that. An image whose child ran out
// of room while other children of the queue wrote to its file system is
// held until they have ended and their temporaries are gone, then runs once
// more, alone there.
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
    // The queue's children by file system: an image that runs out of room
    // beside others waits for them to end and runs once more, alone there.
    // None for a job run on its own.
    kxFileSystemWriters* mWriters = nullptr;
  };

  struct cResult
  {
    bool mSucceeded = false;
    // One line; "" on success.
    kxString mErrorText;
    // The job was cancelled; the images finished before stay written.
    bool mCancelled = false;
    // Outputs the children completed, where they are at the end (where they
    // were written, of a folder that has gone).
    kxStringList mWrittenFiles;
    // What the children of the images written warned of, each text once in
    // the order of arrival: true of those outputs, written all the same.
    kxStringList mWarnings;
  };

  // Called on the calling thread whenever the job's progress changes.
  using cProgressCallback = std::function<void(const kxJobInfo& job)>;

  // Updates mCurrentImage, mImageProgress, mThreads, the two progress values,
  // the waits for space and the output names (mOutputFiles, mOutputPath:
  // where each output is) of `job`; status and error text stay for the
  // caller to set.
  static cResult Run(kxJobInfo& job, const cSettings& settings,
                     const std::shared_ptr<std::atomic<bool>>& cancel,
                     const cProgressCallback& onProgress);

  // Removes the given files; missing ones are ignored. Every file a job
  // removes, its layout files included, goes through here.
  static void RemoveFiles(const kxStringList& files);

  using cRemover = void (*)(const kxString& file);
  // Puts in another remover of one file (null: the file tools again), so
  // that a test can hold a removal up and see that no lock waits on it.
  static void SetRemover(cRemover remover);

  // Removes the layout files in the temporary folder that processes of this
  // user left when they were killed: regular files of this user, never a
  // link, named after a process that no longer runs.
  static void RemoveLeftLayoutFiles();
};
