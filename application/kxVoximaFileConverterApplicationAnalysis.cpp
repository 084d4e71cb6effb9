// Analysis of new inputs: converter passes, readers, output names and the
// choice between the default and the plug-in converter.
#include "kxVoximaFileConverterApplication.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <map>
#include <optional>
#include <set>

#include "kxException.h"
#include "kxFileFormatConverterChoice.h"
#include "kxFileFormatNames.h"
#include "kxFileIOException.h"
#include "kxFileTools.h"
#include "kxImageInspector.h"
#include "kxInputWarnings.h"
#include "kxInterruptedException.h"
#include "kxProgress.h"
#include "kxStringTools.h"
#include "kxTemporaryOutputPath.h"
#include "kxTimeoutException.h"
#include "kxVoximaFileConverterApplicationKeyScope.h"

namespace
{
const kxString kUnknownType = "Unknown input file type!";

// What a name in an added folder is to the program.
enum class cOutputKind
{
  // No output of ours: an input.
  None,
  // A ".vxf" file, or the temporary a running converter writes one under.
  Output,
  // A converter's temporary whose writer is gone: neither a converted file
  // nor an image; the next conversion to its name removes it.
  LeftOver
};

// `folder` is the folder open (-1 when it could not be opened: its
// temporaries count as being written).
cOutputKind GetOutputKind(int folder, const kxString& name)
{
  const kxString extension = kxVoximaFileConverterApplication::GetOutputExtension();
  const kxString written = kxGetOutputNameOfTemporary(name);
  if (kxToLower(kxFileTools::GetExtension(written.empty() ? name : written)) != extension)
    return cOutputKind::None;
  if (written.empty() || folder < 0 || kxGetTemporaryState(folder, name) == kxTemporaryState::Written)
    return cOutputKind::Output;
  return cOutputKind::LeftOver;
}

// The file that a folder NAME.files beside it belongs to (an OIF's planes lie
// in NAME.oif.files), "" for any other folder: its answer says whether the
// folder's files are its own.
kxString GetOwnerOfFolder(const kxString& path)
{
  static const kxString kSuffix = ".files";
  const kxString folder = kxFileTools::RemoveTrailingSeparator(path);
  if (!kxEndsWith(folder, kSuffix) || folder.size() == kSuffix.size())
    return "";
  const kxString owner = folder.substr(0, folder.size() - kSuffix.size());
  try
  {
    return kxFileTools::IsRegularFile(owner) ? owner : "";
  }
  catch (const kxException&)
  {
    return "";
  }
}

// Shares of the bar, from timings of a folder of 2,000 small images: per
// file, the converter's answer (it reads the file and looks for the file
// series it belongs to) weighs four times its row; drawing the table takes
// two fifths of an addition to an empty list.
constexpr uint64_t kDescribeWeight = 4;
constexpr uint64_t kRowWeight = 1;
constexpr uint64_t kAnalysisWeight = 3;
constexpr uint64_t kTableWeight = 2;

// The names of the files and of the sub-folders directly in a folder.
struct cFolderListing
{
  std::list<kxString> mFiles;
  std::list<kxString> mFolders;
};

// What is directly in `path`; none when it is no folder or cannot be read.
std::optional<cFolderListing> ListFolder(const kxString& path)
{
  try
  {
    if (kxFileTools::IsDirectory(path))
      return cFolderListing{kxFileTools::GetFiles(path), kxFileTools::GetDirectories(path)};
  }
  catch (const kxException&)
  {
  }
  return std::nullopt;
}

// The file system's order is arbitrary: in natural order a series is named
// after its first member and the table reads as the folder does. Names
// equal but for case keep a fixed order too.
void SortNaturally(std::list<kxString>& names)
{
  names.sort([](const kxString& a, const kxString& b) {
    return kxNaturalCompare(a, b) || (!kxNaturalCompare(b, a) && a < b);
  });
}

// The converter's answers for `paths` inside a progress level that counts
// them; the user's Cancel reaches it also while the converter is silent.
// Throws kxInterruptedException when the user cancelled.
kxImageInspector::cCache DescribeWithProgress(const kxStringList& paths, const kxString& converterPath)
{
  kxProgress progress(paths.size(), "", true);
  uint64_t answered = 0;
  uint64_t shown = 0;
  bool cancelled = false;
  const auto cancel = [&]() {
    if (cancelled)
      return true;
    try
    {
      // Also by 0: the step refreshes the bar and takes the user's Cancel.
      progress.Increment(answered - shown);
      shown = answered;
    }
    catch (const kxInterruptedException&)
    {
      cancelled = true;
    }
    return cancelled;
  };
  const auto count = [&](uint64_t total) { answered = std::min<uint64_t>(total, paths.size()); };
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(paths, cancel, converterPath, count);
  if (cancelled)
    throw kxInterruptedException("");
  return cache;
}

// The paths among `files` and `folders` that belong to an input among
// `files`, whose answer names them as its images' files: such a file, and a
// folder that holds one (an OIF's NAME.oif.files beside NAME.oif), is never
// an input of its own. An input that owns files is owned by none, so that
// inputs naming each other (the members of a series) keep the first of them.
std::set<kxString> FindDependents(const kxStringList& files, const kxStringList& folders,
                                  const kxImageInspector::cCacheImpl& cache)
{
  std::set<kxString> owners;
  std::set<kxString> dependents;
  for (const kxString& file : files)
  {
    if (dependents.count(file) != 0)
      continue;
    for (const kxString& named : cache.GetDependentFiles(file))
      if (named != file && owners.count(named) == 0)
      {
        owners.insert(file);
        dependents.insert(named);
      }
  }
  for (const kxString& folder : folders)
  {
    const kxString prefix = kxFileTools::AddTrailingSeparator(folder);
    const auto inside = dependents.lower_bound(prefix);
    if (inside != dependents.end() && kxStartsWith(*inside, prefix))
      dependents.insert(folder);
  }
  return dependents;
}

// "2 converted files and 1 folder without files were not added"; "" when
// nothing was left out.
kxString MakeLeftOutText(uint64_t outputs, uint64_t leftOvers, uint64_t folders)
{
  kxStringList parts;
  if (outputs > 0)
    parts.push_back(std::to_string(outputs) + (outputs == 1 ? " converted file" : " converted files"));
  if (leftOvers > 0)
    parts.push_back(std::to_string(leftOvers) +
                    (leftOvers == 1 ? " left-over temporary file" : " left-over temporary files"));
  if (folders > 0)
    parts.push_back(std::to_string(folders) +
                    (folders == 1 ? " folder without files" : " folders without files"));
  if (parts.empty())
    return "";
  kxString text = parts.front();
  for (size_t i = 1; i < parts.size(); ++i)
    text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  const bool one = outputs + leftOvers + folders == 1;
  return text + (one ? " was not added" : " were not added");
}

// "10,000": the rows' counts as the user reads them.
kxString GroupDigits(uint64_t number)
{
  kxString digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}
} // namespace

