#include "kxProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using cClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a running child is looked at when nothing else wakes the loop:
// the cancel flag cannot be polled, and a grandchild may keep the pipes open
// after the child itself has ended.
constexpr milliseconds kTick{50};
// Longest time spent taking what is left in the pipes once the child ended.
constexpr milliseconds kDrainLimit{1000};

kxString ErrorName(int error)
{
  char buffer[256];
  // The GNU variant returns the text, which may or may not lie in buffer.
  return strerror_r(error, buffer, sizeof(buffer));
}

// A descriptor closed when the owner goes.
class cDescriptor
{
public:
  cDescriptor() = default;
  explicit cDescriptor(int fd) : mFd(fd) {}
  cDescriptor(const cDescriptor&) = delete;
  cDescriptor& operator=(const cDescriptor&) = delete;
  ~cDescriptor() { Close(); }

  int Get() const { return mFd; }
  bool IsOpen() const { return mFd >= 0; }
  void Reset(int fd)
  {
    Close();
    mFd = fd;
  }
  int Release()
  {
    const int fd = mFd;
    mFd = -1;
    return fd;
  }
  void Close()
  {
    if (mFd >= 0)
      ::close(mFd);
    mFd = -1;
  }

private:
  int mFd = -1;
};

struct cPipe
{
  cDescriptor mRead;
  cDescriptor mWrite;

  bool Open()
  {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      return false;
    mRead.Reset(fds[0]);
    mWrite.Reset(fds[1]);
    return true;
  }
};

// Everything the child needs, built before it starts: between vfork and exec
// only async-signal-safe calls are allowed, so no allocation happens there.
struct cLaunch
{
  std::vector<kxString> mEnvironmentTexts;
  std::vector<char*> mArgv;
  std::vector<char*> mEnvp;

  explicit cLaunch(const kxProcessRunner::cRequest& request)
  {
    mArgv.push_back(const_cast<char*>(request.mProgram.c_str()));
    for (const kxString& argument : request.mArguments)
      mArgv.push_back(const_cast<char*>(argument.c_str()));
    mArgv.push_back(nullptr);

    for (char** entry = environ; entry && *entry; ++entry)
    {
      const kxString text = *entry;
      const kxString name = text.substr(0, text.find('='));
      const bool replaced = std::any_of(request.mEnvironment.begin(), request.mEnvironment.end(),
                                        [&](const auto& pair) { return pair.first == name; });
      if (!replaced)
        mEnvironmentTexts.push_back(text);
    }
    for (const auto& [name, value] : request.mEnvironment)
      mEnvironmentTexts.push_back(name + "=" + value);
    for (kxString& text : mEnvironmentTexts)
      mEnvp.push_back(text.data());
    mEnvp.push_back(nullptr);
  }
};

// Runs in the child between vfork and exec: async-signal-safe calls only,
// and no write to memory but its own frame, which it shares with the
// parent until the exec. Its signals come blocked; their handlers are reset
// before they are let through, so none of the parent's runs here.
[[noreturn]] void StartChild(const cLaunch& launch, const char* workingFolder, int nullInput, int output,
                             int error, int report)
{
  ::setpgid(0, 0);
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    ::sigaction(signal, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Descriptors other code opened without O_CLOEXEC must not reach the child
  // either (kernels without close_range leave them as they are).
  ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);

  int failure = 0;
  if (::dup2(nullInput, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
      ::dup2(error, STDERR_FILENO) < 0)
    failure = errno;
  else if (workingFolder && ::chdir(workingFolder) != 0)
    failure = errno;
  else
  {
    ::execve(launch.mArgv[0], launch.mArgv.data(), launch.mEnvp.data());
    failure = errno;
  }
  // The report pipe is close-on-exec: the parent reads either this number or
  // the end of the pipe after a successful exec.
  ssize_t written;
  do
    written = ::write(report, &failure, sizeof(failure));
  while (written < 0 && errno == EINTR);
  ::_exit(127);
}

// Starts the child; its process id, or -1 with errno set. vfork, not fork:
// a fork write-protects the whole of this process's memory, and every thread
// then pays a page fault (and a flush on every core) for each page it next
// writes, for as long as children start, which held the GUI thread while the
// queue's workers started converters. The calling thread waits until the
// child has called exec or exited. All signals stay blocked meanwhile, so
// that no handler of this process runs in the child.
pid_t SpawnChild(const cLaunch& launch, const char* workingFolder, int nullInput, int output, int error,
                 int report)
{
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0)
    StartChild(launch, workingFolder, nullInput, output, error, report);
  const int failure = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = failure;
  return pid;
}

// One output stream of the child: collected up to a cap, or cut into lines.
class cStream
{
public:
  cStream(int fd, kxString* collected, std::size_t cap,
          const std::function<void(const kxString&)>* onLine, bool* truncated)
    : mFd(fd), mCollected(collected), mCap(cap), mOnLine(onLine), mTruncated(truncated)
  {
  }

