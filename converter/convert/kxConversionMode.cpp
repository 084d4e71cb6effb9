#include "kxConversionMode.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxConversionLog.h"
#include "kxConversionOptions.h"
#include "kxConversionReporter.h"
#include "kxConverterProtocol.h"
#include "kxFileException.h"
#include "kxFileIOException.h"
#include "kxTemporaryOutputPath.h"
#include "kxVxfChunkCodec.h"
#include "kxVxfMetadata.h"
#include "kxVxfWriter.h"

namespace
{
// What the signal handler removes: the temporary's name in the output
// folder, registered before the file can exist.
int gFolder = -1;
char gTemporaryName[NAME_MAX + 1];
volatile sig_atomic_t gHasTemporary = 0;

// Every signal that ends the process by default and comes from outside it:
// a cancel, a closed terminal or pipe, a timer, a batch system's CPU limit.
// SIGXFSZ is ignored instead, so that a file-size limit fails the write and
// is reported. Faults (SIGSEGV, SIGBUS, SIGABRT, ...) keep their default: a
// crash stays one, and the queue removes a crashed converter's temporary.
// Real-time signals end it too and are added where the set is made.
const int kCaughtSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,   SIGUSR1,
                              SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGSTKFLT, SIGPWR};

sigset_t GetCaughtSignals()
{
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kCaughtSignals) {
    sigaddset(&signals, signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    sigaddset(&signals, signal);
  }
  return signals;
}

// Holds the caught signals back while it lives: one that arrives meanwhile is
// delivered when it ends.
class cCaughtSignalsHeld
{
public:
  cCaughtSignalsHeld()
  {
    const sigset_t caught = GetCaughtSignals();
    pthread_sigmask(SIG_BLOCK, &caught, &mPrevious);
  }
  ~cCaughtSignalsHeld() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
  cCaughtSignalsHeld(const cCaughtSignalsHeld&) = delete;
  cCaughtSignalsHeld& operator=(const cCaughtSignalsHeld&) = delete;

private:
  sigset_t mPrevious;
};

extern "C" void OnSignal(int signal)
{
  if (gHasTemporary != 0) {
    unlinkat(gFolder, gTemporaryName, 0);
  }
  _exit(kxConverterProtocol::kExitSignalBase + signal);
}