// One converter pass over a list of paths: its own keys inside the scope of
// the list it fills, its converter answers and the entries it made.
class kxVoximaFileConverterApplication::cPass
{
public:
  cPass(const cKeyScope& targetScope, kxImageInspector::cCache cache, std::vector<cInputFile>& deferred,
        const std::vector<cInputFile>* previous, kxSectionContainer* preferences, bool pluginUsable)
    : mScope(mInputKeys, mOutputKeys, &targetScope), mCache(std::move(cache)), mDeferred(deferred),
      mPrevious(previous)
  {
    if (previous)
      for (size_t index = previous->size(); index-- > 0;)
        mPreviousIndex[(*previous)[index].GetInputPath()] = index;
    if (pluginUsable && preferences)
      mChoice.emplace(*preferences);
  }

  // The converter the user chose for the format; "" without a usable
  // plug-in converter.
  kxString GetWish(const kxString& fileFormat) const
  {
    return mChoice ? mChoice->GetConverter(kxGetFileFormatId(fileFormat)) : kxString();
  }

  // The first pass's entry of `path`; null when there is none.
  const cInputFile* FindPrevious(const kxString& path) const
  {
    const auto found = mPreviousIndex.find(path);
    return found == mPreviousIndex.end() ? nullptr : &(*mPrevious)[found->second];
  }

