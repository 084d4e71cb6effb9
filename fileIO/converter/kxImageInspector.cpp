#include "kxImageInspector.h"

#include <algorithm>
#include <atomic>
#include <sstream>

#include "kxConverterClient.h"
#include "kxConverterProtocol.h"
#include "kxCrashReporter.h"
#include "kxDeferCall.h"
#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxEnvUtils.h"
#include "kxFileConverterInstallations.h"
#include "kxFileIOException.h"
#include "kxFileTools.h"
#include "kxImagePropertiesXmlParser.h"
#include "kxPrivateFile.h"
#include "kxProcessRunner.h"
#include "kxStringTools.h"
#include "kxSysInfo.h"
#include "kxTimeoutException.h"
#include "kxValueText.h"
#include "kxXmlTree.h"

namespace
{
// Beyond this many inputs the paths travel in a list file.
constexpr size_t kMaxArgumentInputs = 10;
constexpr std::chrono::milliseconds kDefaultSilenceTimeout{120000};
// Output without a complete document beyond this is a flood, and so is a
// whole answer beyond the second bound; either ends the child.
constexpr size_t kMaxPendingBytes = 16u * 1024u * 1024u;
constexpr uint64_t kMaxAnswerBytes = 1024ull * 1024ull * 1024ull;
// No input has this many images; a larger index in a metadata answer is junk.
constexpr uint64_t kMaxImages = 65536;
const kxString kDeclaration = "<?xml";

kxString& PluginsFolder()
{
  static kxString folder;
  return folder;
}

kxSectionContainer& PreferencesCopy()
{
  static kxSectionContainer preferences;
  return preferences;
}

bool HasLineBreak(const kxString& path)
{
  return path.find_first_of("\r\n") != kxString::npos;
}

// Crashes of the converter reach the same handler as the program's own.
kxConverterClient MakeClient(const kxString& program)
{
  return kxConverterClient(program, {kxCrashReporter::GetHandlerPipe(), PluginsFolder()});
}
} // namespace

// The internal steps: command lines, the list file, the runs, and the cutting
// of the output into documents.
class kxImageInspector::cImpl
{
public:
  // One child's output, cut into documents as the lines arrive. Lines are
  // joined without separator, so a document is complete once the next
  // declaration follows it.
  class cAnswerReader
  {
  public:
    explicit cAnswerReader(cDescriptorMap& descriptors) : mDescriptors(descriptors) {}

    void AddLine(const kxString& line)
    {
      mReceived += line.size();
      const size_t scanFrom =
        mPending.size() >= kDeclaration.size() ? mPending.size() - kDeclaration.size() + 1 : 1;
      mPending += line;
      ParseCompleteDocuments(mPending, mDescriptors, scanFrom);
    }

    bool IsFlooded() const { return mPending.size() > kMaxPendingBytes || mReceived > kMaxAnswerBytes; }

    void Finish() { ParseLastDocument(mPending, mDescriptors); }

  private:
    cDescriptorMap& mDescriptors;
    kxString mPending;
    uint64_t mReceived = 0;
  };

  enum class cEnd
  {
    // The child exited or crashed: its unanswered inputs get a run of their own.
    Ended,
    // The child stayed silent: the input it was describing fails, the rest
    // get a run of their own.
    Silent,
    // Flooded or cancelled: its unanswered inputs are not described.
    Stopped,
    NotStarted
  };

  // Every complete document of `output` is read; the last, possibly
  // incomplete one stays. A document that cannot be read is skipped.
  static void ParseCompleteDocuments(kxString& output, cDescriptorMap& descriptors, size_t scanFrom = 1)
  {
    for (size_t hit = output.find(kDeclaration, std::max<size_t>(scanFrom, 1)); hit != kxString::npos;
         hit = output.find(kDeclaration, 1))
    {
      kxString piece = output.substr(0, hit);
      output.erase(0, hit);
      TrimImagesDocument(piece);
      ParseImagesDocument(piece, descriptors);
    }
  }