// A system error in the words of the other failure texts.
std::string GetSystemError(int error)
{
  std::string text = std::strerror(error);
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

std::string GetFolder(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file of the run. The output folder is opened first and the
// file is created, removed and renamed through it, so that a folder moved
// away during the conversion keeps no temporary. The name is registered for
// the signal handler together with the creation, and it is owned from then
// on: a creation that fails half-way (HDF5 failing on an exactly full disk)
// leaves nothing.
class cTemporaryOutput
{
public:
  cTemporaryOutput(const std::string& output, pid_t processId)
    : mPath(kxGetTemporaryOutputPath(output, processId)), mName(mPath.substr(mPath.rfind('/') + 1))
  {
    const std::string folder = GetFolder(output);
    mFolder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mFolder < 0) {
      throw kxFileException("kxConversionMode::Run: output folder does not exist: " + folder);
    }
  }

  ~cTemporaryOutput()
  {
    Remove();
    if (mFile >= 0) {
      close(mFile);
    }
    close(mFolder);
  }

  cTemporaryOutput(const cTemporaryOutput&) = delete;
  cTemporaryOutput& operator=(const cTemporaryOutput&) = delete;

  const std::string& GetPath() const { return mPath; }
  int GetFile() const { return mFile; }

  // Creates the file exclusively: no existing file or link is followed.
  void Create()
  {
    if (mName.size() >= sizeof gTemporaryName) {
      throw kxFileException("kxConversionMode::Run: cannot create " + mPath + ": " + GetSystemError(ENAMETOOLONG));
    }
    int error = 0;
    {
      // No signal between the creation and its registration.
      const cCaughtSignalsHeld held;
      mFile = openat(mFolder, mName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = errno;
      if (mFile >= 0) {
        gFolder = mFolder;
        std::memcpy(gTemporaryName, mName.c_str(), mName.size() + 1);
        gHasTemporary = 1;
      }
    }
    if (mFile < 0) {
      throw kxFileException("kxConversionMode::Run: cannot create " + mPath + ": " + GetSystemError(error));
    }
  }

  void Sync()
  {
    if (fsync(mFile) != 0) {
      throw kxFileIOException("kxConversionMode::Run: cannot sync the output: " + GetSystemError(errno));
    }
  }

  // Gives the file the name `output` unless something has that name by now.
  void MoveTo(const std::string& output)
  {
    int error = 0;
    if (renameat2(mFolder, mName.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
      // A file system without the flag: a new link never replaces either.
      if (error == EINVAL || error == ENOSYS) {
        error = linkat(mFolder, mName.c_str(), AT_FDCWD, output.c_str(), 0) == 0 ? 0 : errno;
        if (error == 0) {
          unlinkat(mFolder, mName.c_str(), 0);
        }
      }
    }
    if (error == EEXIST) {
      throw kxFileIOException("kxConversionMode::Run: " + kxConverterProtocol::FormatOutputExistsText(output));
    }
    if (error != 0) {
      throw kxFileIOException("kxConversionMode::Run: cannot rename the output: " + GetSystemError(error));
    }
    gHasTemporary = 0;
    mOwned = false;
  }

private:
  void Remove()
  {
    if (mFile >= 0 && mOwned) {
      unlinkat(mFolder, mName.c_str(), 0);
      gHasTemporary = 0;
      mOwned = false;
    }
  }

  std::string mPath;
  std::string mName;
  int mFolder = -1;
  int mFile = -1;
  bool mOwned = true;
};

// The reason of an exception without its "kxClass::Operation: " origin.
std::string GetReason(const std::exception& error)
{
  const std::string text = error.what();
  const std::size_t separator = text.find(": ");
  if (text.compare(0, 2, "kx") == 0 && separator != std::string::npos &&
      text.find("::") < separator) {
    return text.substr(separator + 2);
  }
  return text;
}

std::string ReadLayoutFile(const std::string& path)
{
  struct stat status{};
  std::ifstream file;
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    file.open(path, std::ios::binary);
  }
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) {
    throw kxFileException("kxConversionMode::Run: layout file is not valid");
  }
  return text.str();
}

std::string MakeAbsolute(const std::string& path)
{
  if (!path.empty() && path[0] == '/') {
    return path;
  }
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + path : path;
}

// OUTPUT must not be any file the conversion reads, nor any file at all: a
// conversion never replaces one, and one that would fail at its end fails
// now.
void CheckOutput(const std::string& output, const std::vector<std::string>& inputs)
{
  struct stat target{};
  if (lstat(output.c_str(), &target) != 0) {
    return;
  }
  if (stat(output.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) {
      throw kxFileException("kxConversionMode::Run: output is a folder: " + output);
    }
    for (const std::string& input : inputs) {
      struct stat source{};
      if (stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        throw kxFileException("kxConversionMode::Run: output is the same file as the input " + input);
      }
    }
  }
  throw kxFileException("kxConversionMode::Run: " + kxConverterProtocol::FormatOutputExistsText(output));
}

void SyncPath(const std::string& path, int flags, const std::string& what)
{
  const int file = open(path.c_str(), flags | O_CLOEXEC);
  if (file < 0 || fsync(file) != 0) {
    const int error = errno;
    if (file >= 0) {
      close(file);
    }
    throw kxFileIOException("kxConversionMode::Run: cannot sync " + what + ": " + GetSystemError(error));
  }
  close(file);
}

int GetPercent(uint64_t done, uint64_t total)
{
  // 100 is printed only after the rename.
  return total == 0 ? 0 : static_cast<int>(std::min<uint64_t>(done * 100 / total, 99));
}

std::string FormatNumber(double value)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string FormatVoxelSize(double value)
{
  return value > 0 ? FormatNumber(value) : "?";
}
} // namespace

void kxConversionMode::SetUpProcess()
{
  // Ends with the queue thread that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  const sigset_t caught = GetCaughtSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&caught, signal) == 1) {
      sigaction(signal, &action, nullptr);
    }
  }
  signal(SIGXFSZ, SIG_IGN);
}

