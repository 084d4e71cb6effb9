// Output names and folders of the listed inputs.
#include "kxVoximaFileConverterApplication.h"

#include <algorithm>

#include "kxException.h"
#include "kxFileConversionQueue.h"
#include "kxFileTools.h"
#include "kxOutputTemporaries.h"
#include "kxVoximaFileConverterApplicationKeyScope.h"

// Derives the output file names of the listed inputs and keeps them apart from each other, from
// files on disk and from names the conversion queue still works on. ApplyOutputPath is the centre:
// it releases an entry's old keys, has MakeOutputFileNames build one base per image, and swaps a
// taken name for a numbered one. The retargeting, refreshing and normalizing methods feed it a new
// path for each entry they touch and share one kxOutputTemporaries over the whole list.
// mOutputPathKeys must change together with the entries' output files, or names stay taken or get
// handed out twice.
kxString kxVoximaFileConverterApplication::GetOutputExtension()
{
  return "vxf";
}

bool kxVoximaFileConverterApplication::IsSpecialOutputFolder() const
{
  return GetBooleanPreference("Settings", "SpecialOutputFolder");
}

bool kxVoximaFileConverterApplication::IsSameFolderOutput() const
{
  return !IsSpecialOutputFolder();
}

kxString kxVoximaFileConverterApplication::GetSpecialOutputFolder() const
{
  return GetPreference("Settings", "SpecialOutputFolderName");
}

void kxVoximaFileConverterApplication::SetSpecialOutputFolder(const kxString& folder)
{
  SetPreference("Settings", "SpecialOutputFolderName", folder);
}

void kxVoximaFileConverterApplication::UseSameFolderOutput()
{
  // The preference is written first, because RetargetOutputsToInputFolders returns at once while
  // the special folder is still switched on.
  SetPreference("Settings", "SpecialOutputFolder", "false");
  RetargetOutputsToInputFolders();
}

void kxVoximaFileConverterApplication::UseSpecialOutputFolder()
{
  SetPreference("Settings", "SpecialOutputFolder", "true");
  RetargetOutputsToSpecialFolder();
}

kxString kxVoximaFileConverterApplication::GetOutputBasePath(const kxString& inputPath) const
{
  if (IsSameFolderOutput())
    return kxFileTools::GetPathWithoutExtension(inputPath);
  return PlaceInSpecialFolder(kxFileTools::GetBaseName(inputPath));
}

kxString kxVoximaFileConverterApplication::GetFolderOf(const kxString& path)
{
  const size_t last = path.rfind('/');
  // "/data/a.vxf" gives "/data". In "/a.vxf" the separator is at 0, and the minimum length of 1
  // keeps the root "/" instead of an empty string. A name without a separator gives an empty
  // folder.
  return last == kxString::npos ? kxString() : path.substr(0, std::max<size_t>(last, 1));
}

kxString kxVoximaFileConverterApplication::PlaceBeside(const kxString& path, const kxString& name)
{
  const kxString folder = GetFolderOf(path);
  // A path without a folder yields the bare name, so a relative path stays relative instead of
  // turning into one below the root.
  return folder.empty() ? name : kxFileTools::AddTrailingSeparator(folder) + name;
}

kxString kxVoximaFileConverterApplication::PlaceInSpecialFolder(const kxString& name) const
{
  // No folder named is the working folder, named as a typed "." is, so that
  // the row says where the outputs go.
  const kxString folder = GetSpecialOutputFolder();
  return kxFileTools::AddTrailingSeparator(MakeInputPath(folder.empty() ? "." : folder)) + name;
}

kxStringList kxVoximaFileConverterApplication::MakeOutputFileNames(const kxString& base,
                                                                   kxVoximaConvertFileReader* reader,
                                                                   const kxString& inputPath) const
{
  // Without an input path or a reader the image count is unknown. The empty list makes
  // ApplyOutputPath store no output files.
  if (inputPath.empty() || !reader)
    return {};
  const uint64_t count = reader->GetNumberOfImages();
  // Every image starts with the plain base. A single image keeps it, and a count of 0 gives an
  // empty list.
  kxStringList names(count, base);
  if (count < 2)
    return names;
  const bool insertImageNames = GetBooleanPreference("MultipleFilenamesSuffix", "InsertImageNames");
  // For the base "scan" the third image becomes "scan_3", or "scan_c" with alphabetic suffixes. An
  // inserted image name is read from the reader's current parameters, which is why both loops call
  // SetActiveImage before using this.
  auto numbered = [&](uint64_t image) {
    kxString name = base + "_" + GetFileNameSuffix(image);
    if (insertImageNames)
      name += "_" + MakeImageNameSuffix(reader->GetParameters());
    return name;
  };
  if (reader->IsSeriesConfigurable())
  {
    const std::vector<kxFileSeriesLayout> layouts = reader->GetFileSeriesLayouts();
    for (uint64_t image = 0; image < count; ++image)
    {
      reader->SetActiveImage(image);
      // An image beyond the layouts keeps the plain base from the initial fill.
      if (image >= layouts.size())
        continue;
      // A layout without files names its image like any other multi-image
      // input, never as a bare ".vxf".
      names[image] = layouts[image].empty()
                       ? numbered(image)
                       : PlaceBeside(base, kxFileTools::GetBaseName(layouts[image].begin()->first));
    }
    return names;
  }
  for (uint64_t image = 0; image < count; ++image)
  {
    reader->SetActiveImage(image);
    names[image] = numbered(image);
  }
  return names;
}