  static bool ParseLastDocument(const kxString& text, cDescriptorMap& descriptors)
  {
    const size_t start = text.find(kDeclaration);
    if (start == kxString::npos)
      return false;
    kxString document = text.substr(start);
    TrimImagesDocument(document);
    return ParseImagesDocument(document, descriptors);
  }

  // From the first declaration up to the first closing of the root; a text
  // without a declaration becomes empty (it is no document).
  static void TrimImagesDocument(kxString& text)
  {
    const size_t start = text.find(kDeclaration);
    if (start == kxString::npos)
    {
      text.clear();
      return;
    }
    size_t end = kxString::npos;
    for (const char* closing : {"<Images/>", "</Images>"})
    {
      const size_t found = text.find(closing, start);
      if (found != kxString::npos)
        end = std::min(end, found + std::char_traits<char>::length(closing));
    }
    text = end == kxString::npos ? text.substr(start) : text.substr(start, end - start);
  }

  static bool ParseImagesDocument(const kxString& text, cDescriptorMap& descriptors)
  {
    if (text.empty())
      return false;
    const kxXmlTree answer(text, false, false);
    std::vector<kxImageDescriptor> list;
    if (!kxReadImageDescriptors(answer, list))
      return false;
    const kxXmlTree::cPointer file = answer.GetChild("File");
    const kxString path = file ? file->GetAttribute("path") : kxString();
    if (!path.empty())
      descriptors[path] = std::move(list);
    return true;
  }

  // The paths, one per line, in a file created exclusively under the
  // per-process unique name. "" when it cannot be written completely.
  static kxString WriteListFile(const std::vector<kxString>& inputs)
  {
    kxString path;
    try
    {
      std::unique_ptr<kxSysInfo> info(kxEnv::GetFactory()->CreateSysInfo());
      if (!info)
        return "";
      path = info->GetUniqueFileName(info->GetTempPath(), "ImageDescriptors", "txt");
    }
    catch (const std::exception&)
    {
      return "";
    }
    kxString text;
    for (const kxString& input : inputs)
      text += input + "\n";
    return kxPrivateFile::WriteNew(path, text) == 0 ? path : "";
  }

  // Runs one child through `run`, which starts it with the settings given.
  // `onLine` gets each line of its standard output and answers false when
  // the child is to be ended; the cancel callback is asked after each line
  // and at every wake-up of the runner, so also while the child is silent.
  // An exception on the way counts as a child not started.
  struct cRunEnd
  {
    kxProcessRunner::cOutcome mOutcome;
    bool mStopped;
    kxString mStandardError;
  };

  using cStart = std::function<kxProcessRunner::cResult(kxProcessRunner::cRequest)>;

  static cRunEnd RunChild(const cStart& run, const cCancel& cancel,
                          const std::function<bool(const kxString&)>& onLine)
  {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    kxProcessRunner::cRequest request;
    request.mSilenceTimeout = GetSilenceTimeout();
    request.mCancel = stop;
    request.mCollectStandardError = true;
    request.mOnOutputLine = [&onLine, &cancel, &stop](const kxString& line) {
      if (!stop->load() && (!onLine(line) || (cancel && cancel())))
        stop->store(true);
    };
    if (cancel)
      request.mOnPoll = [&cancel, &stop] {
        if (!stop->load() && cancel())
          stop->store(true);
      };
    try
    {
      kxProcessRunner::cResult result = run(request);
      return {result.mOutcome, stop->load(), std::move(result.mStandardError)};
    }
    catch (const std::exception&)
    {
      return {kxProcessRunner::OutcomeNotStarted, true, ""};
    }
  }

