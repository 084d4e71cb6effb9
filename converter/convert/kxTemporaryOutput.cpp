#include "kxTemporaryOutput.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxConversionLog.h"
#include "kxConverterProtocol.h"
#include "kxFileException.h"
#include "kxFileIOException.h"
#include "kxNoSpaceException.h"
#include "kxOutOfMemory.h"
#include "kxOutputPathParts.h"
#include "kxStringTools.h"
#include "kxTemporaryOutputPath.h"
#include "kxVisitFolderEntries.h"
#include "kxVxfChunkPipeline.h"

namespace
{
// What the signal handler removes: the temporary's name in the output
// folder, registered before the file can exist.
int gFolder = -1;
char gTemporaryName[NAME_MAX + 1];
volatile sig_atomic_t gHasTemporary = 0;

// Every signal that ends the process by default and comes from outside it.
// Real-time signals end it too and are added where the set is made.
const int kCaughtSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,   SIGUSR1,
                              SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGSTKFLT, SIGPWR};

sigset_t GetCaughtSignals()
{
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kCaughtSignals)
    sigaddset(&signals, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    sigaddset(&signals, signal);
  return signals;
}

bool IsIgnored(const struct sigaction& action)
{
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// With the caught signals held: from here the handlers remove `name`.
void Register(int folder, const std::string& name)
{
  gFolder = folder;
  std::memcpy(gTemporaryName, name.c_str(), name.size() + 1);
  gHasTemporary = 1;
}

bool IsSameFile(int one, int other)
{
  struct stat first
  {
  };
  struct stat second
  {
  };
  return fstat(one, &first) == 0 && fstat(other, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

extern "C" void OnSignal(int signal)
{
  if (gHasTemporary != 0)
    unlinkat(gFolder, gTemporaryName, 0);
  kxConversionLog::WriteStopped(signal);
  _exit(kxConverterProtocol::kExitSignalBase + signal);
}

// What the terminate handler writes, made when it is installed: no memory
// may be needed once it runs.
std::string gMemoryLine;
std::string gOtherLine;

[[noreturn]] void OnTerminate()
{
  if (gHasTemporary != 0)
    unlinkat(gFolder, gTemporaryName, 0);
  const std::string* line = kxIsOutOfMemory(std::current_exception()) ? &gMemoryLine : &gOtherLine;
  for (std::size_t written = 0; written < line->size();)
  {
    const ssize_t count = write(STDOUT_FILENO, line->data() + written, line->size() - written);
    if (count <= 0)
      break;
    written += static_cast<std::size_t>(count);
  }
  _exit(kxConverterProtocol::kExitFailure);
}

// Holds the caught signals back on this thread while it lives: one that
// arrives meanwhile is delivered when it ends. That covers the process only
// while no other thread of the converter runs, which it checks (`operation`
// names the caller in the failure). The writer's workers are the only
// threads it starts; a sanitizer's background thread, which /proc would
// show too, starts with every signal blocked and takes none.
class cCaughtSignalsHeld
{
public:
  explicit cCaughtSignalsHeld(const char* operation)
  {
    const int threads = 1 + kxVxfChunkPipeline::GetRunningThreadCount();
    if (threads > 1)
    {
      throw kxFileException(std::string("kxTemporaryOutput::") + operation + ": " +
                            std::to_string(threads) +
                            " threads run, and caught signals are held on one only");
    }
    const sigset_t caught = GetCaughtSignals();
    pthread_sigmask(SIG_BLOCK, &caught, &mPrevious);
  }
  ~cCaughtSignalsHeld() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
  cCaughtSignalsHeld(const cCaughtSignalsHeld&) = delete;
  cCaughtSignalsHeld& operator=(const cCaughtSignalsHeld&) = delete;

private:
  sigset_t mPrevious;
};
} // namespace

void kxTemporaryOutput::InstallSignalHandlers()
{
  struct sigaction action
  {
  };
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  const sigset_t caught = GetCaughtSignals();
  for (int signal = 1; signal < NSIG; ++signal)
  {
    struct sigaction inherited
    {
    };
    if (sigismember(&caught, signal) == 1 && sigaction(signal, nullptr, &inherited) == 0 &&
        !IsIgnored(inherited))
      sigaction(signal, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

void kxTemporaryOutput::InstallTerminateHandler(const std::string& memoryLine,
                                                const std::string& otherLine)
{
  gMemoryLine = memoryLine;
  gOtherLine = otherLine;
  std::set_terminate(OnTerminate);
}

kxTemporaryOutput::kxTemporaryOutput(const std::string& output, pid_t processId)
  : mOutput(output), mPath(kxGetTemporaryOutputPath(output, processId)),
    mName(kxOutputPathParts::Split(mPath).mName)
{
  const kxOutputPathParts parts = kxOutputPathParts::Split(output);
  mOutputName = parts.mName;
  mFolder = open(parts.mFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (mFolder < 0)
  {
    throw kxFileException("kxTemporaryOutput::kxTemporaryOutput: output folder does not exist: " +
                          parts.mFolder);
  }
}

kxTemporaryOutput::~kxTemporaryOutput()
{
  Remove();
  if (mFile >= 0)
    close(mFile);
  if (mLockedFile >= 0)
    close(mLockedFile);
  close(mFolder);
}

void kxTemporaryOutput::Claim()
{
  const long limit = fpathconf(mFolder, _PC_NAME_MAX);
  const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  if (mOutputName.size() > longest || mName.size() > longest)
  {
    throw kxFileException("kxTemporaryOutput::Claim: output name is too long for its folder (at most " +
                          std::to_string(longest) + " bytes): " + mOutput);
  }
  bool written = false;
  std::string othersLeftOver;
  kxVisitFolderEntries(mFolder, ".", [&](int listed, const char* entry, const std::string& outputName) {
    // Every entry but a temporary has no output name: an OUTPUT ending in
    // "/" has none either, and is a folder, not a file being written.
    if (outputName.empty() || outputName != mOutputName)
      return;
    switch (kxRemoveLeftOverTemporary(listed, entry))
    {
    case kxTemporaryState::Written:
      written = true;
      break;
    case kxTemporaryState::LeftOverOfAnotherUser:
      othersLeftOver = entry;
      break;
    case kxTemporaryState::LeftOver:
      break;
    }
  });
  if (written)
  {
    throw kxFileException("kxTemporaryOutput::Claim: " +
                          kxConverterProtocol::FormatOutputBeingWrittenText(mOutput));
  }
  if (!othersLeftOver.empty())
  {
    throw kxFileException("kxTemporaryOutput::Claim: another user's conversion that has ended left a "
                          "temporary of the output, which this user may not remove: " +
                          mPath.substr(0, mPath.size() - mName.size()) + othersLeftOver);
  }
}

void kxTemporaryOutput::Create()
{
  if (mName.size() >= sizeof gTemporaryName)
  {
    throw kxFileException("kxTemporaryOutput::Create: cannot create " + mOutput + ": " +
                          kxGetSystemErrorText(ENAMETOOLONG));
  }
  // Made without a name, locked, then linked in: the name appears only with
  // the writer's lock held, so that a conversion elsewhere never finds this
  // file unlocked and takes it for a left-over one. File systems without
  // unnamed files take the named road (so does a missing /proc, on which
  // the writer fails anyway).
  const int unnamed = openat(mFolder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (unnamed < 0)
  {
    CreateNamed();
    return;
  }
  if (!kxLockTemporary(unnamed))
  {
    const int error = errno;
    close(unnamed);
    throw kxFileException("kxTemporaryOutput::Create: cannot lock " + mPath + ": " +
                          kxGetSystemErrorText(error));
  }
  const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
  int error = 0;
  {
    // No signal between the link and its registration.
    const cCaughtSignalsHeld held("Create");
    if (linkat(AT_FDCWD, self.c_str(), mFolder, mName.c_str(), AT_SYMLINK_FOLLOW) == 0)
    {
      mLockedFile = unnamed;
      Register(mFolder, mName);
    }
    else
      error = errno;
  }
  if (mLockedFile < 0)
  {
    close(unnamed);
    if (error != ENOENT)
    {
      kxNoSpaceException::Throw<kxFileException>(error, "kxTemporaryOutput::Create: cannot create " +
                                                          mOutput + ": " + kxGetSystemErrorText(error));
    }
    CreateNamed();
    return;
  }
  // The writer reaches the file through its descriptor's path, which for
  // the unnamed one ends in "(deleted)": it gets one opened by the name,
  // which must still be the locked file.
  mFile = openat(mFolder, mName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (mFile < 0 || !IsSameFile(mFile, mLockedFile))
  {
    throw kxFileException("kxTemporaryOutput::Create: cannot lock " + mPath + ": " +
                          kxGetSystemErrorText(mFile < 0 ? errno : ENOENT));
  }
}

void kxTemporaryOutput::CreateNamed()
{
  int error = 0;
  {
    // No signal between the creation and its registration.
    const cCaughtSignalsHeld held("Create");
    mFile = openat(mFolder, mName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    if (mFile >= 0)
      Register(mFolder, mName);
  }
  if (mFile < 0)
  {
    kxNoSpaceException::Throw<kxFileException>(error, "kxTemporaryOutput::Create: cannot create " +
                                                        mOutput + ": " + kxGetSystemErrorText(error));
  }
  // Locked at once, for as long as the file is open: a conversion elsewhere
  // that takes the lock first (between the creation and here) takes the
  // file for a left-over one and may remove it.
  error = kxLockTemporary(mFile) ? 0 : errno;
  const int named = error == 0 ? openat(mFolder, mName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (error == 0 && (named < 0 || !IsSameFile(named, mFile)))
    error = ENOENT;
  if (named >= 0)
    close(named);
  if (error != 0)
  {
    throw kxFileException("kxTemporaryOutput::Create: cannot lock " + mPath + ": " +
                          kxGetSystemErrorText(error));
  }
}

void kxTemporaryOutput::Sync()
{
  if (fsync(mFile) != 0)
  {
    const int error = errno;
    kxNoSpaceException::Throw(error, "kxTemporaryOutput::Sync: cannot sync the output: " +
                                       kxGetSystemErrorText(error) + ": " + mOutput);
  }
}

void kxTemporaryOutput::MoveTo(const std::function<void()>& placed)
{
  const cCaughtSignalsHeld held("MoveTo");
  int error = 0;
  if (renameat2(mFolder, mName.c_str(), mFolder, mOutputName.c_str(), RENAME_NOREPLACE) != 0)
  {
    error = errno;
    // A file system without the flag: a new link never replaces either.
    if (error == EINVAL || error == ENOSYS)
    {
      error = linkat(mFolder, mName.c_str(), mFolder, mOutputName.c_str(), 0) == 0 ? 0 : errno;
      if (error == 0)
        unlinkat(mFolder, mName.c_str(), 0);
    }
  }
  if (error == EEXIST)
  {
    throw kxFileIOException("kxTemporaryOutput::MoveTo: " +
                            kxConverterProtocol::FormatOutputExistsText(mOutput));
  }
  // The file, written under its temporary name, is gone: removed alone or
  // with its folder (a folder moved still holds it).
  if (error == ENOENT)
  {
    throw kxFileIOException("kxTemporaryOutput::MoveTo: output was removed, alone or with its folder, "
                            "while it was written: " +
                            mOutput);
  }
  if (error != 0)
    kxNoSpaceException::Throw(error, "kxTemporaryOutput::MoveTo: cannot put the output in place: " +
                                       kxGetSystemErrorText(error) + ": " + mOutput);
  gHasTemporary = 0;
  mOwned = false;
  placed();
}

std::string kxTemporaryOutput::GetPlacedPath() const
{
  return kxOutputPathParts::GetCurrentPath(mFolder, mOutputName);
}

void kxTemporaryOutput::SyncFolder()
{
  const int folder = openat(mFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0)
  {
    const int error = errno;
    if (folder >= 0)
      close(folder);
    throw kxFileIOException("kxTemporaryOutput::SyncFolder: cannot sync the output folder: " +
                            kxGetSystemErrorText(error));
  }
  close(folder);
}

uint64_t kxTemporaryOutput::GetSize() const
{
  struct stat status
  {
  };
  return fstat(mFile, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

void kxTemporaryOutput::Remove()
{
  if ((mFile >= 0 || mLockedFile >= 0) && mOwned)
  {
    unlinkat(mFolder, mName.c_str(), 0);
    gHasTemporary = 0;
    mOwned = false;
  }
}