  cDescriptor mFd;

  // Reads what is there; false at the end of the stream.
  bool Read()
  {
    char buffer[65536];
    ssize_t count;
    do
      count = ::read(mFd.Get(), buffer, sizeof(buffer));
    while (count < 0 && errno == EINTR);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    if (count <= 0)
    {
      mFd.Close();
      Finish();
      return false;
    }
    Take(buffer, static_cast<std::size_t>(count));
    return true;
  }

  void Finish()
  {
    if (mOnLine && *mOnLine && (!mLine.empty() || mCutting))
    {
      if (!mCutting)
        (*mOnLine)(mLine);
      mLine.clear();
      mCutting = false;
    }
  }

private:
  void Take(const char* data, std::size_t size)
  {
    if (!mOnLine || !*mOnLine)
    {
      if (!mCollected)
        return;
      const std::size_t room = mCap - std::min(mCap, mCollected->size());
      if (size > room)
        *mTruncated = true;
      mCollected->append(data, std::min(size, room));
      return;
    }
    const char* end = data + size;
    while (data < end)
    {
      const char* feed = static_cast<const char*>(std::memchr(data, '\n', end - data));
      const char* pieceEnd = feed ? feed : end;
      if (!mCutting)
      {
        const std::size_t piece = static_cast<std::size_t>(pieceEnd - data);
        const std::size_t room = mCap - std::min(mCap, mLine.size());
        mLine.append(data, std::min(piece, room));
        if (piece > room)
        {
          // Hand over the cut line now and skip the rest of it.
          *mTruncated = true;
          (*mOnLine)(mLine);
          mLine.clear();
          mCutting = true;
        }
      }
      if (!feed)
        break;
      if (!mCutting)
        (*mOnLine)(mLine);
      mLine.clear();
      mCutting = false;
      data = feed + 1;
    }
  }

  kxString* mCollected;
  std::size_t mCap;
  const std::function<void(const kxString&)>* mOnLine;
  bool* mTruncated;
  kxString mLine;
  bool mCutting = false;
};

// The child process: signals go to its whole group. The child is reaped only
// at the very end, so until then its id (and the group's) cannot be given to
// another process and signalling the group is always safe.
class cChild
{
public:
  explicit cChild(pid_t pid) : mPid(pid) {}

  void Signal(int signal) const
  {
    if (!mReaped && ::kill(-mPid, signal) != 0)
      ::kill(mPid, signal);
  }

  // Whether the child has ended; it stays unreaped.
  bool HasEnded()
  {
    if (!mEnded)
    {
      siginfo_t info{};
      int answer;
      do
        answer = ::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT);
      while (answer < 0 && errno == EINTR);
      mEnded = answer < 0 || info.si_pid == mPid;
    }
    return mEnded;
  }

  void Wait()
  {
    while (!mReaped)
    {
      const pid_t answer = ::waitpid(mPid, &mStatus, 0);
      mReaped = answer == mPid || (answer < 0 && errno != EINTR);
    }
    mEnded = true;
  }

  // Ends the child at once; used when the caller's line callback throws.
  void Kill()
  {
    Signal(SIGKILL);
    Wait();
  }

  int GetStatus() const { return mStatus; }

private:
  pid_t mPid;
  int mStatus = 0;
  bool mEnded = false;
  bool mReaped = false;
};

int ToPollTimeout(cClock::time_point now, cClock::time_point until)
{
  if (until <= now)
    return 0;
  return static_cast<int>(
    std::chrono::ceil<milliseconds>(std::min<cClock::duration>(until - now, kTick)).count());
}

// Reads what is ready on the open streams, waiting at most timeout ms;
// false when nothing was ready.
bool ReadStreams(cStream& output, cStream& error, int timeout, bool& outputSeen)
{
  if (!output.mFd.IsOpen() && !error.mFd.IsOpen())
  {
    ::poll(nullptr, 0, timeout);
    return false;
  }
  pollfd fds[2] = {{output.mFd.Get(), POLLIN, 0}, {error.mFd.Get(), POLLIN, 0}};
  if (::poll(fds, 2, timeout) <= 0)
    return false;
  if (fds[0].revents)
  {
    outputSeen = true;
    output.Read();
  }
  if (fds[1].revents)
    error.Read();
  return true;
}