  // One child whose answers go into `descriptors` as they arrive; its
  // standard error goes to `errors`.
  static cEnd RunImageDescriptors(const cStart& run, const cCancel& cancel, const cAnswered& answered,
                                  cDescriptorMap& descriptors, kxString& errors)
  {
    cAnswerReader reader(descriptors);
    const cRunEnd end = RunChild(run, cancel, [&](const kxString& line) {
      const size_t before = descriptors.size();
      reader.AddLine(line);
      if (answered && descriptors.size() > before)
        answered(descriptors.size());
      return !reader.IsFlooded();
    });
    errors = end.mStandardError;
    if (end.mOutcome == kxProcessRunner::OutcomeNotStarted)
      return cEnd::NotStarted;
    // A flood or a cancel leaves the rest unread; a silent child's last
    // document may still be whole.
    if (end.mStopped)
      return cEnd::Stopped;
    reader.Finish();
    return end.mOutcome == kxProcessRunner::OutcomeTimedOut ? cEnd::Silent : cEnd::Ended;
  }

  // Describes the inputs with as few children as the rules allow: more than
  // ten through one list file, the rest on the command line in groups of at
  // most ten. A path with a line break cannot travel in the list file, and a
  // list file that cannot be written sends its inputs to the command line.
  static void DescribeInputs(const std::vector<kxString>& inputs, const kxString& formatId,
                             const kxString& program, const cCancel& cancel, const cAnswered& answered,
                             cDescriptorMap& descriptors, cFailureMap& failures, cFailureMap& damaged)
  {
    const kxConverterClient client = MakeClient(program);
    std::vector<kxString> listable, onCommandLine;
    for (const kxString& input : inputs)
      (HasLineBreak(input) ? onCommandLine : listable).push_back(input);

    std::vector<std::vector<kxString>> groups;
    if (listable.size() > kMaxArgumentInputs)
    {
      const kxString listFile = WriteListFile(listable);
      if (!listFile.empty())
      {
        const kxDeferCall removeListFile([listFile] { kxFileTools::Remove(listFile); });
        const cStart run = [&](kxProcessRunner::cRequest settings) {
          return client.DescribeList(listFile, formatId, std::move(settings));
        };
        if (!RunAndSettle(run, listable, cancel, answered, descriptors, failures, damaged))
          return;
        listable.clear();
      }
    }
    for (const std::vector<kxString>* source : {&listable, &onCommandLine})
      for (size_t first = 0; first < source->size(); first += kMaxArgumentInputs)
        groups.emplace_back(source->begin() + first,
                            source->begin() + std::min(source->size(), first + kMaxArgumentInputs));
    for (const std::vector<kxString>& group : groups)
    {
      const cStart run = [&](kxProcessRunner::cRequest settings) {
        return client.Describe(group, formatId, std::move(settings));
      };
      if (!RunAndSettle(run, group, cancel, answered, descriptors, failures, damaged))
        return;
    }
  }

  // Runs one child. A stopped child's unanswered inputs are remembered as
  // not described. A silent one was describing the first input it had not
  // answered, in the order given: that input fails, and the others stay
  // unanswered, so each gets a run of its own (and its own time-out) when it
  // is looked up. The reasons the child gave for its inputs go into
  // `damaged`. False when the work is to end (cancelled).
  static bool RunAndSettle(const cStart& run, const std::vector<kxString>& inputs, const cCancel& cancel,
                           const cAnswered& answered, cDescriptorMap& descriptors, cFailureMap& failures,
                           cFailureMap& damaged)
  {
    kxString errors;
    const cEnd end = RunImageDescriptors(run, cancel, answered, descriptors, errors);
    AddReasons(errors, inputs, damaged);
    if (end == cEnd::Stopped)
      for (const kxString& input : inputs)
        descriptors.emplace(input, std::vector<kxImageDescriptor>());
    if (end == cEnd::Silent)
    {
      const auto described =
        std::find_if(inputs.begin(), inputs.end(),
                     [&descriptors](const kxString& input) { return descriptors.count(input) == 0; });
      if (described != inputs.end())
        failures.emplace(*described, GetSilenceText());
    }
    return !(cancel && cancel());
  }

