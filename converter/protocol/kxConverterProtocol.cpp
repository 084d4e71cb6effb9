/*
 * Builds the argument lists a host starts the converter with, writes the single lines the
 * converter reports, and parses such lines back. Message texts are recognised by their wording
 * alone, so a Format function and its Is function share one constant. A text becomes a line
 * through FormatWarningLine or FormatErrorLine, which clean and shorten it, while a path goes
 * through FormatOutputLine, which keeps its bytes recoverable. ParseLine undoes the line formats,
 * and nothing here keeps state between calls.
 */
#include "kxConverterProtocol.h"

#include <algorithm>
#include <charconv>

#include "kxStringConvert.h"

namespace
{
const char* const kProgressWord = "progress";
const char* const kReadField = "read=";
const char* const kWriteField = "write=";
const char* const kWarningWord = "warning";
const char* const kErrorWord = "error";
const char* const kOutputWord = "output";
const char* const kDoneWord = "done";
// A share has at most this many digits ("100").
const std::size_t kMaxShareDigits = 3;
const char* const kEndsEarlyStart = "the file ends early: no page after page ";
const char* const kEndsEarlyEnd = " can be read";
const char* const kEmptyPositionsEnd = " series positions have no file and are filled with zeros";
const char* const kIncompleteImageStart = "image incomplete: ";
const char* const kUnreadableImageStart = "image unreadable: ";
const char* const kTilesFarApartStart = "tiles far apart: ";
const char* const kPlainStackEnd = "; read as a plain stack";
const char* const kDescriptionCutEnd = " is cut away: channels and time points cannot be told apart";
const char* const kTilesLostStart = "tiles lost: ";
const char* const kRecordsDisagreeStart = "records disagree: ";

bool StartsWith(const std::string& text, const char* start)
{
  return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

// The decimal count between `start` and `end` when `text` is exactly that.
bool ParseCount(const std::string& text, const std::string& start, const std::string& end,
                uint64_t& count)
{
  if (text.size() <= start.size() + end.size() || text.compare(0, start.size(), start) != 0 ||
      text.compare(text.size() - end.size(), end.size(), end) != 0)
    return false;
  const char* first = text.data() + start.size();
  const char* last = text.data() + text.size() - end.size();
  // from_chars takes no plus sign or blank and reports a number beyond 64 bits as an error. count
  // is only meaningful on true: for "12x" it is set to 12, but stop is not last, so the result is
  // false.
  const auto [stop, error] = std::from_chars(first, last, count);
  return error == std::errc() && stop == last;
}

using cArguments = std::vector<std::string>;

// Leaves out option and value together when the value is empty, so that no option stands in the
// list without one.
void AddPair(cArguments& arguments, const char* option, const std::string& value)
{
  if (!value.empty())
  {
    arguments.push_back(option);
    arguments.push_back(value);
  }
}

// "-d -l none [pipe] [-frp] [-if] -i".
cArguments MakeDescribeStart(const kxConverterProtocol::cHostOptions& host, const std::string& formatId)
{
  // Warnings name why an input could not be read; the program shows them.
  cArguments arguments = {kxConverterProtocol::kDescribe, kxConverterProtocol::kLevel,
                          kxConverterProtocol::kLevelWarning};
  AddPair(arguments, kxConverterProtocol::kCrashHandlerPipe, host.mCrashHandlerPipe);
  AddPair(arguments, kxConverterProtocol::kPluginsFolder, host.mPluginsFolder);
  AddPair(arguments, kxConverterProtocol::kFormatId, formatId);
  // Has to come last, because the callers append the input paths or the list file right behind it.
  arguments.push_back(kxConverterProtocol::kInput);
  return arguments;
}

// Reads the decimal share after `field` at `position`, up to `end`.
bool ParseShare(const std::string& line, std::size_t position, std::size_t end, int& share)
{
  // Rejects an empty share, and by limiting the digits keeps value at 999 or less, so it cannot
  // overflow. Testing end first keeps the unsigned subtraction from wrapping.
  if (end <= position || end - position > kMaxShareDigits)
    return false;
  int value = 0;
  for (std::size_t i = position; i < end; ++i)
  {
    if (line[i] < '0' || line[i] > '9')
      return false;
    value = value * 10 + (line[i] - '0');
  }
  share = value > 100 ? 100 : value;
  return true;
}

// "progress read=R write=W", single blanks, nothing after.
bool ParseProgress(const std::string& line, int& read, int& write)
{
  const std::string start = std::string(kProgressWord) + " " + kReadField;
  const std::string middle = std::string(" ") + kWriteField;
  if (line.compare(0, start.size(), start) != 0)
    return false;
  // In "progress read=40 write=7" the read share starts at 14, the separator is found at 16 and
  // the write share starts at 16 + 7 = 23. read can already be set when the write share fails, so
  // it must not be used on false.
  const std::size_t separator = line.find(middle, start.size());
  return separator != std::string::npos && ParseShare(line, start.size(), separator, read) &&
         ParseShare(line, separator + middle.size(), line.size(), write);
}

// The text after "WORD ", or false.
bool ParseText(const std::string& line, const char* word, std::string& text)
{
  // The blank is part of the match: "error" alone is refused, while "error " gives an empty text.
  const std::string start = std::string(word) + " ";
  if (line.compare(0, start.size(), start) != 0)
    return false;
  text = line.substr(start.size());
  return true;
}

// FormatOutputLine and UnescapePath share this test, so what one escapes the other demands
// escaped. Line breaks are covered, which keeps a path on one line. Bytes from 0x80 stay bare, and
// the unsigned parameter matters, as a negative char would count as below 0x20.
bool IsEscapedInPath(unsigned char byte)
{
  return byte < 0x20 || byte == 0x7F || byte == '\\';
}

// The path of an output line: every \xHH back to its byte; false when a
// backslash starts anything else or a byte that must be escaped stands bare.
bool UnescapePath(const std::string& text, std::string& path)
{
  path.clear();
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\\')
    {
      if (IsEscapedInPath(byte))
        return false;
      path += text[i];
      continue;
    }
    if (i + 4 > text.size() || text[i + 1] != 'x')
      return false;
    unsigned value = 0;
    const char* first = text.data() + i + 2;
    const char* last = first + 2;
    // Both digits must be read: for \x0g from_chars stops after the 0 and the path is refused.
    if (std::from_chars(first, last, value, 16).ptr != last)
      return false;
    path += static_cast<char>(value);
    i += 3;
  }
  return true;
}

// Length of the valid UTF-8 sequence at `text[i]`, 0 when it is not one.
std::size_t GetSequenceLength(const std::string& text, std::size_t i)
{
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  uint32_t code = 0;
  if (lead < 0x80)
  {
    return 1;
  }
  else if ((lead & 0xE0) == 0xC0)
  {
    length = 2;
    code = lead & 0x1F;
  }
  else if ((lead & 0xF0) == 0xE0)
  {
    length = 3;
    code = lead & 0x0F;
  }
  else if ((lead & 0xF8) == 0xF0)
  {
    length = 4;
    code = lead & 0x07;
  }
  else
  {
    return 0;
  }
  if (i + length > text.size())
    return 0;
  for (std::size_t k = 1; k < length; ++k)
  {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if ((byte & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (byte & 0x3F);
  }
  // The smallest code that needs each length, indexed by length; 0 and 1 are never looked up. It
  // refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and codes above
  // 0x10FFFF are refused with them.
  const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}
} // namespace

std::vector<std::string> kxConverterProtocol::MakeDescribeArguments(
  const cHostOptions& host, const std::string& formatId, const std::vector<std::string>& inputs)
{
  cArguments arguments = MakeDescribeStart(host, formatId);
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  return arguments;
}

std::vector<std::string> kxConverterProtocol::MakeDescribeListArguments(const cHostOptions& host,
                                                                        const std::string& formatId,
                                                                        const std::string& listFile)
{
  cArguments arguments = MakeDescribeStart(host, formatId);
  arguments.push_back(listFile);
  arguments.push_back(kListFile);
  return arguments;
}

std::vector<std::string> kxConverterProtocol::MakeFileFormatsArguments(const cHostOptions& host)
{
  cArguments arguments = {kFileFormats};
  AddPair(arguments, kCrashHandlerPipe, host.mCrashHandlerPipe);
  return arguments;
}

std::vector<std::string> kxConverterProtocol::MakeFormatsArguments(const cHostOptions& host)
{
  cArguments arguments = {kFormats};
  AddPair(arguments, kCrashHandlerPipe, host.mCrashHandlerPipe);
  AddPair(arguments, kPluginsFolder, host.mPluginsFolder);
  return arguments;
}

std::vector<std::string> kxConverterProtocol::MakeMetadataArguments(const cHostOptions& host,
                                                                    const std::string& input)
{
  cArguments arguments = {kMetadata, kLevel, kLevelNone, kInput, input};
  AddPair(arguments, kCrashHandlerPipe, host.mCrashHandlerPipe);
  AddPair(arguments, kPluginsFolder, host.mPluginsFolder);
  return arguments;
}

std::vector<std::string> kxConverterProtocol::MakeVersionArguments()
{
  return {kVersion};
}

std::vector<std::string> kxConverterProtocol::MakeConversionArguments(const cConversion& conversion)
{
  // Input, output, image index and compression are always passed, even when the numbers are 0. The
  // other options are left out at their empty or zero value, which leaves the choice to the
  // converter.
  cArguments arguments = {kConvert, kInput, conversion.mInput, kOutput, conversion.mOutput};
  AddPair(arguments, kOutputFolderName, conversion.mOutputFolderName);
  arguments.insert(arguments.end(), {kImage, std::to_string(conversion.mImageIndex)});
  if (conversion.mJobImages > 0)
  {
    arguments.insert(arguments.end(), {kJobImage, std::to_string(conversion.mJobImage),
                                       std::to_string(conversion.mJobImages)});
  }
  AddPair(arguments, kLayout, conversion.mLayoutFile);
  const double* voxel = conversion.mVoxelSize;
  // One axis set is enough to send all three, so {0, 0, 0.5} is passed with its zeros; by the
  // usage text a 0 keeps the file's value.
  if (voxel[0] != 0 || voxel[1] != 0 || voxel[2] != 0)
  {
    arguments.insert(arguments.end(), {kVoxelSize, kxToShortestString(voxel[0]),
                                       kxToShortestString(voxel[1]), kxToShortestString(voxel[2])});
  }
  arguments.insert(arguments.end(), {kCompression, std::to_string(conversion.mCompression)});
  AddPair(arguments, kLog, conversion.mLogFile);
  if (conversion.mThreads > 0)
    arguments.insert(arguments.end(), {kThreads, std::to_string(conversion.mThreads)});
  AddPair(arguments, kPluginsFolder, conversion.mPluginsFolder);
  return arguments;
}

// The shares are written as given. ParseShare refuses a minus sign and more than three digits, so
// callers have to pass 0 to 100 for the line to be read back unchanged.
std::string kxConverterProtocol::FormatProgressLine(int read, int write)
{
  return std::string(kProgressWord) + " " + kReadField + std::to_string(read) + " " + kWriteField +
         std::to_string(write);
}

// SanitizeText turns line breaks into blanks, so a message cannot end its line early and have its
// rest read as a line of its own, such as "done".
std::string kxConverterProtocol::FormatWarningLine(const std::string& text)
{
  return std::string(kWarningWord) + " " + SanitizeText(text);
}

std::string kxConverterProtocol::FormatErrorLine(const std::string& text)
{
  return std::string(kErrorWord) + " " + SanitizeText(text);
}

// Unlike the message lines, this neither shortens the path nor replaces bytes for good, so
// UnescapePath gets back the exact path. A line feed (0x0A) becomes \x0a: 0x0A >> 4 is 0 and 0x0A
// & 0xF is 10, the digit a.
std::string kxConverterProtocol::FormatOutputLine(const std::string& path)
{
  static const char kDigits[] = "0123456789abcdef";
  std::string line = std::string(kOutputWord) + " ";
  for (const char character : path)
  {
    const auto byte = static_cast<unsigned char>(character);
    if (IsEscapedInPath(byte))
    {
      line += "\\x";
      line += kDigits[byte >> 4];
      line += kDigits[byte & 0xF];
    }
    else
    {
      line += character;
    }
  }
  return line;
}

std::string kxConverterProtocol::FormatDoneLine()
{
  return kDoneWord;
}

std::string kxConverterProtocol::FormatOutputExistsText(const std::string& output)
{
  return "output exists: " + output;
}

std::string kxConverterProtocol::FormatEndsEarlyText(uint64_t pages)
{
  return kEndsEarlyStart + std::to_string(pages) + kEndsEarlyEnd;
}

bool kxConverterProtocol::IsEndsEarlyText(const std::string& text)
{
  uint64_t pages = 0;
  return ParseCount(text, kEndsEarlyStart, kEndsEarlyEnd, pages);
}

std::string kxConverterProtocol::FormatIncompleteImageText(const std::string& detail)
{
  return kIncompleteImageStart + detail;
}

std::string kxConverterProtocol::FormatUnreadableImageText(const std::string& detail)
{
  return kUnreadableImageStart + detail;
}

bool kxConverterProtocol::IsLostImageText(const std::string& text)
{
  return StartsWith(text, kIncompleteImageStart) || StartsWith(text, kUnreadableImageStart);
}

std::string kxConverterProtocol::FormatTilesFarApartText(const std::string& detail)
{
  return kTilesFarApartStart + detail;
}

bool kxConverterProtocol::IsTilesFarApartText(const std::string& text)
{
  return StartsWith(text, kTilesFarApartStart);
}

// Puts the fixed words at the end, where IsPlainStackText looks for them. That test wants
// something before them, so reason must not be empty, and it has to leave them room within
// kMaxTextBytes, because SanitizeText cuts from the end.
std::string kxConverterProtocol::FormatPlainStackText(const std::string& reason)
{
  return reason + kPlainStackEnd;
}

bool kxConverterProtocol::IsPlainStackText(const std::string& text)
{
  const std::size_t length = std::char_traits<char>::length(kPlainStackEnd);
  return text.size() > length && text.compare(text.size() - length, length, kPlainStackEnd) == 0;
}

std::string kxConverterProtocol::FormatOmeMetadataCutText()
{
  return FormatPlainStackText(std::string("the OME metadata") + kDescriptionCutEnd);
}

std::string kxConverterProtocol::FormatDescriptionCutText()
{
  return FormatPlainStackText(std::string("the image description") + kDescriptionCutEnd);
}

std::string kxConverterProtocol::FormatTilesLostText(const std::string& detail)
{
  return kTilesLostStart + detail;
}

bool kxConverterProtocol::IsTilesLostText(const std::string& text)
{
  return StartsWith(text, kTilesLostStart);
}

std::string kxConverterProtocol::FormatRecordsDisagreeText(const std::string& detail)
{
  return kRecordsDisagreeStart + detail;
}

bool kxConverterProtocol::IsRecordsDisagreeText(const std::string& text)
{
  return StartsWith(text, kRecordsDisagreeStart);
}

std::string kxConverterProtocol::FormatEmptyPositionsText(uint64_t count)
{
  return std::to_string(count) + kEmptyPositionsEnd;
}

// Counts the holes in a series: its full size is the product of each largest index plus one, as
// indices start at 0. For largest indices {2, 3} and 10 filled positions that is 3 * 4 - 10 = 2.
// With nothing filled the result is 0, not the full size.
uint64_t kxConverterProtocol::CountEmptyPositions(const std::vector<uint64_t>& largestIndices,
                                                  uint64_t filled)
{
  if (filled == 0)
    return 0;
  uint64_t positions = 1;
  // A product too large for 64 bits is held at UINT64_MAX. It stays there, since a further factor
  // of 1 leaves it unchanged and a larger one overflows again. An index of UINT64_MAX is tested
  // first, because adding one would wrap to 0.
  for (const uint64_t largest : largestIndices)
    if (largest == UINT64_MAX || __builtin_mul_overflow(positions, largest + 1, &positions))
      positions = UINT64_MAX;
  return positions - std::min(positions, filled);
}

std::string kxConverterProtocol::SummarizeWarnings(const std::vector<std::string>& warnings)
{
  if (warnings.empty())
    return "";
  if (warnings.size() > 1)
    return std::to_string(warnings.size()) + " warnings";
  const std::string& text = warnings.front();
  uint64_t count = 0;
  // "the file ends early: no page after page 1 can be read" becomes "ends early: 1 page"; with 3
  // it ends in "3 pages".
  if (ParseCount(text, kEndsEarlyStart, kEndsEarlyEnd, count))
    return "ends early: " + std::to_string(count) + (count == 1 ? " page" : " pages");
  if (ParseCount(text, "", kEmptyPositionsEnd, count))
    return std::to_string(count) + (count == 1 ? " position empty" : " positions empty");
  return "1 warning";
}

std::string kxConverterProtocol::FormatOutputBeingWrittenText(const std::string& output)
{
  return "output is being written by another conversion: " + output;
}

// Takes a line without its line break: a trailing one would keep "done" and a progress line from
// matching. The leading words differ, so at most one branch fits. A failed branch may leave a
// share or part of a path in parsed, which is why the last branch resets it and unknown lines come
// back as a default cLine.
kxConverterProtocol::cLine kxConverterProtocol::ParseLine(const std::string& line)
{
  cLine parsed;
  std::string escaped;
  if (ParseProgress(line, parsed.mRead, parsed.mWrite))
    parsed.mKind = cLineKind::Progress;
  else if (ParseText(line, kWarningWord, parsed.mText))
    parsed.mKind = cLineKind::Warning;
  else if (ParseText(line, kErrorWord, parsed.mText))
    parsed.mKind = cLineKind::Error;
  else if (ParseText(line, kOutputWord, escaped) && !escaped.empty() &&
           UnescapePath(escaped, parsed.mText))
    parsed.mKind = cLineKind::Output;
  else if (line == kDoneWord)
    parsed.mKind = cLineKind::Done;
  else
    parsed = cLine();
  return parsed;
}

// Yields valid UTF-8 without control bytes below 0x20 and of at most kMaxTextBytes bytes. A bad
// byte becomes ? and only that one byte is skipped, so the bytes C3 41 give ?A and the A survives.
std::string kxConverterProtocol::SanitizeText(const std::string& text)
{
  std::string clean;
  for (std::size_t i = 0; i < text.size();)
  {
    const std::size_t length = GetSequenceLength(text, i);
    std::string piece;
    if (length == 0)
    {
      piece = "?";
      i += 1;
    }
    else if (length == 1 && static_cast<unsigned char>(text[i]) < 0x20)
    {
      piece = " ";
      i += 1;
    }
    else
    {
      piece = text.substr(i, length);
      i += length;
    }
    // Works on whole pieces, so a cut never splits a character. The first piece that does not fit
    // ends the text, even if a shorter one follows.
    if (clean.size() + piece.size() > kMaxTextBytes)
      break;
    clean += piece;
  }
  return clean;
}

const char* kxConverterProtocol::GetUsage()
{
  return "Usage:\n"
         "  VoximaConvert -d [-l LEVEL] [-if FORMATID] -i INPUT...\n"
         "  VoximaConvert -d [-l LEVEL] [-if FORMATID] -i LISTFILE -mi\n"
         "  VoximaConvert --metadata [-l LEVEL] -i INPUT\n"
         "  VoximaConvert --fileformats | --formats | --version | --help\n"
         "  VoximaConvert --convert -i INPUT -o OUTPUT [--image K] [--layout FILE] [--voxel-size X Y Z]\n"
         "                [--compression CODE] [--threads N] [--log FILE]\n"
         "Every mode accepts and ignores --crash-reporter-handler-pipe NAME and -frp DIR.\n"
         "LEVEL: none, error, warning, info, debug.\n";
}

// Names --output-folder-name and --job-image too, which GetUsage leaves out. Both texts are
// written by hand, so an option they share has to be changed in both.
const char* kxConverterProtocol::GetConversionUsage()
{
  return "Usage:\n"
         "  VoximaConvert --convert -i INPUT -o OUTPUT [--output-folder-name FOLDER] [--image K]\n"
         "                [--job-image NUMBER COUNT] [--layout FILE] [--voxel-size X Y Z]\n"
         "                [--compression CODE] [--threads N] [--log FILE]\n"
         "  --output-folder-name FOLDER\n"
         "                        the log names OUTPUT's folder FOLDER while it leads there\n"
         "  --image K             image index of INPUT (0); must be 0 with --layout\n"
         "  --job-image NUMBER COUNT\n"
         "                        the log names the image \"image NUMBER of COUNT\" (K + 1)\n"
         "  --layout FILE         FileSeriesLayout text naming the files of a series\n"
         "  --voxel-size X Y Z    voxel size in um; 0 keeps the file's value\n"
         "  --compression CODE    0 none, 1-9 gzip, 11-19 shuffle + gzip, 21 LZ4, 31 shuffle + LZ4 (2)\n"
         "  --threads N           compression threads, 1-256 (online CPUs)\n"
         "  --log FILE            append log lines to FILE\n";
}