kxString kxVoximaFileConverterApplication::GetFileNameSuffix(uint64_t index) const
{
  uint64_t number = index + 1;
  if (!GetBooleanPreference("MultipleFilenamesSuffix", "Alphabetic"))
    return std::to_string(number);
  static const char* const kLetters = "abcdefghijklmnopqrstuvwxyz";
  kxString suffix;
  // Letters count without a zero digit, hence the minus 1 in both steps: index 0 is "a", 25 is
  // "z", 26 is "aa". For index 27 the number is 28: 27 % 26 = 1 gives "b", 27 / 26 = 1 leaves one
  // more round, which puts "a" in front for "ab".
  while (number != 0)
  {
    suffix.insert(suffix.begin(), kLetters[(number - 1) % 26]);
    number = (number - 1) / 26;
  }
  return suffix;
}

kxString kxVoximaFileConverterApplication::MakeImageNameSuffix(const kxSectionContainer& parameters)
{
  if (!parameters.HasParameter("Image", "Name"))
    return "";
  // The stored name becomes part of a file name, so it is cut to its base name and characters a
  // file name cannot hold are replaced by spaces.
  return kxFileTools::ReplaceInvalidCharacters(
    kxFileTools::GetBaseName(parameters.GetParameter("Image", "Name")), " ");
}

void kxVoximaFileConverterApplication::SetOutputPath(uint64_t index, const kxString& path)
{
  kxOutputTemporaries temporaries;
  ApplyOutputPath(index, path, temporaries);
}

void kxVoximaFileConverterApplication::ApplyOutputPath(uint64_t index, const kxString& path,
                                                       kxOutputTemporaries& temporaries)
{
  if (index >= mInputFiles.size())
    return;
  cInputFile& entry = mInputFiles[index];
  // The path is kept even for an entry without output files. Such an entry holds no output keys,
  // so nothing is released or checked for it.
  entry.SetOutputPath(path);
  if (entry.GetOutputFiles().empty())
    return;
  // The entry's old names are free again for itself.
  for (const kxString& file : entry.GetOutputFiles())
    kxForgetKey(mOutputPathKeys, kxOutputName(file));
  const kxString dotExtension = "." + GetOutputExtension();
  kxStringList files;
  // Built after the old keys are released, so an entry that keeps its path does not collide with
  // itself. The scope works directly on the list's key sets, not on copies.
  cKeyScope scope(mInputPathKeys, mOutputPathKeys, nullptr, &temporaries);
  for (const kxString& base : MakeOutputFileNames(kxFileTools::GetPathWithoutExtension(path),
                                                  entry.GetReader().get(), entry.GetInputPath()))
  {
    // An empty base stays in the list as an empty name without a key, so that positions in the
    // list still match the images.
    kxString file = base.empty() ? kxString() : base + dotExtension;
    if (!file.empty())
    {
      cOutputFile output{file, kxOutputName(file)};
      try
      {
        if (IsOutputTaken(output, scope))
          output = FindFreeOutputName(base, scope);
      }
      catch (const kxException&)
      {
        // The disk cannot tell; the name stays and the Start-time folder
        // test or the queue will report the folder.
      }
      // Inserted at once, so the next image already sees the name as taken: two images with the
      // free base "scan" become "scan.vxf" and "scan_1.vxf". After a disk error the key may
      // already be present; the multiset then holds it twice, and releasing one entry's name
      // leaves the other's.
      mOutputPathKeys.insert(output.mKey);
      file = output.mName;
    }
    files.push_back(file);
  }
  // The first image's file, as the listing names it.
  if (!files.empty())
    entry.SetOutputPath(files.front());
  entry.SetOutputFiles(files);
}