  // The converter says why it could not read an input in "warning: INPUT:
  // REASON" lines on standard error, and why its run ended on an input
  // ("error: INPUT: not enough memory while describing"); an input's reasons
  // are kept in order, one per line. The input is the longest one of the
  // run that the line starts with, as a path may itself hold ": ".
  static void AddReasons(const kxString& errors, const std::vector<kxString>& inputs,
                         cFailureMap& reasons)
  {
    if (errors.empty())
      return;
    const std::set<kxString> known(inputs.begin(), inputs.end());
    for (const kxString& line : kxSplit(errors, "\n", true))
    {
      kxString note;
      for (const kxString prefix : {"warning: ", "error: "})
        if (line.compare(0, prefix.size(), prefix) == 0)
          note = line.substr(prefix.size());
      if (note.empty())
        continue;
      size_t inputEnd = kxString::npos;
      for (size_t colon = note.find(": "); colon != kxString::npos; colon = note.find(": ", colon + 1))
        if (known.count(note.substr(0, colon)))
          inputEnd = colon;
      if (inputEnd == kxString::npos)
        continue;
      kxString& reason = reasons[note.substr(0, inputEnd)];
      reason += (reason.empty() ? "" : "\n") + note.substr(inputEnd + 2);
    }
  }

  // "the converter stopped answering after 120 s", with the configured time.
  static kxString GetSilenceText()
  {
    std::ostringstream text;
    text << "the converter stopped answering after " << GetSilenceTimeout().count() / 1000.0 << " s";
    return text.str();
  }

  // The whole standard output of a child, lines joined without separator;
  // false when it could not be started.
  static bool ReadWholeOutput(const cStart& run, const cCancel& cancel, kxString& output)
  {
    return RunChild(
             run, cancel,
             [&output](const kxString& line) {
               output += line;
               return output.size() <= kMaxPendingBytes;
             })
             .mOutcome != kxProcessRunner::OutcomeNotStarted;
  }
};

kxImageInspector::cCacheImpl::cCacheImpl(const std::vector<kxString>& inputs, const cCancel& cancel,
                                         const kxString& converterPath, const cAnswered& answered)
{
  if (inputs.empty())
    return;
  const kxString program = converterPath.empty() ? GetDefaultConverterPath() : converterPath;
  cImpl::DescribeInputs(inputs, "", program, cancel, answered, mDescriptors, mFailures, mDamaged);
  // The routing of an input follows the converter that described it.
  for (auto& [path, list] : mDescriptors)
    for (kxImageDescriptor& descriptor : list)
      descriptor.mFileConverter = program;
  // An input answered with another file's image answers for that file too,
  // which it is listed as.
  std::vector<std::pair<kxString, std::vector<kxImageDescriptor>>> images;
  for (const auto& [path, list] : mDescriptors)
  {
    const kxString image = GetImageFile(path);
    if (image != path)
      images.emplace_back(image, list);
  }
  for (auto& [image, list] : images)
    mDescriptors.emplace(image, std::move(list));
}

bool kxImageInspector::cCacheImpl::Find(const kxString& path, std::vector<kxImageDescriptor>& descriptors)
{
  const auto failed = mFailures.find(path);
  if (failed != mFailures.end())
    throw kxTimeoutException(failed->second);
  const auto [entry, added] = mDescriptors.emplace(path, std::vector<kxImageDescriptor>());
  descriptors = entry->second;
  const auto damaged = mDamaged.find(path);
  if (descriptors.empty() && damaged != mDamaged.end())
    throw kxFileIOException(damaged->second);
  return !added;
}

