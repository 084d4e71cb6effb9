#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "kxString.h"
#include "kxStringTools.h"

// Runs one child program from an argument vector (never through a shell) and
// waits for it. Standard output and standard error are drained concurrently,
// so a child can never block on a full pipe. A time-out, a silence time-out or
// the cancel flag ends the child with SIGTERM, a short grace, then SIGKILL; the
// child is always reaped before Run returns. Any thread may call Run; each call
// is independent.
//
// The child reads standard input from /dev/null and starts as the leader of
// a process group of its own, so ending it also ends the grandchildren it
// started (unless they moved to another group or session). Signal
// dispositions are reset to the defaults in the child. Descriptors of this
// process do not leak into the child.
class kxProcessRunner
{
public:
  kxProcessRunner() = delete;

  enum cOutcome : int32_t
  {
    // The child ran and exited; see mExitCode.
    OutcomeExited = 0,
    // The program could not be started (missing, not executable, vfork failed).
    OutcomeNotStarted = 1,
    // The child was ended by signal mSignal that the runner did not send.
    OutcomeKilledBySignal = 2,
    // mTimeout or mSilenceTimeout ran out; the runner ended the child.
    OutcomeTimedOut = 3,
    // The cancel flag was set; the runner ended the child.
    OutcomeCancelled = 4
  };

  using cEnvironment = std::vector<std::pair<kxString, kxString>>;

  struct cRequest
  {
    // Path of the executable; there is no search along PATH.
    kxString mProgram;
    // Arguments after the program name.
    kxStringList mArguments;
    // Added to (or replacing in) the runner's own environment.
    cEnvironment mEnvironment;
    // "" keeps the caller's working folder.
    kxString mWorkingFolder;
    // Whole run; zero means none.
    std::chrono::milliseconds mTimeout{0};
    // Longest time without a byte on standard output; zero means none.
    std::chrono::milliseconds mSilenceTimeout{0};
    // Time between SIGTERM and SIGKILL when the runner ends the child.
    std::chrono::milliseconds mTerminateGrace{2000};
    // Set by another thread to end the child; may be null.
    std::shared_ptr<std::atomic<bool>> mCancel;
    // When set, standard output is handed over line by line (without the
    // line feed) on the runner's thread as it arrives, and not collected. A
    // last line without a line feed is handed over at the end. A line longer
    // than mMaxOutputBytes is cut there (mOutputTruncated). Should the
    // callback throw, the child is killed and reaped and the exception
    // passes on.
    std::function<void(const kxString& line)> mOnOutputLine;
    // When set, called on the runner's thread with the child's process id
    // once the program runs (after exec), before any output is handed over.
    // The id names the child until Run returns; should the callback throw,
    // the child is killed and reaped and the exception passes on.
    std::function<void(pid_t processId)> mOnStarted;
    // When set, called on the runner's thread at every wake-up while the
    // child runs and is not being ended: at least every 50 ms, and after
    // output arrived. A caller on a thread that must stay responsive does
    // its own work there (and may set mCancel); should the callback throw,
    // the child is killed and reaped and the exception passes on.
    std::function<void()> mOnPoll;
    // Standard error is collected only when asked; otherwise it is drained
    // and dropped.
    bool mCollectStandardError = false;
    // Collected output beyond this many bytes per stream is dropped (the
    // child keeps running and is still drained); mOutputTruncated tells.
    std::size_t mMaxOutputBytes = 64u * 1024u * 1024u;
  };

  struct cResult
  {
    cOutcome mOutcome = OutcomeNotStarted;
    // Valid for OutcomeExited.
    int mExitCode = -1;
    // Valid for OutcomeKilledBySignal.
    int mSignal = 0;
    kxString mStandardOutput;
    kxString mStandardError;
    bool mOutputTruncated = false;
    // One line saying what went wrong, "" for a clean exit with code 0.
    kxString mErrorText;

    bool IsSuccess() const { return mOutcome == OutcomeExited && mExitCode == 0; }
  };

  static cResult Run(const cRequest& request);
};
