#include "kxConversionMode.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <limits>
#include <new>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxConversionLog.h"
#include "kxConversionOptions.h"
#include "kxConversionReporter.h"
#include "kxConverterProtocol.h"
#include "kxFileException.h"
#include "kxFileIOException.h"
#include "kxLengthUnit.h"
#include "kxNoSpaceException.h"
#include "kxOutputPathParts.h"
#include "kxOutputSpace.h"
#include "kxOutputSpaceWatch.h"
#include "kxRegularFile.h"
#include "kxStringTools.h"
#include "kxTemporaryOutput.h"
#include "kxVxfChunkCodec.h"
#include "kxVxfMetadata.h"
#include "kxVxfWriter.h"

namespace
{
// An allocation that fails after the memory check, wherever it fails.
const char* const kOutOfMemoryText = "not enough memory while converting";

// The reason of an exception without its "kxClass::Operation: " origin.
std::string GetReason(const std::exception& error)
{
  const std::string text = error.what();
  const std::size_t separator = text.find(": ");
  if (text.compare(0, 2, "kx") == 0 && separator != std::string::npos && text.find("::") < separator)
    return text.substr(separator + 2);
  return text;
}

std::string ReadLayoutFile(const std::string& path)
{
  std::string text;
  if (!kxRegularFile::ReadAll(path, std::numeric_limits<uint64_t>::max(), text))
    throw kxFileException("kxConversionMode::Run: layout file is not valid");
  return text;
}

std::string MakeAbsolute(const std::string& path)
{
  if (!path.empty() && path[0] == '/')
    return path;
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + path : path;
}

// OUTPUT must not be any file the conversion reads (the input, the files of
// its series, the layout file), nor any file at all: a conversion never
// replaces one, and one that would fail at its end fails now.
void CheckOutput(const kxConversionOptions& options, const kxImageGeometry& geometry)
{
  const std::string& output = options.mOutput;
  struct stat target
  {
  };
  if (lstat(output.c_str(), &target) != 0)
    return;
  if (stat(output.c_str(), &target) == 0)
  {
    if (S_ISDIR(target.st_mode))
      throw kxFileException("kxConversionMode::Run: output is a folder: " + output);
    std::vector<std::string> inputs = geometry.mFiles;
    inputs.push_back(options.mInput);
    if (!options.mLayoutFile.empty())
      inputs.push_back(options.mLayoutFile);
    for (const std::string& input : inputs)
    {
      struct stat source
      {
      };
      if (stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
          source.st_ino == target.st_ino)
        throw kxFileException("kxConversionMode::Run: output is the same file as the input " + input);
    }
  }
  throw kxFileException("kxConversionMode::Run: " + kxConverterProtocol::FormatOutputExistsText(output));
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
void CheckCompression(int32_t code)
{
  if (!kxVxfChunkCodec::IsCodeSupported(code))
  {
    throw kxFileException("kxConversionMode::Run: compression code " + std::to_string(code) +
                          " is not supported");
  }
}

// OUTPUT as the log names it: where the program hands its folder through a
// descriptor, as given (the log names that folder as the user knows it),
// else where `current` says it is, when that is known.
std::string GetLoggedOutput(const kxConversionOptions& options, const std::string& current)
{
  return options.mOutputFolderName.empty() && !current.empty() ? current : options.mOutput;
}

void LogStart(const kxConversionOptions& options, kxConversionLog& log)
{
  struct stat layoutStatus
  {
  };
  const std::string layout =
    options.mLayoutFile.empty() ? std::string("none")
    : stat(options.mLayoutFile.c_str(), &layoutStatus) == 0
      ? options.mLayoutFile + " (" + std::to_string(layoutStatus.st_size) + " bytes)"
      : options.mLayoutFile;
  // The image numbered from 1, as the program's queue numbers it.
  const std::string image =
    options.mJobImages > 0
      ? std::to_string(options.mJobImage) + " of " + std::to_string(options.mJobImages)
      : std::to_string(static_cast<uint64_t>(options.mImageIndex) + 1);
  log.Write("INFO", "converting " + options.mInput + " image " + image + " to " +
                      GetLoggedOutput(options, kxOutputPathParts::GetCurrentPath(options.mOutput)) +
                      ", layout " + layout + ", compression " + std::to_string(options.mCompression));
}

std::unique_ptr<kxImageSource> OpenSource(const kxConversionOptions& options,
                                          const kxImageSourceOpener& open, const kxWarningCallback& warn)
{
  const std::string layoutText = options.mLayoutFile.empty() ? "" : ReadLayoutFile(options.mLayoutFile);
  return open(options.mInput, options.mImageIndex, layoutText, warn);
}

// Per axis: the override where there is one, else the file's own if it is
// plausible, else unknown (0) with a warning.
void ApplyVoxelSizes(kxImageGeometry& geometry, const kxConversionOptions& options,
                     const kxWarningCallback& warn)
{
  kxCheckVoxelSizes(geometry);
  const std::pair<double*, double> overrides[3] = {{&geometry.mVoxelSizeX, options.mVoxelSizeX},
                                                   {&geometry.mVoxelSizeY, options.mVoxelSizeY},
                                                   {&geometry.mVoxelSizeZ, options.mVoxelSizeZ}};
  const char* axes[3] = {"X", "Y", "Z"};
  for (int axis = 0; axis < 3; ++axis)
  {
    if (overrides[axis].second > 0)
      *overrides[axis].first = overrides[axis].second;
    if (!(*overrides[axis].first > 0))
    {
      *overrides[axis].first = 0;
      warn(std::string("voxel size unknown on ") + axes[axis]);
    }
  }
}

// Creates the temporary and writes the whole .vxf file into it; the
// writer's threads have ended when this returns.
void WriteTemporary(kxTemporaryOutput& temporary, kxImageSource& source, const kxImageGeometry& geometry,
                    const kxConversionOptions& options, const std::vector<std::string>& warnings,
                    kxConversionReporter& reporter)
{
  kxVxfWriter::cSettings settings;
  settings.mCompression = options.mCompression;
  settings.mThreads = options.mThreads;
  settings.mSourceBytes = source.GetReadMemoryBound(kxVxfWriter::kRowsPerRead);
  settings.mSourcePath = MakeAbsolute(options.mInput);
  settings.mImageIndex = options.mImageIndex;
  settings.mWarnings = warnings;
  const int folder = temporary.GetFolder();
  kxOutputSpaceWatch watch([folder] { return kxOutputSpace::GetFreeBytes(folder); },
                           kxOutputPathParts::Split(options.mOutput).mFolder, options.mCompression);
  settings.mOnStoring = [&watch](const kxVxfWriter::cStoring& storing) { watch.Observe(storing); };
  temporary.Create();
  // The user knows the file by its final name, never by the temporary's.
  kxVxfWriter writer(temporary.GetFile(), options.mOutput, geometry, settings);
  try
  {
    writer.Write(
      source,
      [&](const kxVxfWriter::cProgress& progress) {
        reporter.Progress(GetPercent(progress.mBandsRead, progress.mBandsTotal),
                          GetPercent(progress.mChunksWritten, progress.mChunksTotal));
      });
  }
  catch (const kxFileIOException& error)
  {
    // The watch names the folder, as the check before writing does.
    if (watch.HasStopped())
      throw;
    // The temporary goes away; the user knows the file by its final name.
    const std::string text = "kxConversionMode::Run: " + GetReason(error) + ": " + options.mOutput;
    if (dynamic_cast<const kxNoSpaceException*>(&error) != nullptr)
      throw kxNoSpaceException(text);
    throw kxFileIOException(text);
  }
}

// Says once in `log` how many of the compressed blocks the workers
// decoded, and how many the reading thread decoded that they could have:
// a warning when those are more than a few, as the conversion then ran
// well below the speed of its cores.
void LogDecodeCounts(kxConversionLog& log, const kxImageSource& source)
{
  constexpr uint64_t kFewBlocks = 8;
  const kxImageSource::cDecodeCounts counts = source.GetDecodeCounts();
  const uint64_t total = counts.mOnWorkers + counts.mOnReadingThread;
  if (total == 0)
    return;
  log.Write(counts.mOnReadingThread > kFewBlocks ? "WARNING" : "INFO",
            std::to_string(counts.mOnWorkers) + " of " + std::to_string(total) + " " + counts.mBlocks +
              " were decoded on the workers, " + std::to_string(counts.mOnReadingThread) +
              " on the reading thread");
}

// Once the output has its name the conversion has succeeded: a line or a
// warning after that which there is no memory for is left out, and the run
// still ends with "done" and kExitSuccess.
template <typename cStep>
void UnlessOutOfMemory(const cStep& step)
{
  try
  {
    step();
  }
  catch (const std::bad_alloc&)
  {
  }
}

// The whole conversion up to the output in place; throws on any failure
// before the rename, leaving nothing, and on none after it. Returns the
// bytes written.
// `warnings` are those `warn` has collected, for the metadata document.
uint64_t Convert(const kxConversionOptions& options, const kxImageSourceOpener& open,
                 kxConversionReporter& reporter, kxConversionLog& log, const kxWarningCallback& warn,
                 const std::vector<std::string>& warnings, kxImageGeometry& geometry)
{
  CheckCompression(options.mCompression);
  kxTemporaryOutput temporary(options.mOutput, getpid());
  temporary.Claim();
  std::unique_ptr<kxImageSource> source = OpenSource(options, open, warn);
  geometry = source->GetGeometry();
  CheckOutput(options, geometry);
  ApplyVoxelSizes(geometry, options, warn);
  kxOutputSpace::Check(kxOutputSpace::GetLeastBytes(geometry, options.mCompression),
                       kxOutputSpace::GetFreeBytes(temporary.GetFolder()),
                       kxOutputPathParts::Split(options.mOutput).mFolder);
  WriteTemporary(temporary, *source, geometry, options, warnings, reporter);
  LogDecodeCounts(log, *source);
  // Closed before the rename: what closing it takes (a cache handing its
  // buffers back) may fail the conversion, never a finished output.
  source.reset();
  temporary.Sync();
  // 100 is printed only after the rename and goes out with it: a cancel in
  // between would leave a complete file that the caller, seeing no 100,
  // could not tell from another writer's. Where the file went comes first,
  // so that the caller finds it in a folder that was moved meanwhile; left
  // out without the memory for it, as where /proc does not tell, the
  // caller finds it at OUTPUT.
  std::string placed;
  temporary.MoveTo([&] {
    UnlessOutOfMemory([&] {
      placed = temporary.GetPlacedPath();
      reporter.Output(placed);
    });
    reporter.Complete();
  });
  // Where the file went, which a folder moved meanwhile changes.
  UnlessOutOfMemory([&] { log.Write("INFO", "output in place: " + GetLoggedOutput(options, placed)); });
  UnlessOutOfMemory([&] {
    try
    {
      temporary.SyncFolder();
    }
    catch (const kxFileIOException& error)
    {
      // The complete file is in place; only its durability is in doubt.
      warn(GetReason(error));
    }
  });
  return temporary.GetSize();
}

void LogSuccess(kxConversionLog& log, const kxImageGeometry& geometry, double seconds, uint64_t bytesOut)
{
  const double megabytesIn =
    static_cast<double>(geometry.mSizeX * geometry.mSizeY * geometry.mSizeZ * geometry.mSizeC *
                        geometry.mSizeT * kxGetElementSize(geometry.mType)) /
    1e6;
  const double megabytesOut = static_cast<double>(bytesOut) / 1e6;
  log.Write("INFO",
            "converted " + std::to_string(geometry.mSizeX) + "x" + std::to_string(geometry.mSizeY) + "x" +
              std::to_string(geometry.mSizeZ) + "x" + std::to_string(geometry.mSizeC) + "x" +
              std::to_string(geometry.mSizeT) + " " + kxGetVxfDataTypeName(geometry.mType) + ", voxel " +
              FormatVoxelSize(geometry.mVoxelSizeX) + " " + FormatVoxelSize(geometry.mVoxelSizeY) + " " +
              FormatVoxelSize(geometry.mVoxelSizeZ) + " um, " + FormatNumber(megabytesIn) + " MB in, " +
              FormatNumber(megabytesOut) + " MB out, " + FormatNumber(seconds) + " s, " +
              FormatNumber(seconds > 0 ? megabytesIn / seconds : 0) + " MB/s");
}
} // namespace

void kxConversionMode::SetUpProcess()
{
  // Ends with the queue thread that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  kxTemporaryOutput::InstallSignalHandlers();
  kxTemporaryOutput::InstallTerminateHandler(
    kxConverterProtocol::FormatErrorLine(kOutOfMemoryText) + "\n",
    kxConverterProtocol::FormatErrorLine("an unexpected failure ended the conversion") + "\n");
}

int kxConversionMode::Run(const std::vector<std::string>& arguments, const kxImageSourceOpener& open,
                          std::FILE* out, std::FILE* err)
{
  kxConversionOptions options;
  std::string problem;
  if (!kxConversionOptions::Parse(arguments, options, problem))
  {
    std::fprintf(err, "%s\n%s", problem.c_str(), kxConverterProtocol::GetConversionUsage());
    return kxConverterProtocol::kExitUsage;
  }
  kxConversionReporter reporter(out);
  reporter.Progress(0, 0, true);
  kxConversionLog log;
  // Said as a warning, which the queue shows with the job's others (it
  // reads no standard error of a conversion); not one of the output's, so
  // not in its metadata document.
  if (!options.mLogFile.empty() && !log.Open(options.mLogFile))
  {
    const int error = errno;
    reporter.Warning("cannot open the log file " + options.mLogFile + ": " +
                     (error == ELOOP   ? "it is a link"
                      : error == EPERM ? "it is no private file of this user"
                                       : kxGetSystemErrorText(error)));
  }
  if (!options.mOutputFolderName.empty())
    log.NameFolder(kxOutputPathParts::Split(options.mOutput).mFolder, options.mOutputFolderName);
  LogStart(options, log);
  // In the words of the warning lines, for the metadata document too.
  std::vector<std::string> warnings;
  const kxWarningCallback warn = [&](const std::string& text) {
    warnings.push_back(kxConverterProtocol::SanitizeText(text));
    reporter.Warning(text);
    log.Write("WARNING", text);
  };

  const auto started = std::chrono::steady_clock::now();
  kxImageGeometry geometry;
  uint64_t bytesOut = 0;
  try
  {
    bytesOut = Convert(options, open, reporter, log, warn, warnings, geometry);
  }
  catch (const std::exception& error)
  {
    // An allocation that fails after the memory check says so in its words.
    const std::string reason =
      dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? kOutOfMemoryText : GetReason(error);
    log.Write("ERROR", reason);
    reporter.Error(reason);
    return dynamic_cast<const kxNoSpaceException*>(&error) != nullptr ? kxConverterProtocol::kExitNoSpace
                                                                      : kxConverterProtocol::kExitFailure;
  }
  reporter.Done();
  UnlessOutOfMemory([&] {
    LogSuccess(log, geometry,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
               bytesOut);
  });
  return kxConverterProtocol::kExitSuccess;
}