std::set<kxString> kxImageInspector::cCacheImpl::GetDependentFiles(const kxString& path) const
{
  std::set<kxString> files;
  const auto found = mDescriptors.find(path);
  if (found != mDescriptors.end())
    for (const kxImageDescriptor& descriptor : found->second)
      files.insert(descriptor.mDependentFiles.begin(), descriptor.mDependentFiles.end());
  return files;
}

kxString kxImageInspector::cCacheImpl::GetImageFile(const kxString& path) const
{
  const auto found = mDescriptors.find(path);
  if (found == mDescriptors.end() || found->second.empty())
    return path;
  // Series members are the series' image, not one file's.
  const kxImageDescriptor& first = found->second.front();
  const kxString& image = first.mImagePath;
  if (image.empty() || image == path || first.mIsSeriesConfigurable)
    return path;
  for (const kxImageDescriptor& descriptor : found->second)
  {
    const std::vector<kxString>& files = descriptor.mDependentFiles;
    if (descriptor.mImagePath != image || std::find(files.begin(), files.end(), path) == files.end() ||
        std::find(files.begin(), files.end(), image) == files.end())
      return path;
  }
  return image;
}

kxImageInspector::cCache kxImageInspector::CreateCache(const std::vector<kxString>& inputs,
                                                       const cCancel& cancel,
                                                       const kxString& converterPath,
                                                       const cAnswered& answered)
{
  return std::make_shared<cCacheImpl>(inputs, cancel, converterPath, answered);
}

kxImageInspector::cCache kxImageInspector::CreateCache(const std::list<kxString>& inputs,
                                                       const cCancel& cancel,
                                                       const kxString& converterPath)
{
  return CreateCache(std::vector<kxString>(inputs.begin(), inputs.end()), cancel, converterPath);
}

std::vector<kxImageDescriptor> kxImageInspector::GetImageDescriptors(const cCache& cache,
                                                                     const kxString& path)
{
  std::vector<kxImageDescriptor> descriptors;
  if (GetCachedImageDescriptors(cache, path, descriptors))
    return descriptors;
  return AnalyseFile(path, cCancel(), "");
}

bool kxImageInspector::GetCachedImageDescriptors(const cCache& cache, const kxString& path,
                                                 std::vector<kxImageDescriptor>& descriptors)
{
  return cache && cache->Find(path, descriptors);
}

std::vector<kxImageDescriptor> kxImageInspector::AnalyseFile(const kxString& path, cCancel cancel,
                                                             const kxString& formatId)
{
  cDescriptorMap descriptors;
  cFailureMap failures, damaged;
  cImpl::DescribeInputs({path}, formatId, GetDefaultConverterPath(), cancel, {}, descriptors, failures,
                        damaged);
  if (!descriptors.empty() && (!descriptors.begin()->second.empty() || damaged.empty()))
    return descriptors.begin()->second;
  if (!damaged.empty())
    throw kxFileIOException(damaged.begin()->second);
  if (!failures.empty())
    throw kxTimeoutException(failures.begin()->second);
  return {};
}

kxString kxImageInspector::GetDefaultConverterPath()
{
  return kxFileTools::AddTrailingSeparator(kxFileTools::ToNativePath(kxEnvUtils::GetExecutablePath())) +
         kxConverterProtocol::kProgramName;
}

kxString kxImageInspector::GetFileFormatsXml(cCancel cancel)
{
  const kxString program = GetDefaultConverterPath();
  if (!kxFileTools::Exists(program))
    return "";
  const kxConverterClient client = MakeClient(program);
  kxString output;
  const cImpl::cStart run = [&client](kxProcessRunner::cRequest settings) {
    return client.ReadFileFormats(std::move(settings));
  };
  if (!cImpl::ReadWholeOutput(run, cancel, output))
    return "";
  return output;
}

void kxImageInspector::SetFileReaderPluginsPath(const kxString& folder)
{
  PluginsFolder() = folder;
}

kxString kxImageInspector::GetFileReaderPluginsPath()
{
  return PluginsFolder();
}

