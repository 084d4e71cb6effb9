#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxCompressionAlgorithm.h"

// The interface of the converter program VoximaConvert, written down once.
// The converter parses its command line and prints its lines with these
// names and functions; the program, its probes and its conversion queue
// build their command lines and read the answers with the same ones, so the
// two sides cannot drift apart.
//
// Command lines: an argument vector (never a shell); the first argument is
// the mode; options are case-sensitive. A bracketed pair is sent whole or
// not at all.
//   -d -l none [--crash-reporter-handler-pipe NAME] [-frp DIR] [-if FORMATID] -i IN1 ... INn
//       Describe: one XML document per input on standard output. Every
//       argument after -i is an input, except that exactly two arguments
//       after -i with the second -mi name a list file (one input per line).
//   --fileformats [--crash-reporter-handler-pipe NAME]
//       The format-list document.
//   --formats [--crash-reporter-handler-pipe NAME] [-frp DIR]
//       One line: the format ids separated by single blanks.
//   --metadata -l none -i IN [--crash-reporter-handler-pipe NAME] [-frp DIR]
//       One <Image> element per image of IN.
//   --version
//       One line naming the converter and its library versions.
//   --help
//       The usage on standard output.
//   --convert -i INPUT -o OUTPUT [--output-folder-name FOLDER] [--image K]
//             [--job-image NUMBER COUNT] [--layout FILE] [--voxel-size X Y Z]
//             [--compression CODE] [--threads N] [--log FILE]
//       Converts image K of INPUT (or the series a layout file names) into
//       the .vxf file OUTPUT, written under kxGetTemporaryOutputPath(OUTPUT,
//       converter's pid) and renamed when complete. Options in any order,
//       each at most once. The program's queue names OUTPUT's folder by a
//       descriptor it holds ("/proc/PID/fd/N/NAME"), so that the file goes
//       into that folder wherever it is moved; texts that name OUTPUT then
//       name it so, and the queue reads them back as the folder's path.
//       The queue sends FOLDER, the folder's name as the user chose it, and
//       the log names the folder so while that name leads there, else where
//       the folder is now (kxOutputPathParts::GetFolderName), never by the
//       descriptor. The log names the image as the queue's row does, "image
//       NUMBER of COUNT" (from 1), and without --job-image as image K + 1
//       of INPUT.
// -l LEVEL sets the diagnostics on standard error (the program sends none);
// --crash-reporter-handler-pipe and -frp are accepted everywhere and ignored;
// -if reads every input as that format only (never sent by the program).
//
// Output lines of conversion mode, one each, ended by LF and flushed; a
// reader ignores any other line:
//   progress read=R write=W   shares 0-100 of planes read and chunks written
//   warning TEXT              the conversion goes on
//   error TEXT                once, just before a non-zero exit
//   output PATH               where the file was put, printed with the rename
//                             just before the last progress: OUTPUT's name in
//                             its folder as the folder is by then, which a
//                             folder moved meanwhile changes; none where the
//                             folder has no name left by then
//   done                      the last line of a success
// TEXT is one line of UTF-8 of at most 1000 bytes (SanitizeText). PATH is
// the path's bytes with each control byte and backslash written as \xHH, so
// that any path fits one line and reads back unchanged.
//
// Exit status: kExitSuccess, kExitFailure (the work failed), kExitUsage (bad
// command line), kExitNoSpace (the output found no room on its file system,
// or would have found none; the same conversion may fit once other writers'
// files are gone) or kExitSignalBase + N after signal N. A conversion counts
// as a success only with kExitSuccess, a "done" line and the file in place:
// at the "output" path, or at OUTPUT from a converter that prints none.
class kxConverterProtocol
{
public:
  kxConverterProtocol() = delete;

  // The converter's executable, in the program's own folder.
  static constexpr const char* kProgramName = "VoximaConvert";

  // Modes: the first argument.
  static constexpr const char* kDescribe = "-d";
  static constexpr const char* kMetadata = "--metadata";
  static constexpr const char* kFileFormats = "--fileformats";
  static constexpr const char* kFormats = "--formats";
  static constexpr const char* kVersion = "--version";
  static constexpr const char* kHelp = "--help";
  static constexpr const char* kConvert = "--convert";