kxString kxVoximaFileConverterApplication::GetOutputBase(const cInputFile& entry) const
{
  if (entry.GetOutputFiles().size() < 2)
    return entry.GetOutputPath();
  // The stored path of a multi-image entry is its first image's file. Using "scan_1.vxf" as the
  // base again would give "scan_1_1.vxf", so the base is rebuilt from the input's name in the
  // current output folder.
  return PlaceBeside(entry.GetOutputPath(),
                     kxFileTools::GetBaseName(entry.GetInputPath()) + "." + GetOutputExtension());
}

void kxVoximaFileConverterApplication::RefreshOutputPaths()
{
  kxOutputTemporaries temporaries;
  // Entries of any state are renamed here, whereas the retargeting methods take only those in
  // StateReady.
  for (uint64_t index = 0; index < mInputFiles.size(); ++index)
    ApplyOutputPath(index, GetOutputBase(mInputFiles[index]), temporaries);
}

void kxVoximaFileConverterApplication::RetargetOutputsToInputFolders()
{
  if (IsSpecialOutputFolder())
    return;
  kxOutputTemporaries temporaries;
  for (uint64_t index = 0; index < mInputFiles.size(); ++index)
  {
    const cInputFile& entry = mInputFiles[index];
    if (entry.GetOutputState() != cFileInfo::StateReady)
      continue;
    ApplyOutputPath(index,
                    PlaceBeside(entry.GetInputPath(), kxFileTools::GetFileName(GetOutputBase(entry))),
                    temporaries);
  }
}

bool kxVoximaFileConverterApplication::RetargetOutputsToSpecialFolder()
{
  // False means the special folder is switched off and nothing was touched. True says only that
  // the pass ran, even if no entry was ready.
  if (IsSameFolderOutput())
    return false;
  kxOutputTemporaries temporaries;
  for (uint64_t index = 0; index < mInputFiles.size(); ++index)
  {
    const cInputFile& entry = mInputFiles[index];
    if (entry.GetOutputState() != cFileInfo::StateReady)
      continue;
    ApplyOutputPath(index, PlaceInSpecialFolder(kxFileTools::GetFileName(GetOutputBase(entry))),
                    temporaries);
  }
  return true;
}

void kxVoximaFileConverterApplication::NormalizeOutputExtensions()
{
  kxOutputTemporaries temporaries;
  for (uint64_t index = 0; index < mInputFiles.size(); ++index)
  {
    const cInputFile& entry = mInputFiles[index];
    if (entry.GetOutputState() == cFileInfo::StateReady)
      ApplyOutputPath(
        index, kxFileTools::GetPathWithoutExtension(GetOutputBase(entry)) + "." + GetOutputExtension(),
        temporaries);
  }
}

bool kxVoximaFileConverterApplication::IsOutputTaken(const cOutputFile& output, cKeyScope& scope) const
{
  // Keys in memory are asked before the disk, which spares a disk access for names already given
  // out. An exception from the disk test passes through FindFreeOutputName to ApplyOutputPath,
  // which then keeps the wanted name.
  if (scope.HasOutput(output.mKey) || kxFileTools::Exists(output.mName))
    return true;
  // Names handed out before Start stay taken while the queue works on them.
  if (const kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance())
    if (queue->IsOutputPending(output.mKey))
      return true;
  return scope.GetTemporaries().HasTemporaryOf(output.mName);
}

kxVoximaFileConverterApplication::cOutputFile kxVoximaFileConverterApplication::FindFreeOutputName(
  const kxString& base, cKeyScope& scope) const
{
  const kxString dotExtension = "." + GetOutputExtension();
  // Names only join a scope while it lives, so the candidates below the
  // hint stay taken and the search does not start over for every image of
  // a crowded folder.
  uint64_t& next = scope.GetNextCandidate(base);
  // Tries "scan.vxf", "scan_1.vxf", "scan_2.vxf" and so on without an upper limit. The loop ends
  // only with a free name or an exception.
  for (uint64_t candidate = next;; ++candidate)
  {
    const kxString name =
      base + (candidate == 0 ? kxString() : "_" + std::to_string(candidate)) + dotExtension;
    cOutputFile output{name, kxOutputName(name)};
    if (!IsOutputTaken(output, scope))
    {
      // The caller is expected to take the returned name. If "scan_2.vxf" is returned, the next
      // search for this base in the same scope begins at 3.
      next = candidate + 1;
      return output;
    }
  }
}