  std::multiset<kxString> mInputKeys;
  std::multiset<kxOutputName> mOutputKeys;
  cKeyScope mScope;
  kxImageInspector::cCache mCache;
  std::vector<cInputFile> mNewEntries;
  std::vector<cInputFile>& mDeferred;
  const std::vector<cInputFile>* mPrevious;

private:
  std::map<kxString, size_t> mPreviousIndex;
  std::optional<kxFileFormatConverterChoice> mChoice;
};

void kxVoximaFileConverterApplication::AddFiles(const kxStringList& given)
{
  kxStringList paths;
  for (const kxString& path : given)
    paths.push_back(MakeInputPath(path));
  mLeftOut = cLeftOut();
  mExpandedFolders.clear();
  cKeyScope listed(mInputPathKeys, mOutputPathKeys, nullptr);
  const uint64_t before = GetNumberOfFiles();
  // What a Cancel while the rows were drawn kept.
  kxString cutShort;
  {
    // The rows are drawn in the bar's last share, so that it is full only
    // when they are there. A Cancel then leaves out the new inputs whose rows
    // were not drawn.
    kxProgress progress(std::vector<uint64_t>{kAnalysisWeight, kTableWeight}, "", true);
    AnalyzeFiles(paths, mInputFiles, listed);
    try
    {
      progress.Increment(1);
    }
    catch (const kxInterruptedException&)
    {
    }
    // Cancelled during the analysis: what it listed is drawn all the same,
    // the request staying with the run must not cut the rows short.
    kxProgress drawing(1, "Listing the files", !progress.IsCancelled());
    const uint64_t shown = ListFiles(before);
    {
      std::lock_guard<kxRecursiveMutex> lock(mListMutex);
      const uint64_t listed = GetNumberOfFiles();
      if (listed > std::max(shown, before))
        cutShort = GroupDigits(std::max(shown, before)) + " of " + GroupDigits(listed) +
                   " files are listed: the listing was cancelled";
      while (GetNumberOfFiles() > std::max(shown, before))
        EraseEntry(GetNumberOfFiles() - 1);
    }
    try
    {
      drawing.Increment(1);
    }
    catch (const kxInterruptedException&)
    {
      // Cancelled while the rows were drawn: the rest is left out above.
    }
  }
  const kxString leftOut =
    MakeLeftOutText(mLeftOut.mOutputs, mLeftOut.mLeftOvers, mLeftOut.mEmptyFolders);
  ShowNotice(cutShort.empty() ? leftOut : leftOut.empty() ? cutShort : cutShort + "; " + leftOut);
}

uint64_t kxVoximaFileConverterApplication::ListFiles(uint64_t)
{
  UpdateUserInterface();
  return GetNumberOfFiles();
}

void kxVoximaFileConverterApplication::AnalyzeFiles(const kxStringList& paths,
                                                    std::vector<cInputFile>& target,
                                                    cKeyScope& targetScope)
{
  const kxString pluginPath = GetPluginConverterPath();
  const bool pluginUsable = IsPluginConverterUsable();
  {
    // A folder's analysis runs inside the one of the paths given: the label
    // names the converters once.
    const bool outermost = &target == &mInputFiles;
    const kxString name = !outermost     ? ""
                          : pluginUsable ? "Analyzing using Voxima and VoximaConvertBioformats"
                                         : "Analyzing using Voxima";
    kxProgress progress(pluginUsable ? 2 : 1, name, true);
    try
    {
      std::vector<cInputFile> deferred;
      AnalyzeFilesWithConverter(paths, target, targetScope, deferred, "", nullptr, pluginUsable);
      progress.Increment(1);
      std::vector<cInputFile> stillDeferred;
      if (pluginUsable && !deferred.empty())
      {
        kxStringList again;
        for (const cInputFile& entry : deferred)
          again.push_back(entry.GetInputPath());
        AnalyzeFilesWithConverter(again, target, targetScope, stillDeferred, pluginPath, &deferred,
                                  pluginUsable);
        progress.Increment(1);
      }
      else
        stillDeferred = std::move(deferred);
      std::lock_guard<kxRecursiveMutex> lock(mListMutex);
      for (cInputFile& entry : stillDeferred)
        AppendEntry(target, targetScope, std::move(entry));
    }
    catch (const kxInterruptedException&)
    {
      // Cancelled: what finished passes listed stays.
    }
  }
  if (!paths.empty())
    SetPreference("Settings", "InputFolderName", kxFileTools::GetParentPath(paths.back()));
}