void kxImageInspector::SetPreferences(const kxSectionContainer& preferences)
{
  PreferencesCopy() = preferences;
}

const kxSectionContainer& kxImageInspector::GetPreferences()
{
  return PreferencesCopy();
}

std::chrono::milliseconds kxImageInspector::GetSilenceTimeout()
{
  const kxSectionContainer& preferences = PreferencesCopy();
  if (preferences.HasParameter("FileConverter", "SilenceTimeout"))
  {
    const uint64_t milliseconds =
      kxStringToUInt64(preferences.GetParameter("FileConverter", "SilenceTimeout"));
    if (milliseconds > 0)
      return std::chrono::milliseconds(milliseconds);
  }
  return kDefaultSilenceTimeout;
}

std::vector<kxSectionContainer> kxImageInspector::GetMetaData(const kxString& path, cCancel cancel,
                                                              const kxString& converterPath)
{
  std::vector<kxSectionContainer> images;
  if (!kxFileTools::Exists(converterPath))
    return images;
  const kxConverterClient client = MakeClient(converterPath);
  const cImpl::cStart run = [&](kxProcessRunner::cRequest settings) {
    return client.ReadMetadata(path, std::move(settings));
  };
  kxString text;
  const auto end = cImpl::RunChild(run, cancel, [&text](const kxString& line) {
    text += kxReplaceAll(line.substr(0, line.find('\0')), "\r", "\n") + "\n";
    return text.size() <= kMaxPendingBytes;
  });
  if (end.mOutcome == kxProcessRunner::OutcomeNotStarted)
    return images;

  auto file = [&images](const kxString& document) {
    kxImagePropertiesXmlParser parser;
    if (!parser.ParseXml(document))
      return;
    const kxSectionContainer parameters = parser.GetParameters();
    uint64_t index = 0, count = 1;
    if (parameters.HasParameter("ConfigurationsInfo", "ActiveDataSetIndex"))
      index = kxStringToUInt64(parameters.GetParameter("ConfigurationsInfo", "ActiveDataSetIndex"));
    if (parameters.HasParameter("ConfigurationsInfo", "NumberOfImages"))
      count = kxStringToUInt64(parameters.GetParameter("ConfigurationsInfo", "NumberOfImages"));
    // An index the answer itself does not cover would size the array.
    if (index >= std::max<uint64_t>(count, 1) || index >= kMaxImages)
      return;
    if (index < images.size())
      images[index] = parameters;
    else
    {
      images.resize(index);
      images.push_back(parameters);
    }
  };
  size_t rest = 0;
  for (size_t start = text.find("<Image"); start != kxString::npos; start = text.find("<Image", rest))
  {
    const size_t end = text.find("</Image>", start);
    if (end == kxString::npos)
      break;
    rest = end + std::char_traits<char>::length("</Image>");
    file("<MetaData>" + text.substr(start, rest - start) + "</MetaData>");
  }
  text.erase(0, rest);
  if (!kxTrim(text).empty())
    file(text);
  return images;
}

std::set<kxString> kxImageInspector::GetFormats(cCancel cancel)
{
  std::vector<kxString> converters = {GetDefaultConverterPath()};
  kxSectionContainer preferences = PreferencesCopy();
  const kxFileConverterInstallations installations(preferences);
  for (const kxString& id : installations.GetIds())
    converters.push_back(installations.GetPath(id));

  std::set<kxString> formats;
  for (const kxString& program : converters)
  {
    if (!kxFileTools::Exists(program))
      continue;
    const kxConverterClient client = MakeClient(program);
    const cImpl::cStart run = [&client](kxProcessRunner::cRequest settings) {
      return client.ReadFormats(std::move(settings));
    };
    kxString output;
    if (!cImpl::ReadWholeOutput(run, cancel, output))
      continue;
    for (const kxString& id : kxSplit(output, " ", true))
      formats.insert(id);
  }
  return formats;
}
