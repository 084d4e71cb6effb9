#include "kxConversionMode.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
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
// What the signal handler removes; set before the temporary file exists.
char gTemporaryPath[PATH_MAX];
volatile sig_atomic_t gHasTemporary = 0;

const int kCaughtSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

extern "C" void OnSignal(int signal)
{
  if (gHasTemporary != 0) {
    unlink(gTemporaryPath);
  }
  _exit(kxConverterProtocol::kExitSignalBase + signal);
}

void InstallSignalHandlers()
{
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  for (const int signal : kCaughtSignals) {
    sigaction(signal, &action, nullptr);
  }
  // A file-size limit then fails the write (and is reported and cleaned up)
  // instead of killing the converter with its temporary in place.
  signal(SIGXFSZ, SIG_IGN);
}

void SetTemporaryPath(const std::string& path)
{
  gHasTemporary = 0;
  if (path.size() >= sizeof gTemporaryPath) {
    throw kxFileException("kxConversionMode::Run: output path is too long");
  }
  std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
  gHasTemporary = 1;
}

void ClearTemporaryPath()
{
  gHasTemporary = 0;
}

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

std::string GetSystemError(int error)
{
  return std::strerror(error);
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

std::string GetFolder(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string MakeAbsolute(const std::string& path)
{
  if (!path.empty() && path[0] == '/') {
    return path;
  }
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + path : path;
}

// The output folder must exist, and OUTPUT must not be any file the
// conversion reads.
void CheckOutput(const std::string& output, const std::vector<std::string>& inputs)
{
  const std::string folder = GetFolder(output);
  struct stat status{};
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw kxFileException("kxConversionMode::Run: output folder does not exist: " + folder);
  }
  struct stat target{};
  if (stat(output.c_str(), &target) != 0) {
    return;
  }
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

int kxConversionMode::Run(const std::vector<std::string>& arguments, const kxImageSourceOpener& open,
                          std::FILE* out, std::FILE* err)
{
  // Ends with the queue thread that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  kxConversionOptions options;
  std::string problem;
  if (!kxConversionOptions::Parse(arguments, options, problem)) {
    std::fprintf(err, "%s\n%s", problem.c_str(), kxConverterProtocol::GetConversionUsage());
    return kxConverterProtocol::kExitUsage;
  }
  InstallSignalHandlers();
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
  std::string temporary;
  bool created = false;
  kxImageGeometry geometry;
  try {
    if (!kxVxfChunkCodec::IsCodeSupported(options.mCompression)) {
      throw kxFileException("kxConversionMode::Run: compression code " + std::to_string(options.mCompression) +
                            " is not supported");
    }
    const std::string layoutText = options.mLayoutFile.empty() ? "" : ReadLayoutFile(options.mLayoutFile);
    std::unique_ptr<kxImageSource> source = open(options.mInput, options.mImageIndex, layoutText, warn);
    geometry = source->GetGeometry();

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

    temporary = kxGetTemporaryOutputPath(options.mOutput, getpid());
    SetTemporaryPath(temporary);
    kxVxfWriter::cSettings settings;
    settings.mCompression = options.mCompression;
    settings.mThreads = options.mThreads;
    settings.mSourcePath = MakeAbsolute(options.mInput);
    settings.mImageIndex = options.mImageIndex;
    {
      kxVxfWriter writer(temporary, geometry, settings);
      created = true;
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
    SyncPath(temporary, O_RDONLY | O_NOFOLLOW, "the output");
    if (rename(temporary.c_str(), options.mOutput.c_str()) != 0) {
      throw kxFileIOException("kxConversionMode::Run: cannot rename the output: " + GetSystemError(errno));
    }
    ClearTemporaryPath();
    created = false;
  } catch (const std::exception& error) {
    if (created) {
      unlink(temporary.c_str());
    }
    ClearTemporaryPath();
    const std::string reason = GetReason(error);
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
  reporter.Progress(100, 100, true);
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
