/*
 * Runs the converter's modes: those that take options parse them first, then build their answer as
 * text for standard output, while errors and notes go to standard error. Describing and metadata
 * look the input up in the format table; a row outside the TIFF family is read by that row's own
 * function, and everything else goes through the TIFF inspector and the series detector. In a
 * describing run one inspector and one detector serve the whole list of inputs, so notes and
 * already answered series carry over from one input to the next.
 */
#include "kxConverterCommands.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <H5public.h>
#include <tiffio.h>

#include "kxConverterProtocol.h"
#include "kxAnswerText.h"
#include "kxDescribeAnswer.h"
#include "kxDescribeFailure.h"
#include "kxInputFormats.h"
#include "kxLengthUnit.h"
#include "kxRegularFile.h"
#include "kxSeriesDetector.h"
#include "kxTiffInspector.h"

#ifndef KX_CONVERTER_VERSION
#define KX_CONVERTER_VERSION "0.0.0"
#endif

namespace
{
using P = kxConverterProtocol;

// Returns the status rather than exiting, so a caller can pass it on with a plain return.
int UsageError(const std::string& message)
{
  std::fprintf(stderr, "%s\n%s", message.c_str(), P::GetUsage());
  return P::kExitUsage;
}

// Options shared by the modes; `inputs` receives what follows "-i".
struct cOptions
{
  std::string mLevel = P::kLevelWarning;
  std::string mFormatId;
  bool mHasInput = false;
  std::vector<std::string> mInputs;
  bool mListFile = false;
};

// Parses argv[2...]. With `describe`, everything after -i is an input;
// otherwise -i takes one input and options may follow it.
int ParseOptions(int argc, char** argv, bool describe, bool allowInput, cOptions& options)
{
  for (int i = 2; i < argc; ++i)
  {
    std::string option = argv[i];
    // The format id is accepted only while describing and -i only where the mode reads input;
    // elsewhere they are refused as unknown.
    bool takesValue = option == P::kLevel || option == P::kCrashHandlerPipe ||
                      option == P::kPluginsFolder || (option == P::kFormatId && describe) ||
                      (option == P::kInput && allowInput);
    if (!takesValue)
      return UsageError("Unknown option: " + option);
    if (option == P::kInput && describe)
    {
      options.mHasInput = true;
      for (int k = i + 1; k < argc; ++k)
        options.mInputs.push_back(argv[k]);
      // The list flag counts only as the second of exactly two entries: -i names.txt plus the flag
      // reads names.txt as a list, while with three entries all of them stay inputs.
      if (options.mInputs.size() == 2 && options.mInputs[1] == P::kListFile)
      {
        options.mInputs.pop_back();
        options.mListFile = true;
      }
      break;
    }
    if (i + 1 >= argc)
      return UsageError("Missing argument for " + option);
    std::string value = argv[++i];
    if (option == P::kLevel)
      options.mLevel = value;
    else if (option == P::kFormatId)
      options.mFormatId = value;
    else if (option == P::kInput)
    {
      // A second -i outside describing is refused, so the metadata mode has exactly one input.
      if (options.mHasInput)
        return UsageError("Unknown option: " + option);
      options.mHasInput = true;
      options.mInputs.push_back(value);
    }
  }
  // Past this point a mode that allows input may read mInputs[0] without a check.
  if (allowInput && options.mInputs.empty())
    return UsageError(std::string("Missing argument for ") + P::kInput);
  // Callers test the result as a condition, so this status has to be zero.
  return P::kExitSuccess;
}

bool ShowsNotes(const std::string& level)
{
  return level == P::kLevelWarning || level == P::kLevelInfo || level == P::kLevelDebug;
}

// `printed` counts the notes already handled and lives with the caller, because the same
// inspector's list is read again after each input: with 2 handled and 3 in the list, only notes[2]
// is printed. It advances even when the level hides the notes.
void PrintNotes(const kxTiffInspector& inspector, const cOptions& options, size_t& printed)
{
  const std::vector<std::string>& notes = inspector.GetNotes();
  for (; printed < notes.size(); ++printed)
    if (ShowsNotes(options.mLevel))
      std::fprintf(stderr, "warning: %s\n", notes[printed].c_str());
}

// The images of an input that the format table's reader describes; a file
// it cannot read describes nothing, with the reason among the notes.
std::vector<kxImageDescription> DescribeByFormat(const kxInputFormat& format, const std::string& input,
                                                 const cOptions& options)
{
  std::vector<kxImageDescription> images;
  // bad_alloc derives from std::exception, so its handler must stand first; otherwise a lack of
  // memory would pass for an unreadable file.
  try
  {
    images = format.mDescribe(input);
  }
  catch (const std::bad_alloc&)
  {
    // Says nothing of the file: the run ends.
    throw;
  }
  catch (const std::exception& error)
  {
    if (ShowsNotes(options.mLevel))
      std::fprintf(stderr, "warning: %s: %s\n", input.c_str(), error.what());
    return {};
  }
  // Names fall back on the input's stem or the image's position, as for TIFFs.
  for (kxImageDescription& image : images)
  {
    // The position counts from one: among several images, index 0 without a name becomes Image1.
    if (image.mName.empty())
      image.mName = images.size() == 1 ? kxTiffInspector::GetStem(input)
                                       : "Image" + std::to_string(image.mImageIndex + 1);
    kxCheckVoxelSizes(image.mGeometry);
  }
  return images;
}

void WriteAll(const std::string& text)
{
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string GetExecutablePath()
{
  std::vector<char> buffer(4096);
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : "VoximaConvert";
}

// Lines end in LF, a CR before it is dropped, empty lines are skipped.
bool ReadListFile(const std::string& path, std::vector<std::string>& inputs)
{
  std::string text;
  if (!kxRegularFile::ReadAll(path, std::numeric_limits<uint64_t>::max(), text))
    return false;
  // With "a\r\nb" the first round ends at 2 and yields "a"; the second finds no LF, takes "b" up
  // to the end and sets start to 5, which stops the loop.
  size_t start = 0;
  while (start < text.size())
  {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      inputs.push_back(line);
    start = end + 1;
  }
  return true;
}
} // namespace

std::string kxGetFileFormatsText()
{
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FileFormats>\n";
  for (const kxInputFormat& format : kxInputFormats::GetInDisplayOrder())
  {
    text += "<FileFormat Format=\"" + kxEscapeAttribute(format.mId) + "\" Description=\"" +
            kxEscapeAttribute(format.mDescription + (format.mFormsSeries ? " (series)" : "")) +
            "\">\n<Extensions>\n";
    for (const std::string& extension : format.mExtensions)
      text += "<Extension value=\"" + kxEscapeAttribute(extension) + "\"/>\n";
    text += "</Extensions>\n</FileFormat>\n";
  }
  return text + "</FileFormats>\n";
}

std::string kxGetFormatIdsText()
{
  std::string text;
  for (const kxInputFormat& format : kxInputFormats::GetInDisplayOrder())
    text += (text.empty() ? "" : " ") + format.mId;
  return text + "\n";
}

int kxRunDescribe(int argc, char** argv)
{
  cOptions options;
  if (int status = ParseOptions(argc, argv, true, true, options))
    return status;
  std::vector<std::string> inputs = options.mInputs;
  if (options.mListFile)
  {
    // The list replaces the inputs; one without usable lines leaves nothing to describe, and the
    // run succeeds with no output.
    inputs.clear();
    if (!ReadListFile(options.mInputs[0], inputs))
    {
      std::fprintf(stderr, "Cannot read the input list %s\n", options.mInputs[0].c_str());
      return P::kExitFailure;
    }
  }
  kxDescribeFailure::InstallTerminateHandler();
  std::string converterPath = GetExecutablePath();
  kxTiffInspector inspector(options.mFormatId);
  kxSeriesDetector detector(inspector);
  size_t printed = 0;
  for (const std::string& input : inputs)
  {
    try
    {
      // Set before any other work on the input, so that a failure from here on names it.
      kxDescribeFailure::SetInput(input);
      const kxInputFormat* format = kxInputFormats::Find(input, options.mFormatId);
      if (format && !format->IsTiffFamily())
      {
        // A failed read yields no images, and the answer is still written with only its File
        // element, so the reader gets a document for this input too.
        std::vector<kxImageDescription> images = DescribeByFormat(*format, input, options);
        WriteAll(kxDescribeAnswer::BuildDocument(input, images, nullptr, converterPath));
        continue;
      }
      // This reference is used again after Detect, which describes further files through the same
      // inspector, so those calls must leave it valid.
      const std::vector<kxTiffImageModel>& images = inspector.Describe(input);
      kxSeriesDetector::cSeries series;
      bool isSeries = detector.Detect(input, series);
      WriteAll(kxDescribeAnswer::BuildDocument(input, {images.begin(), images.end()},
                                               isSeries ? &series : nullptr, converterPath));
      // Comes after Detect, so that notes from the files it describes are covered as well.
      PrintNotes(inspector, options, printed);
    }
    catch (const std::bad_alloc&)
    {
      // Ends the run at once; the answers of earlier inputs are already flushed.
      return kxDescribeFailure::FailOutOfMemory(input);
    }
  }
  return P::kExitSuccess;
}

int kxRunMetadata(int argc, char** argv)
{
  cOptions options;
  if (int status = ParseOptions(argc, argv, false, true, options))
    return status;
  kxDescribeFailure::InstallTerminateHandler();
  const std::string& input = options.mInputs[0];
  try
  {
    kxDescribeFailure::SetInput(input);
    // No format id is passed, since ParseOptions refuses that option in this mode.
    const kxInputFormat* format = kxInputFormats::Find(input);
    if (format && !format->IsTiffFamily())
    {
      WriteAll(kxDescribeAnswer::BuildMetadata(DescribeByFormat(*format, input, options), nullptr));
      return P::kExitSuccess;
    }
    kxTiffInspector inspector;
    kxSeriesDetector detector(inspector);
    const std::vector<kxTiffImageModel>& images = inspector.Describe(input);
    kxSeriesDetector::cSeries series;
    bool isSeries = detector.Detect(input, series);
    WriteAll(
      kxDescribeAnswer::BuildMetadata({images.begin(), images.end()}, isSeries ? &series : nullptr));
    size_t printed = 0;
    PrintNotes(inspector, options, printed);
  }
  catch (const std::bad_alloc&)
  {
    return kxDescribeFailure::FailOutOfMemory(input);
  }
  return P::kExitSuccess;
}

int kxRunFileFormats(int argc, char** argv)
{
  cOptions options;
  if (int status = ParseOptions(argc, argv, false, false, options))
    return status;
  WriteAll(kxGetFileFormatsText());
  return P::kExitSuccess;
}

int kxRunFormats(int argc, char** argv)
{
  cOptions options;
  if (int status = ParseOptions(argc, argv, false, false, options))
    return status;
  WriteAll(kxGetFormatIdsText());
  return P::kExitSuccess;
}

int kxRunVersion(int argc, char** argv)
{
  // "LIBTIFF, Version 4.5.0\n..." at run time.
  std::string tiffVersion = TIFFGetVersion();
  // The text after "Version " is cut at the first space or line break, giving 4.5.0 for the string
  // above; "unknown" holds neither and stays whole.
  size_t start = tiffVersion.find("Version ");
  tiffVersion = start == std::string::npos ? "unknown" : tiffVersion.substr(start + 8);
  tiffVersion = tiffVersion.substr(0, tiffVersion.find_first_of("\n "));
  unsigned major = 0, minor = 0, release = 0;
  H5get_libversion(&major, &minor, &release);
  // The TIFF family (BigTIFF is read by its TIFF row), then every other
  // format of the table.
  std::string formats = "TIFF, BigTIFF, ImageJ TIFF, OME-TIFF";
  for (const kxInputFormat& format : kxInputFormats::GetInDisplayOrder())
    if (!format.IsTiffFamily())
      formats += ", " + format.mDescription;
  std::printf("Voxima Convert %s (%s; libtiff %s; HDF5 %u.%u.%u)\n", KX_CONVERTER_VERSION,
              formats.c_str(), tiffVersion.c_str(), major, minor, release);
  std::fflush(stdout);
  return P::kExitSuccess;
}

int kxRunHelp(int argc, char** argv)
{
  WriteAll(P::GetUsage());
  return P::kExitSuccess;
}

// Takes a null option as empty text, since a std::string cannot be made from a null pointer.
int kxRefuseOption(const char* option)
{
  return UsageError(std::string("Unknown option: ") + (option ? option : ""));
}