void kxVoximaFileConverterApplication::AnalyzeFilesWithConverter(
  const kxStringList& paths, std::vector<cInputFile>& target, cKeyScope& targetScope,
  std::vector<cInputFile>& deferred, const kxString& converterPath,
  const std::vector<cInputFile>* previous, bool pluginUsable)
{
  // A folder is expanded, not described: in the pass it weighs as much as
  // the files its nested analysis describes and lists. It is listed once,
  // here: what it holds when it is analysed is what it held then.
  kxStringList files;
  kxStringList folders;
  std::vector<std::optional<cFolderListing>> listings;
  std::vector<uint64_t> rowWeights;
  for (const kxString& path : paths)
  {
    const std::optional<cFolderListing>& inside = listings.emplace_back(ListFolder(path));
    (inside ? folders : files).push_back(path);
    const uint64_t entries = inside ? inside->mFiles.size() + inside->mFolders.size() : 0;
    rowWeights.push_back(inside ? std::max<uint64_t>(1, entries * (kDescribeWeight + kRowWeight))
                                : kRowWeight);
  }
  uint64_t rowsWeight = 0;
  for (uint64_t weight : rowWeights)
    rowsWeight += weight;
  // A folder of another file's files given without that file: the file is
  // described with the others, to learn whether the folder is its own.
  kxStringList described = files;
  std::map<kxString, kxString> owners;
  for (const kxString& folder : folders)
  {
    const kxString owner = GetOwnerOfFolder(folder);
    if (owner.empty() || std::find(files.begin(), files.end(), owner) != files.end())
      continue;
    owners[folder] = owner;
    if (std::find(described.begin(), described.end(), owner) == described.end())
      described.push_back(owner);
  }
  kxProgress progress(std::vector<uint64_t>{described.size() * kDescribeWeight, rowsWeight}, "", true);
  // The converter runs before the list is locked.
  cPass pass(targetScope, DescribeWithProgress(described, converterPath), deferred, previous,
             GetPreferences(), pluginUsable);
  progress.Increment(1);
  const std::set<kxString> dependents = FindDependents(files, folders, *pass.mCache);
  for (auto owner = owners.begin(); owner != owners.end();)
  {
    const std::set<kxString> named = pass.mCache->GetDependentFiles(owner->second);
    const kxString prefix = kxFileTools::AddTrailingSeparator(owner->first);
    const auto inside = named.lower_bound(prefix);
    if (inside != named.end() && kxStartsWith(*inside, prefix))
      ++owner;
    else
      owner = owners.erase(owner);
  }
  std::lock_guard<kxRecursiveMutex> lock(mListMutex);
  {
    kxProgress rows(rowWeights, "", true);
    for (size_t index = 0; index < paths.size(); ++index)
    {
      // Another input's files are read with it; a folder of a file not
      // given is one row that names the file.
      const auto owner = owners.find(paths[index]);
      if (dependents.count(paths[index]) == 0)
      {
        if (owner != owners.end())
          AddFolderOfFile(owner->first, owner->second, pass);
        else if (listings[index])
          AnalyzeFolder(paths[index], std::move(listings[index]->mFiles),
                        std::move(listings[index]->mFolders), pass);
        else
          AnalyzeFile(paths[index], pass);
      }
      rows.Increment(1);
    }
  }
  for (cInputFile& entry : pass.mNewEntries)
    AppendEntry(target, targetScope, std::move(entry));
  progress.Increment(1);
}