int kxConversionMode::Run(const std::vector<std::string>& arguments, const kxImageSourceOpener& open,
                          std::FILE* out, std::FILE* err)
{
  kxConversionOptions options;
  std::string problem;
  if (!kxConversionOptions::Parse(arguments, options, problem)) {
    std::fprintf(err, "%s\n%s", problem.c_str(), kxConverterProtocol::GetConversionUsage());
    return kxConverterProtocol::kExitUsage;
  }
  kxConversionReporter reporter(out);
  reporter.Progress(0, 0, true);
  kxConversionLog log;
  if (!options.mLogFile.empty() && !log.Open(options.mLogFile)) {
    std::fprintf(err, "cannot open the log file %s: %s\n", options.mLogFile.c_str(), std::strerror(errno));
  }
  struct stat layoutStatus{};
  const std::string layout = options.mLayoutFile.empty() ? std::string("none")
                             : stat(options.mLayoutFile.c_str(), &layoutStatus) == 0
                               ? options.mLayoutFile + " (" + std::to_string(layoutStatus.st_size) + " bytes)"
                               : options.mLayoutFile;
  log.Write("INFO", "converting " + options.mInput + " image " + std::to_string(options.mImageIndex) + " to " +
                      options.mOutput + ", layout " + layout + ", compression " +
                      std::to_string(options.mCompression));
  const auto warn = [&](const std::string& text) {
    reporter.Warning(text);
    log.Write("WARNING", text);
  };

  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<cTemporaryOutput> temporary;
  kxImageGeometry geometry;
  try {
    if (!kxVxfChunkCodec::IsCodeSupported(options.mCompression)) {
      throw kxFileException("kxConversionMode::Run: compression code " + std::to_string(options.mCompression) +
                            " is not supported");
    }
    const std::string layoutText = options.mLayoutFile.empty() ? "" : ReadLayoutFile(options.mLayoutFile);
    std::unique_ptr<kxImageSource> source = open(options.mInput, options.mImageIndex, layoutText, warn);
    geometry = source->GetGeometry();

    temporary = std::make_unique<cTemporaryOutput>(options.mOutput, getpid());
    std::vector<std::string> inputs = geometry.mFiles;
    inputs.push_back(options.mInput);
    if (!options.mLayoutFile.empty()) {
      inputs.push_back(options.mLayoutFile);
    }
    CheckOutput(options.mOutput, inputs);

    const std::pair<double*, double> overrides[3] = {{&geometry.mVoxelSizeX, options.mVoxelSizeX},
                                                     {&geometry.mVoxelSizeY, options.mVoxelSizeY},
                                                     {&geometry.mVoxelSizeZ, options.mVoxelSizeZ}};
    const char* axes[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
      if (overrides[axis].second > 0) {
        *overrides[axis].first = overrides[axis].second;
      }
      if (!(*overrides[axis].first > 0)) {
        *overrides[axis].first = 0;
        warn(std::string("voxel size unknown on ") + axes[axis]);
      }
    }

    kxVxfWriter::cSettings settings;
    settings.mCompression = options.mCompression;
    settings.mThreads = options.mThreads;
    settings.mSourcePath = MakeAbsolute(options.mInput);
    settings.mImageIndex = options.mImageIndex;
    temporary->Create();
    {
      kxVxfWriter writer(temporary->GetFile(), temporary->GetPath(), geometry, settings);
      try {
        writer.Write(*source, [&](const kxVxfWriter::cProgress& progress) {
          reporter.Progress(GetPercent(progress.mBandsRead, progress.mBandsTotal),
                            GetPercent(progress.mChunksWritten, progress.mChunksTotal));
        });
      } catch (const kxFileIOException& error) {
        // The temporary goes away; the user knows the file by its final name.
        throw kxFileIOException("kxConversionMode::Run: " + GetReason(error) + ": " + options.mOutput);
      }
    }
    temporary->Sync();
    // 100 is printed only after the rename and goes out with it: a cancel in
    // between would leave a complete file that the caller, seeing no 100,
    // could not tell from another writer's.
    const cCaughtSignalsHeld held;
    temporary->MoveTo(options.mOutput);
    temporary.reset();
    reporter.Progress(100, 100, true);
  } catch (const std::exception& error) {
    temporary.reset();
    // An allocation that fails after the memory check says so in its words.
    const std::string reason = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                                 ? "not enough memory: an allocation failed while converting"
                                 : GetReason(error);
    log.Write("ERROR", reason);
    reporter.Error(reason);
    return kxConverterProtocol::kExitFailure;
  }

  try {
    SyncPath(GetFolder(options.mOutput), O_RDONLY | O_DIRECTORY, "the output folder");
  } catch (const std::exception& error) {
    // The complete file is in place; only its durability is in doubt.
    warn(GetReason(error));
  }
  reporter.Done();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double megabytesIn = static_cast<double>(geometry.mSizeX * geometry.mSizeY * geometry.mSizeZ *
                                                 geometry.mSizeC * geometry.mSizeT * kxGetElementSize(geometry.mType)) /
                             1e6;
  struct stat written{};
  const double megabytesOut = stat(options.mOutput.c_str(), &written) == 0 ? static_cast<double>(written.st_size) / 1e6 : 0;
  log.Write("INFO", "converted " + std::to_string(geometry.mSizeX) + "x" + std::to_string(geometry.mSizeY) + "x" +
                      std::to_string(geometry.mSizeZ) + "x" + std::to_string(geometry.mSizeC) + "x" +
                      std::to_string(geometry.mSizeT) + " " + kxGetVxfDataTypeName(geometry.mType) + ", voxel " +
                      FormatVoxelSize(geometry.mVoxelSizeX) + " " + FormatVoxelSize(geometry.mVoxelSizeY) + " " +
                      FormatVoxelSize(geometry.mVoxelSizeZ) + " um, " + FormatNumber(megabytesIn) + " MB in, " +
                      FormatNumber(megabytesOut) + " MB out, " + FormatNumber(seconds) + " s, " +
                      FormatNumber(seconds > 0 ? megabytesIn / seconds : 0) + " MB/s");
  return kxConverterProtocol::kExitSuccess;
}