  // Options of the describe modes.
  static constexpr const char* kLevel = "-l";
  static constexpr const char* kCrashHandlerPipe = "--crash-reporter-handler-pipe";
  static constexpr const char* kPluginsFolder = "-frp";
  static constexpr const char* kFormatId = "-if";
  static constexpr const char* kInput = "-i";
  static constexpr const char* kListFile = "-mi";

  // Values of -l.
  static constexpr const char* kLevelNone = "none";
  static constexpr const char* kLevelError = "error";
  static constexpr const char* kLevelWarning = "warning";
  static constexpr const char* kLevelInfo = "info";
  static constexpr const char* kLevelDebug = "debug";

  // Options of conversion mode besides kInput (and the ignored kLevel,
  // kCrashHandlerPipe and kPluginsFolder).
  static constexpr const char* kOutput = "-o";
  static constexpr const char* kOutputFolderName = "--output-folder-name";
  static constexpr const char* kImage = "--image";
  static constexpr const char* kJobImage = "--job-image";
  static constexpr const char* kLayout = "--layout";
  static constexpr const char* kVoxelSize = "--voxel-size";
  static constexpr const char* kCompression = "--compression";
  static constexpr const char* kThreads = "--threads";
  static constexpr const char* kLog = "--log";

  static constexpr int kExitSuccess = 0;
  static constexpr int kExitFailure = 1;
  static constexpr int kExitUsage = 2;
  static constexpr int kExitNoSpace = 3;
  static constexpr int kExitSignalBase = 128;

  // Longest TEXT of a warning or error line, in bytes.
  static constexpr std::size_t kMaxTextBytes = 1000;

  // The pairs the program may add to a describe-side command line; "" leaves
  // a pair out.
  struct cHostOptions
  {
    std::string mCrashHandlerPipe;
    std::string mPluginsFolder;
  };

  // One conversion child's command line.
  struct cConversion
  {
    std::string mInput;
    std::string mOutput;
    // OUTPUT's folder as the user chose it, for the log, where mOutput
    // names the folder by a descriptor of the program's; "" sends none.
    std::string mOutputFolderName;
    int64_t mImageIndex = 0;
    // The image's number among its job's images, from 1, and their count,
    // for the log; a count of 0 sends none.
    uint64_t mJobImage = 0;
    uint64_t mJobImages = 0;
    // "" converts image mImageIndex of mInput alone.
    std::string mLayoutFile;
    // Micrometres; 0 keeps the file's value, all three 0 send no option.
    double mVoxelSize[3] = {0, 0, 0};
    int32_t mCompression = kDefaultCompressionCode;
    // 0 leaves the count to the converter (online CPUs).
    uint32_t mThreads = 0;
    std::string mLogFile;
    std::string mPluginsFolder;
  };

  static std::vector<std::string> MakeDescribeArguments(const cHostOptions& host,
                                                        const std::string& formatId,
                                                        const std::vector<std::string>& inputs);
  static std::vector<std::string> MakeDescribeListArguments(const cHostOptions& host,
                                                            const std::string& formatId,
                                                            const std::string& listFile);
  static std::vector<std::string> MakeFileFormatsArguments(const cHostOptions& host);
  static std::vector<std::string> MakeFormatsArguments(const cHostOptions& host);
  static std::vector<std::string> MakeMetadataArguments(const cHostOptions& host,
                                                        const std::string& input);
  static std::vector<std::string> MakeVersionArguments();
  static std::vector<std::string> MakeConversionArguments(const cConversion& conversion);

  enum class cLineKind
  {
    // Not a line of the protocol; readers skip it.
    Other,
    Progress,
    Warning,
    Error,
    Output,
    Done
  };

  struct cLine
  {
    cLineKind mKind = cLineKind::Other;
    // Progress only; a share above 100 reads as 100.
    int mRead = 0;
    int mWrite = 0;
    // Warning and error: the text after the keyword and its blank; output:
    // the path as it was given to FormatOutputLine.
    std::string mText;
  };