void kxVoximaFileConverterApplication::AnalyzeFolder(const kxString& path, std::list<kxString> files,
                                                     std::list<kxString> folders, cPass& pass)
{
  if (files.empty() && folders.empty())
  {
    // No reader takes a folder: its row could never convert and would keep
    // Start from every other input.
    ++mLeftOut.mEmptyFolders;
    return;
  }
  // Sub-folders are expanded too, each once: a link back to a folder above
  // would expand it without end.
  try
  {
    if (!mExpandedFolders.insert(kxFileTools::GetCanonicalPath(path)).second)
      return;
  }
  catch (const kxException&)
  {
    // Vanished since it was listed: nothing to analyse.
    return;
  }
  // Our own outputs, finished or being written, are no inputs; with the
  // outputs next to their inputs they are met whenever a folder is added
  // again. Neither is a temporary a converter left, which is no output.
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  files.remove_if([this, folder](const kxString& name) {
    const cOutputKind kind = GetOutputKind(folder, name);
    mLeftOut.mOutputs += kind == cOutputKind::Output;
    mLeftOut.mLeftOvers += kind == cOutputKind::LeftOver;
    return kind != cOutputKind::None;
  });
  if (folder >= 0)
    ::close(folder);
  SortNaturally(files);
  SortNaturally(folders);
  // The folder's own files first, then what each sub-folder holds.
  files.splice(files.end(), folders);
  const kxString prefix = kxFileTools::AddTrailingSeparator(path);
  kxStringList inside;
  for (const kxString& name : files)
    inside.push_back(kxFileTools::ToNativePath(prefix + name));
  AnalyzeFiles(inside, pass.mNewEntries, pass.mScope);
}

void kxVoximaFileConverterApplication::AddFolderOfFile(const kxString& path, const kxString& owner,
                                                       cPass& pass)
{
  // Listed already, or its files with their file: nothing to add.
  const kxString key = MakePathKey(path);
  if (pass.mScope.HasInput(key) || pass.mScope.HasInput(MakePathKey(owner)))
    return;
  pass.mScope.AddInput(key);
  const kxString name = kxFileTools::GetFileName(owner);
  cInputFile entry;
  entry.SetInputPath(path);
  // Never routed to the plug-in converter: it would expand the folder.
  entry.SetFailed("Add " + name + " instead", "This folder holds files of " + name +
                                                ", which are converted with it: add " + owner +
                                                " instead.");
  pass.mNewEntries.push_back(std::move(entry));
}

void kxVoximaFileConverterApplication::AnalyzeFile(const kxString& given, cPass& pass)
{
  // A file that holds part of another's image is that file's row.
  const kxString path = pass.mCache->GetImageFile(given);
  try
  {
    // A folder the pass could not list, or one that took the file's place
    // since, is not analysed.
    if (!kxFileTools::Exists(path) || kxFileTools::IsDirectory(path))
      return;
  }
  catch (const kxException&)
  {
    // Vanished or not reachable while we looked: nothing to list.
    return;
  }

  const kxString key = MakePathKey(path);
  if (pass.mScope.HasInput(key))
    return;
  pass.mScope.AddInput(key);

  cInputFile entry;
  entry.SetInputPath(path);
  std::vector<kxImageDescriptor> descriptors;
  kxString failure;
  try
  {
    descriptors = kxImageInspector::GetImageDescriptors(pass.mCache, path);
  }
  catch (const kxTimeoutException& e)
  {
    // The converter hung on this input: failed, with the reason.
    failure = e.GetDescription();
  }
  catch (const kxFileIOException& e)
  {
    // The converter found the input damaged: failed, with its reasons.
    failure = e.GetDescription();
  }
  catch (const kxException&)
  {
    // Not described: no reader, listed as unknown below.
  }
  // A file none of whose images converts is as damaged as one the converter
  // refused: nothing of it would be written.
  if (failure.empty())
  {
    failure = kxGetNothingWrittenReason(descriptors);
    if (!failure.empty())
      descriptors.clear();
  }
  entry.SetImageDescriptors(descriptors);
  if (!failure.empty())
    entry.SetFailed("File failed!", failure);
  else if (!entry.GetReader())
    entry.SetFailed(kUnknownType, kUnknownType);
  else
  {
    for (const kxString& file : entry.GetFileNames())
      if (file != path)
        pass.mScope.AddInput(MakePathKey(file));
    try
    {
      NameOutputs(entry, pass.mScope);
    }
    catch (const kxInterruptedException&)
    {
      throw;
    }
    catch (const kxException& e)
    {
      entry.SetFailed("File failed!", e.GetDescription());
    }
  }
  Route(entry, pass);
}