void Supervise(const kxProcessRunner::cRequest& request, cChild& child, cStream& output, cStream& error,
               kxProcessRunner::cResult& result)
{
  const cClock::time_point start = cClock::now();
  const cClock::time_point never = cClock::time_point::max();
  const cClock::time_point deadline = request.mTimeout.count() > 0 ? start + request.mTimeout : never;
  cClock::time_point lastOutput = start;
  cClock::time_point killAt = never;
  bool ending = false;

  auto end = [&](kxProcessRunner::cOutcome outcome, const kxString& text) {
    ending = true;
    result.mOutcome = outcome;
    result.mErrorText = text;
    child.Signal(SIGTERM);
    killAt = cClock::now() + request.mTerminateGrace;
  };

  // Runs until the child has ended, also when it closed its output early.
  while (!child.HasEnded())
  {
    if (request.mOnPoll && !ending)
      request.mOnPoll();
    const cClock::time_point now = cClock::now();
    const cClock::time_point silentAt =
      request.mSilenceTimeout.count() > 0 ? lastOutput + request.mSilenceTimeout : never;
    if (ending)
    {
      if (now >= killAt)
      {
        child.Signal(SIGKILL);
        killAt = never;
      }
    }
    else if (request.mCancel && request.mCancel->load())
      end(kxProcessRunner::OutcomeCancelled, "kxProcessRunner::Run: cancelled");
    else if (now >= deadline)
      end(kxProcessRunner::OutcomeTimedOut,
          "kxProcessRunner::Run: timed out after " + std::to_string(request.mTimeout.count()) + " ms");
    else if (now >= silentAt)
      end(kxProcessRunner::OutcomeTimedOut, "kxProcessRunner::Run: no output for " +
                                              std::to_string(request.mSilenceTimeout.count()) + " ms");

    const cClock::time_point wakeAt = ending ? killAt : std::min(deadline, silentAt);
    bool outputSeen = false;
    ReadStreams(output, error, ToPollTimeout(cClock::now(), wakeAt), outputSeen);
    if (outputSeen)
      lastOutput = cClock::now();
  }
  // The rest of the group goes with the child the runner ended.
  if (ending)
    child.Signal(SIGKILL);
  // What the child wrote is in the pipes already: take it and stop, even if
  // a grandchild still holds the pipes open (and keeps writing).
  const cClock::time_point drainEnd = cClock::now() + kDrainLimit;
  bool outputSeen = false;
  while (ReadStreams(output, error, 0, outputSeen) && cClock::now() < drainEnd)
  {
  }
  output.Finish();
  child.Wait();
  if (ending)
    return;
  const int status = child.GetStatus();
  if (WIFSIGNALED(status))
  {
    result.mOutcome = kxProcessRunner::OutcomeKilledBySignal;
    result.mSignal = WTERMSIG(status);
    result.mErrorText = "kxProcessRunner::Run: killed by signal " + std::to_string(result.mSignal);
    return;
  }
  result.mOutcome = kxProcessRunner::OutcomeExited;
  result.mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.mExitCode != 0)
    result.mErrorText = "kxProcessRunner::Run: exited with code " + std::to_string(result.mExitCode);
}
} // namespace

kxProcessRunner::cResult kxProcessRunner::Run(const cRequest& request)
{
  cResult result;
  auto notStarted = [&](const kxString& reason) {
    result.mOutcome = OutcomeNotStarted;
    result.mErrorText = "kxProcessRunner::Run: cannot start " + request.mProgram + ": " + reason;
    return result;
  };
  if (request.mProgram.empty())
    return notStarted("no program");

  const cLaunch launch(request);
  const char* workingFolder = request.mWorkingFolder.empty() ? nullptr : request.mWorkingFolder.c_str();
  cDescriptor nullInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  cPipe output;
  cPipe error;
  cPipe report;
  if (!nullInput.IsOpen() || !output.Open() || !error.Open() || !report.Open())
    return notStarted(ErrorName(errno));

  const pid_t pid = SpawnChild(launch, workingFolder, nullInput.Get(), output.mWrite.Get(),
                               error.mWrite.Get(), report.mWrite.Get());
  if (pid < 0)
    return notStarted(ErrorName(errno));

  // Also here, so that a signal sent before the child ran setpgid reaches it.
  ::setpgid(pid, pid);
  cChild child(pid);
  nullInput.Close();
  output.mWrite.Close();
  error.mWrite.Close();
  report.mWrite.Close();

  int failure = 0;
  ssize_t count;
  do
    count = ::read(report.mRead.Get(), &failure, sizeof(failure));
  while (count < 0 && errno == EINTR);
  if (count > 0)
  {
    child.Wait();
    return notStarted(ErrorName(failure));
  }

  const std::function<void(const kxString&)>* onLine =
    request.mOnOutputLine ? &request.mOnOutputLine : nullptr;
  ::fcntl(output.mRead.Get(), F_SETFL, O_NONBLOCK);
  ::fcntl(error.mRead.Get(), F_SETFL, O_NONBLOCK);
  cStream outputStream(output.mRead.Release(), &result.mStandardOutput, request.mMaxOutputBytes, onLine,
                       &result.mOutputTruncated);
  cStream errorStream(error.mRead.Release(),
                      request.mCollectStandardError ? &result.mStandardError : nullptr,
                      request.mMaxOutputBytes, nullptr, &result.mOutputTruncated);
  try
  {
    if (request.mOnStarted)
      request.mOnStarted(pid);
    Supervise(request, child, outputStream, errorStream, result);
  }
  catch (...)
  {
    child.Kill();
    throw;
  }
  return result;
}