  static std::string FormatProgressLine(int read, int write);
  // The text goes through SanitizeText.
  static std::string FormatWarningLine(const std::string& text);
  static std::string FormatErrorLine(const std::string& text);
  static std::string FormatOutputLine(const std::string& path);
  static std::string FormatDoneLine();
  // The TEXT of the error line when OUTPUT exists by the time the converter
  // would put its file there: it never replaces a file.
  static std::string FormatOutputExistsText(const std::string& output);
  // The TEXT of the error line when another running process writes OUTPUT
  // (its temporary is there): the converter refuses before it reads
  // anything. The queue says the same of a name another of its jobs writes.
  static std::string FormatOutputBeingWrittenText(const std::string& output);
  // One line without its line feed.
  static cLine ParseLine(const std::string& line);

  // Texts of the warnings that the program shortens for a glance, in the
  // converter's words: a page chain that breaks off after page `pages` (from
  // 1), and positions of a series layout that no file fills.
  static std::string FormatEndsEarlyText(uint64_t pages);
  // Whether `text` is that warning: the image converts without the pages
  // after the break.
  static bool IsEndsEarlyText(const std::string& text);
  static std::string FormatEmptyPositionsText(uint64_t count);
  // The warning of an image whose pixels are not all in its file (a file cut
  // short, a data block lost), `detail` saying what is missing: the image
  // fails to convert, the file's other images convert.
  static std::string FormatIncompleteImageText(const std::string& detail);
  // The warning of an image that is in its file but cannot be read at all
  // (a compression or pixel type the converter refuses), `detail` saying
  // why. The image keeps its place among the file's images, so that the
  // others keep their indices and names, and fails like an incomplete one.
  static std::string FormatUnreadableImageText(const std::string& detail);
  // Either of the two above: the image will not be converted.
  static bool IsLostImageText(const std::string& text);
  // The warning of an image whose tiles spread over many times the area they
  // cover (fields far apart, or a damaged position that no second record in
  // the file mends), `detail` naming the image and its farthest tile: the
  // image converts with every tile, on a canvas that is mostly empty.
  static std::string FormatTilesFarApartText(const std::string& detail);
  static bool IsTilesFarApartText(const std::string& text);
  // The warning of an image whose description of channels and time points
  // is not used, `reason` saying why, from what it means: the image converts
  // as the plain stack of its pages ("REASON; read as a plain stack").
  static std::string FormatPlainStackText(const std::string& reason);
  static bool IsPlainStackText(const std::string& text);
  // That warning of a TIFF whose first page's description lies past the end
  // of the file: the OME metadata of a file named as an OME-TIFF, the image
  // description of any other, which may have told its pages apart too.
  static std::string FormatOmeMetadataCutText();
  static std::string FormatDescriptionCutText();
  // The warning of an image that converts without some of its tiles, whose
  // recorded place or size is damaged beyond mending, `detail` naming them.
  static std::string FormatTilesLostText(const std::string& detail);
  static bool IsTilesLostText(const std::string& text);
  // The warning of an image one of whose tiles the file records at two
  // places, where nothing else in the file tells which is right, `detail`
  // naming both.
  static std::string FormatRecordsDisagreeText(const std::string& detail);
  static bool IsRecordsDisagreeText(const std::string& text);
  // The positions of a series layout's block grid, each axis from 0 to its
  // largest index, that none of the `filled` distinct positions takes: the
  // count of that warning. The grid's size stops at the largest uint64_t.
  static uint64_t CountEmptyPositions(const std::vector<uint64_t>& largestIndices, uint64_t filled);
  // A few words for a list row: "" for none; one warning in short ("ends
  // early: 19 pages", "3 positions empty", else "1 warning"); several
  // "N warnings". The full texts belong next to it (a tool tip).
  static std::string SummarizeWarnings(const std::vector<std::string>& warnings);

  // The usage the converter prints for --help and after a bad command line,
  // and the one of conversion mode.
  static const char* GetUsage();
  static const char* GetConversionUsage();

  // One line of valid UTF-8 of at most kMaxTextBytes: CR, LF, TAB and other
  // control bytes become blanks, bytes that are not UTF-8 become "?".
  static std::string SanitizeText(const std::string& text);
};