void kxVoximaFileConverterApplication::NameOutputs(cInputFile& entry, cKeyScope& scope)
{
  kxVoximaConvertFileReader* reader = entry.GetReader().get();
  const kxString path = entry.GetInputPath();
  const uint64_t count = reader->GetNumberOfImages();
  const kxStringList bases = MakeOutputFileNames(GetOutputBasePath(path), reader, path);
  kxJobInfo& job = entry.GetJob();
  for (uint64_t image = 0; image < count; ++image)
  {
    reader->SetActiveImage(image);
    const cOutputFile output = FindFreeOutputName(bases[image], scope);
    if (image == 0)
      job.mOutputPath = output.mName;
    job.mOutputFiles.push_back(output.mName);
    scope.AddOutput(output.mKey);
  }
  job.mFileFormat = reader->GetFileFormat();
  job.mFileConverter = reader->GetFileConverter();
  job.mFileSeriesLayouts = reader->GetFileSeriesLayoutsXml();
  job.mStatus = kxJobInfo::StatusReady;
}

void kxVoximaFileConverterApplication::Route(cInputFile& entry, cPass& pass)
{
  const kxString converter = kxFileTools::GetBaseName(entry.GetJob().mFileConverter);
  auto wantsAnother = [&]() {
    const kxString wish = pass.GetWish(entry.GetJob().mFileFormat);
    return entry.GetOutputState() == cFileInfo::StateFailed || (!wish.empty() && wish != converter);
  };
  const cInputFile* previous = pass.FindPrevious(entry.GetInputPath());
  const bool failed = entry.GetOutputState() == cFileInfo::StateFailed;
  // Failed by both converters: the one that knew the file says why.
  if (previous && previous->GetOutputState() == cFileInfo::StateFailed && failed &&
      entry.GetOutputPath() == kUnknownType)
  {
    pass.mDeferred.push_back(*previous);
    return;
  }
  if (!previous || previous->GetOutputState() == cFileInfo::StateFailed)
  {
    (wantsAnother() ? pass.mDeferred : pass.mNewEntries).push_back(std::move(entry));
    return;
  }
  if (failed)
    pass.mNewEntries.push_back(*previous);
  else if (pass.GetWish(previous->GetJob().mFileFormat) == converter)
    pass.mNewEntries.push_back(std::move(entry));
  else
    pass.mNewEntries.push_back(*previous);
}

void kxVoximaFileConverterApplication::AppendEntry(std::vector<cInputFile>& target, cKeyScope& scope,
                                                   cInputFile entry)
{
  const kxString key = MakePathKey(entry.GetInputPath());
  if (scope.HoldsInput(key))
    return;
  kxStringList files = entry.GetOutputFiles();
  std::vector<kxOutputName> added;
  try
  {
    for (kxString& file : files)
    {
      if (file.empty())
        continue;
      cOutputFile output{file, kxOutputName(file)};
      if (scope.HasOutput(output.mKey))
      {
        output = FindFreeOutputName(kxFileTools::GetPathWithoutExtension(file), scope);
        file = output.mName;
        if (files.size() == 1)
          entry.SetOutputPath(file);
      }
      scope.AddOutput(output.mKey);
      added.push_back(output.mKey);
    }
  }
  catch (const kxException& e)
  {
    for (const kxOutputName& key : added)
      scope.ForgetOutput(key);
    entry.SetFailed("File failed!", e.GetDescription());
    files.clear();
  }
  entry.SetOutputFiles(files);
  scope.AddInput(key);
  for (const kxString& file : entry.GetFileNames())
    if (file != entry.GetInputPath())
      scope.AddInput(MakePathKey(file));
  target.push_back(std::move(entry));
}
