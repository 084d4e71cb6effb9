#include "kxVoximaFileConverterApplication.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kxBestEffortUsage.h"
#include "kxDefaultPreferences.h"
#include "kxEnvUtils.h"
#include "kxException.h"
#include "kxFileConverterInstallations.h"
#include "kxFileTools.h"
#include "kxInputWarnings.h"
#include "kxPreferencesApplication.h"
#include "kxProgramVersion.h"
#include "kxStringConvert.h"
#include "kxUsageDataStore.h"
#include "kxVersionApplication.h"
#include "kxVoximaFileConverterApplicationKeyScope.h"

namespace
{
// The first time in the process that `extension` lands in `counted`,
// counts `name` once.
void kxCountExtensionOnce(const kxString& extension, const kxString& name, std::set<kxString>& counted)
{
  static std::mutex mutex;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!counted.insert(extension).second)
      return;
  }
  kxRecordSession(name, kxUsageDataValue(1), kxUsageDataStore::Increment);
}

// One question to the converter installations kept in the preferences;
// `fallback` without preferences.
template <class T>
T kxAskInstallations(kxSectionContainer* preferences, T (kxFileConverterInstallations::*question)() const,
                     T fallback)
{
  if (!preferences)
    return fallback;
  const kxFileConverterInstallations installations(*preferences);
  return (installations.*question)();
}

kxString kxPercentEncodePath(const kxString& path)
{
  static const char* const kHex = "0123456789ABCDEF";
  kxString encoded;
  for (unsigned char c : path)
  {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/')
      encoded += static_cast<char>(c);
    else
    {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}
} // namespace

// cFileInfo

kxVoximaFileConverterApplication::cFileInfo::~cFileInfo() = default;

// cInputFile

kxVoximaFileConverterApplication::cInputFile::cInputFile() = default;

kxVoximaFileConverterApplication::cInputFile::cInputFile(const kxJobInfo& job) : mJob(job)
{
  CreateReader(mJob.mImageDescriptors);
}

kxString kxVoximaFileConverterApplication::cInputFile::GetInputPath() const
{
  return mJob.mInputPath;
}

kxString kxVoximaFileConverterApplication::cInputFile::GetOutputPath() const
{
  return mJob.mOutputPath;
}

std::shared_ptr<kxVoximaConvertFileReader> kxVoximaFileConverterApplication::cInputFile::GetReader() const
{
  return mReader;
}

void kxVoximaFileConverterApplication::cInputFile::CreateReader(
  const std::vector<kxImageDescriptor>& descriptors)
{
  static std::set<kxString> knownExtensions;
  static std::set<kxString> unknownExtensions;
  const kxString extension = kxFileTools::GetExtension(mJob.mInputPath);
  mReader.reset();
  try
  {
    auto reader = std::make_shared<kxVoximaConvertFileReader>(mJob.mInputPath, descriptors);
    mJob.mFileNames = reader->GetFileNames();
    mReader = reader;
    kxCountExtensionOnce(extension, "NumberOfFilesFormatKnown", knownExtensions);
  }
  catch (const kxException& e)
  {
    mInputInfo.mState = cFileInfo::StateFailed;
    mInputInfo.mMessage = e.GetDescription();
    kxCountExtensionOnce(extension, "NumberOfFilesFormatUnknown", unknownExtensions);
  }
  catch (...)
  {
    mInputInfo.mState = cFileInfo::StateFailed;
    mInputInfo.mMessage = "Unknown Exception";
  }
}

kxString kxVoximaFileConverterApplication::cInputFile::GetInfoText(const cFileInfo& status,
                                                                   const kxStringList& files) const
{
  kxString text = GetStateText(status.mState);
  if (!status.mMessage.empty())
    text += "\n" + status.mMessage;
  if (!mJob.mFileFormat.empty())
    text += "\nDetected file format is " + mJob.mFileFormat + ".";
  if (!mJob.mFileConverter.empty())
    text += "\nUsing " + mJob.mFileConverter + " for file conversion.";
  if (files.size() >= 2)
  {
    kxStringList named;
    for (const kxString& file : files)
      if (!file.empty())
        named.push_back(file);
    text += "\nSeries of " + std::to_string(named.size()) + " Files:";
    if (named.size() >= 2)
    {
      for (size_t i = 0; i < named.size() && i < 10; ++i)
        text += "\n\"" + kxFileTools::GetFileName(named[i]) + "\"";
      if (named.size() > 10)
        text += "\n...";
    }
  }
  return text;
}

const kxVoxelSize& kxVoximaFileConverterApplication::cInputFile::GetFileVoxelSize()
{
  if (!mFileVoxelSize)
    mFileVoxelSize = kxVoxelSize::Aggregate(GetFileVoxelSizes());
  return *mFileVoxelSize;
}

std::vector<kxVector3> kxVoximaFileConverterApplication::cInputFile::GetFileVoxelSizes()
{
  std::vector<kxVector3> sizes;
  if (!mReader)
    return sizes;
  for (uint64_t image = 0; image < mReader->GetNumberOfImages(); ++image)
  {
    mReader->SetActiveImage(image);
    sizes.push_back(mReader->GetVoxelSize());
  }
  mReader->SetActiveImage(0);
  return sizes;
}

std::vector<kxVector3> kxVoximaFileConverterApplication::cInputFile::GetVoxelSizes()
{
  std::vector<kxVector3> sizes = GetFileVoxelSizes();
  for (size_t image = 0; image < sizes.size() && image < mJob.mVoxelSizes.size(); ++image)
    sizes[image] = kxVoxelSizeOverride(mJob.mVoxelSizes[image], sizes[image]);
  // Only when every image is flat and none has a Z size: a stack with a
  // missing Z stays invalid.
  const auto noZ = [](const kxVector3& size) { return size.z == 0.0 || !std::isfinite(size.z); };
  if (sizes.empty() || !std::all_of(sizes.begin(), sizes.end(), noZ))
    return sizes;
  const std::vector<kxJobInfo::cImageSize> images = GetImageSizes();
  const auto flat = [](const kxJobInfo::cImageSize& image) { return image.mZ == 1.0f; };
  if (images.size() == sizes.size() && std::all_of(images.begin(), images.end(), flat))
    for (kxVector3& size : sizes)
      size.z = 1.0;
  return sizes;
}

std::vector<kxJobInfo::cImageSize> kxVoximaFileConverterApplication::cInputFile::GetImageSizes()
{
  std::vector<kxJobInfo::cImageSize> sizes;
  if (!mReader)
    return sizes;
  for (uint64_t image = 0; image < mReader->GetNumberOfImages(); ++image)
  {
    mReader->SetActiveImage(image);
    const std::array<float, 5> size = mReader->GetImageSize();
    sizes.push_back({size[0], size[1], size[2], size[3], size[4]});
  }
  mReader->SetActiveImage(0);
  return sizes;
}

void kxVoximaFileConverterApplication::cInputFile::SetImageDescriptors(
  const std::vector<kxImageDescriptor>& descriptors)
{
  mJob.mImageDescriptors = descriptors;
  CreateReader(descriptors);
}

bool kxVoximaFileConverterApplication::cInputFile::IsReady() const
{
  return mInputInfo.mState == cFileInfo::StateReady && mOutputInfo.mState == cFileInfo::StateReady &&
         mReader;
}

const kxJobInfo& kxVoximaFileConverterApplication::cInputFile::GetJob() const
{
  return mJob;
}
kxJobInfo& kxVoximaFileConverterApplication::cInputFile::GetJob()
{
  return mJob;
}
const kxVoximaFileConverterApplication::cFileInfo&
kxVoximaFileConverterApplication::cInputFile::GetInputInfo() const
{
  return mInputInfo;
}
const kxVoximaFileConverterApplication::cFileInfo&
kxVoximaFileConverterApplication::cInputFile::GetOutputInfo() const
{
  return mOutputInfo;
}
int32_t kxVoximaFileConverterApplication::cInputFile::GetInputState() const
{
  return mInputInfo.mState;
}
int32_t kxVoximaFileConverterApplication::cInputFile::GetOutputState() const
{
  return mOutputInfo.mState;
}
const kxString& kxVoximaFileConverterApplication::cInputFile::GetInputMessage() const
{
  return mInputInfo.mMessage;
}
const kxString& kxVoximaFileConverterApplication::cInputFile::GetOutputMessage() const
{
  return mOutputInfo.mMessage;
}
void kxVoximaFileConverterApplication::cInputFile::SetFailed(const kxString& outputPath,
                                                             const kxString& reason)
{
  mJob.mOutputPath = outputPath;
  for (cFileInfo* info : {&mInputInfo, &mOutputInfo})
  {
    info->mState = cFileInfo::StateFailed;
    info->mMessage = reason;
  }
}
void kxVoximaFileConverterApplication::cInputFile::SetInputPath(const kxString& path)
{
  mJob.mInputPath = path;
}
void kxVoximaFileConverterApplication::cInputFile::SetOutputPath(const kxString& path)
{
  mJob.mOutputPath = path;
}
const kxStringList& kxVoximaFileConverterApplication::cInputFile::GetFileNames() const
{
  return mJob.mFileNames;
}
const kxStringList& kxVoximaFileConverterApplication::cInputFile::GetOutputFiles() const
{
  return mJob.mOutputFiles;
}
void kxVoximaFileConverterApplication::cInputFile::SetOutputFiles(const kxStringList& files)
{
  mJob.mOutputFiles = files;
}
const std::vector<kxVector3>& kxVoximaFileConverterApplication::cInputFile::GetUserVoxelSizes() const
{
  return mJob.mVoxelSizes;
}
void kxVoximaFileConverterApplication::cInputFile::SetUserVoxelSize(uint64_t image, int axis,
                                                                    double value)
{
  if (mJob.mVoxelSizes.size() <= image)
    mJob.mVoxelSizes.resize(image + 1);
  kxVector3& size = mJob.mVoxelSizes[image];
  (axis == 0 ? size.x : axis == 1 ? size.y : size.z) = value;
}

// The core

kxVoximaFileConverterApplication::kxVoximaFileConverterApplication()
{
  const kxProgramVersion& version = kxGetProgramVersion();
  kxVersionApplication::Init("Voxima File Converter x64", version.GetMajor(), version.GetMinor(),
                             version.GetPatch(), "", version.GetDate());
  mPreferencesSubject.SetValue(kxPreferencesApplication::GetInstance()->GetSectionContainer());
  SetPreferences(kxCreateDefaultPreferences());
}

kxVoximaFileConverterApplication::~kxVoximaFileConverterApplication()
{
  // No notification may reach a half-destroyed core; detaching waits for
  // the ones running on queue threads.
  DetachAll();
  mInputFiles.clear();
  mPreferencesSubject.SetValue(nullptr);
}

void kxVoximaFileConverterApplication::UpdateUserInterface()
{
}

void kxVoximaFileConverterApplication::DisplayErrorMessage(const kxString&, const kxString&)
{
}

void kxVoximaFileConverterApplication::ShowNotice(const kxString&)
{
}

void kxVoximaFileConverterApplication::ShowModal()
{
}

void kxVoximaFileConverterApplication::HideModal()
{
}

kxString kxVoximaFileConverterApplication::GetStateText(int32_t state)
{
  switch (state)
  {
  case cFileInfo::StateReady:
    return "File is ready.";
  case cFileInfo::StateProcessing:
    return "File is being processed.";
  case cFileInfo::StateSucceeded:
    return "File succeeded.";
  case cFileInfo::StateFailed:
    return "File failed.";
  default:
    return "";
  }
}

kxString kxVoximaFileConverterApplication::MakePathKey(const kxString& path)
{
  return path;
}

kxString kxVoximaFileConverterApplication::MakeInputPath(const kxString& given)
{
  const kxString absolute = given.empty() ? given : kxFileTools::GetAbsolutePath(given);
  if (absolute.empty())
    return given;
  const kxStringList pieces = kxSplit(absolute, "/", false, false);
  const auto below = std::find(pieces.rbegin(), pieces.rend(), "..").base();
  kxString path = absolute;
  if (below != pieces.begin())
    try
    {
      path = kxFileTools::GetCanonicalPath(kxJoin(pieces.begin(), below, "/")) + "/" +
             kxJoin(below, pieces.end(), "/");
    }
    catch (const kxException&)
    {
      // Nothing there to go up from: the text alone decides.
    }
  try
  {
    const kxString clean = kxFileTools::NormalizePath(path);
    return clean.size() > 1 ? kxFileTools::RemoveTrailingSeparator(clean) : clean;
  }
  catch (const kxException&)
  {
    return absolute;
  }
}

uint64_t kxVoximaFileConverterApplication::GetNumberOfFiles() const
{
  return mInputFiles.size();
}

void kxVoximaFileConverterApplication::SetCurrentIndex(uint64_t index)
{
  mCurrentIndex = index;
}

uint64_t kxVoximaFileConverterApplication::GetCurrentIndex() const
{
  return mCurrentIndex;
}

const kxVoximaFileConverterApplication::cInputFile* kxVoximaFileConverterApplication::GetInputFile(
  uint64_t index) const
{
  return index < mInputFiles.size() ? &mInputFiles[index] : nullptr;
}

kxString kxVoximaFileConverterApplication::GetInputPath(uint64_t index) const
{
  return index < mInputFiles.size() ? mInputFiles[index].GetInputPath() : kxString();
}

kxString kxVoximaFileConverterApplication::GetOutputPath(uint64_t index) const
{
  return index < mInputFiles.size() ? mInputFiles[index].GetOutputPath() : kxString();
}

kxStringList kxVoximaFileConverterApplication::GetOutputFiles(uint64_t index) const
{
  return index < mInputFiles.size() ? mInputFiles[index].GetOutputFiles() : kxStringList();
}

kxString kxVoximaFileConverterApplication::GetFileConverter(uint64_t index) const
{
  return index < mInputFiles.size() ? mInputFiles[index].GetJob().mFileConverter : kxString();
}

uint64_t kxVoximaFileConverterApplication::GetNumberOfImages(uint64_t index) const
{
  if (index >= mInputFiles.size() || !mInputFiles[index].GetReader())
    return 0;
  return mInputFiles[index].GetReader()->GetNumberOfImages();
}

uint64_t kxVoximaFileConverterApplication::GetTotalNumberOfImages() const
{
  uint64_t total = 0;
  for (uint64_t index = 0; index < mInputFiles.size(); ++index)
    total += GetNumberOfImages(index);
  return total;
}

std::vector<kxJobInfo::cImageSize> kxVoximaFileConverterApplication::GetImageSizes(uint64_t index)
{
  return index < mInputFiles.size() ? mInputFiles[index].GetImageSizes()
                                    : std::vector<kxJobInfo::cImageSize>();
}

std::vector<kxVector3> kxVoximaFileConverterApplication::GetVoxelSizes(uint64_t index)
{
  return index < mInputFiles.size() ? mInputFiles[index].GetVoxelSizes() : std::vector<kxVector3>();
}

namespace
{
double kxAxisOf(const kxVector3& size, int axis)
{
  return axis == 0 ? size.x : axis == 1 ? size.y : size.z;
}

bool kxIsUserAxis(const std::vector<kxVector3>& user, size_t image, int axis)
{
  if (image >= user.size())
    return false;
  const double value = kxAxisOf(user[image], axis);
  return value != 0.0 && std::isfinite(value);
}
} // namespace

std::vector<kxVector3> kxVoximaFileConverterApplication::GetUserVoxelSizes(uint64_t index) const
{
  return index < mInputFiles.size() ? mInputFiles[index].GetUserVoxelSizes() : std::vector<kxVector3>();
}

void kxVoximaFileConverterApplication::SetVoxelSize(uint64_t index, double x, double y, double z)
{
  const double values[3] = {x, y, z};
  for (int axis = 0; axis < 3; ++axis)
    SetVoxelSizeOnAxis(index, axis, values[axis], false);
}

void kxVoximaFileConverterApplication::SetTypedVoxelSize(
  const std::vector<uint64_t>& indices, const std::array<std::optional<double>, 3>& typed)
{
  // Where the shown size stands for every image of the inputs, a typed one
  // replaces it; where it is "?", it fills in.
  std::vector<kxVector3> sizes;
  for (uint64_t index : indices)
  {
    const std::vector<kxVector3> inputSizes = GetVoxelSizes(index);
    sizes.insert(sizes.end(), inputSizes.begin(), inputSizes.end());
  }
  const kxVoxelSize shown = kxVoxelSize::Aggregate(sizes);
  const bool set[3] = {shown.GetX().IsSet(), shown.GetY().IsSet(), shown.GetZ().IsSet()};
  for (uint64_t index : indices)
    for (int axis = 0; axis < 3; ++axis)
      if (typed[axis])
        SetVoxelSizeOnAxis(index, axis, *typed[axis], !set[axis]);
}

void kxVoximaFileConverterApplication::SetVoxelSizeOnAxis(uint64_t index, int axis, double value,
                                                          bool whereMissing)
{
  if (index >= mInputFiles.size())
    return;
  cInputFile& entry = mInputFiles[index];
  const std::vector<kxVector3> sizes = entry.GetVoxelSizes();
  for (size_t image = 0; image < sizes.size(); ++image)
  {
    const double current = kxAxisOf(sizes[image], axis);
    if (!whereMissing || current == 0.0 || !std::isfinite(current))
      entry.SetUserVoxelSize(image, axis, value);
  }
}

kxStringList kxVoximaFileConverterApplication::GetImageVoxelSizeTexts(uint64_t index)
{
  kxStringList lines;
  if (index >= mInputFiles.size())
    return lines;
  const std::vector<kxVector3> sizes = GetVoxelSizes(index);
  const std::vector<kxVector3>& user = mInputFiles[index].GetUserVoxelSizes();
  const std::vector<kxImageDescriptor>& descriptors = mInputFiles[index].GetJob().mImageDescriptors;
  const kxStringList outputs = GetOutputFiles(index);
  for (size_t image = 0; image < sizes.size() && image < outputs.size(); ++image)
  {
    if (outputs[image].empty())
      continue;
    kxString line = "Image " + std::to_string(image + 1);
    kxString yours;
    for (int axis = 0; axis < 3; ++axis)
    {
      const double value = kxAxisOf(sizes[image], axis);
      line += (axis == 0 ? ": " : ", ") +
              (value == 0.0 || !std::isfinite(value) ? kxString("?") : kxVoxelSizeText(value));
      if (kxIsUserAxis(user, image, axis))
        yours += kxString(yours.empty() ? "" : ", ") + static_cast<char>('X' + axis);
    }
    if (!yours.empty())
      line += " (" + yours + " yours)";
    // The name tells the images of one file apart.
    if (sizes.size() > 1 && image < descriptors.size() && !descriptors[image].mDataSetName.empty())
      line += " – " + descriptors[image].mDataSetName;
    lines.push_back(line);
  }
  return lines;
}

kxString kxVoximaFileConverterApplication::GetVoxelSizeDifferenceText(uint64_t index)
{
  if (index >= mInputFiles.size())
    return "";
  const std::vector<kxVector3> sizes = GetVoxelSizes(index);
  const kxVoxelSize aggregate = kxVoxelSize::Aggregate(sizes);
  const kxVoxelSize::cAggregateVoxelValue* axes[3] = {&aggregate.GetX(), &aggregate.GetY(),
                                                      &aggregate.GetZ()};
  const std::vector<kxVector3>& user = mInputFiles[index].GetUserVoxelSizes();
  // An axis differs when its images' sizes are not one, or when some image
  // has one and another none ("?", before anything is typed).
  bool differs[3] = {false, false, false};
  kxString differing, yours;
  int count = 0;
  for (int axis = 0; axis < 3; ++axis)
  {
    if (axes[axis]->GetValue())
      continue;
    differs[axis] =
      axes[axis]->IsSet() || std::any_of(sizes.begin(), sizes.end(), [axis](const kxVector3& size) {
        const double value = kxAxisOf(size, axis);
        return value != 0.0 && std::isfinite(value);
      });
    if (!differs[axis])
      continue;
    ++count;
    differing += kxString(differing.empty() ? "" : ", ") + static_cast<char>('X' + axis);
  }
  if (differing.empty())
    return "";
  for (size_t image = 0; image < sizes.size(); ++image)
    for (int axis = 0; axis < 3; ++axis)
      if (differs[axis] && kxIsUserAxis(user, image, axis))
      {
        yours += (yours.empty() ? "" : ", ") + std::to_string(image + 1);
        break;
      }
  kxString text = differing + (count == 1 ? " differs" : " differ") + " by image";
  if (!yours.empty())
    text += kxString(" (yours on image") + (yours.find(',') == kxString::npos ? " " : "s ") + yours + ")";
  return text;
}

bool kxVoximaFileConverterApplication::IsVoxelSizeValid(uint64_t index)
{
  return kxVoxelSize::Aggregate(GetVoxelSizes(index)).IsSet();
}

bool kxVoximaFileConverterApplication::IsConvertible(uint64_t index) const
{
  return index < mInputFiles.size() && mInputFiles[index].IsReady();
}

bool kxVoximaFileConverterApplication::AreAllVoxelSizesValid()
{
  if (mInputFiles.empty())
    return false;
  for (uint64_t index = 0; index < mInputFiles.size(); ++index)
    if (!IsVoxelSizeValid(index))
      return false;
  return true;
}

bool kxVoximaFileConverterApplication::IsSeriesAdjustable(uint64_t index)
{
  if (index >= mInputFiles.size() || !mInputFiles[index].GetReader())
    return false;
  const std::shared_ptr<kxVoximaConvertFileReader> reader = mInputFiles[index].GetReader();
  bool adjustable = true;
  try
  {
    adjustable = reader->NeedsConfiguration();
    if (adjustable && reader->GetNumberOfImages() > 1)
      adjustable = reader->IsSeriesConfigurable();
  }
  catch (const kxException&)
  {
  }
  return adjustable;
}

bool kxVoximaFileConverterApplication::IsCurrentSeriesAdjustable()
{
  return IsSeriesAdjustable(mCurrentIndex);
}

void kxVoximaFileConverterApplication::ApplyFileSeriesSettings(uint64_t index)
{
  if (index >= mInputFiles.size())
    return;
  const std::shared_ptr<kxVoximaConvertFileReader> reader = mInputFiles[index].GetReader();
  if (!reader || !reader->NeedsConfiguration())
    return;
  // The dialog shows the user's size where there is one.
  const std::vector<kxVector3>& user = mInputFiles[index].GetUserVoxelSizes();
  const kxVector3 forced = user.empty() ? kxVector3() : user.front();
  reader->SetForcedVoxelSize(forced.x, forced.y, forced.z);
  if (!reader->AdjustFileSeries())
    return;
  // The dialog pumps events: the list may have changed under it.
  if (index >= mInputFiles.size() || mInputFiles[index].GetReader() != reader)
    return;
  kxJobInfo& job = mInputFiles[index].GetJob();
  job.mFileSeriesLayouts = reader->GetFileSeriesLayoutsXml();
  job.mVoxelSizes.assign(reader->GetNumberOfImages(), reader->GetEffectiveVoxelSize());
  ApplyPreferences();
  UpdateUserInterface();
}

void kxVoximaFileConverterApplication::ApplyCurrentFileSeriesSettings()
{
  ApplyFileSeriesSettings(mCurrentIndex);
}

kxString kxVoximaFileConverterApplication::GetInputInfoText(uint64_t index) const
{
  return GetInputInfoText(index, GetInputWarnings(index));
}

kxString kxVoximaFileConverterApplication::GetInputInfoText(uint64_t index,
                                                            const kxStringList& warnings) const
{
  if (index >= mInputFiles.size())
    return "";
  const cInputFile& entry = mInputFiles[index];
  kxString text = entry.GetInfoText(entry.GetInputInfo(), entry.GetFileNames());
  for (const kxString& warning : warnings)
    text += "\n" + kxToSentence(warning);
  return text;
}

kxStringList kxVoximaFileConverterApplication::GetInputWarnings(uint64_t index) const
{
  return index < mInputFiles.size() ? kxGetInputWarnings(mInputFiles[index].GetJob()) : kxStringList();
}

std::vector<size_t> kxVoximaFileConverterApplication::GetIncompleteImages(uint64_t index) const
{
  return index < mInputFiles.size() ? kxGetIncompleteImages(mInputFiles[index].GetJob())
                                    : std::vector<size_t>();
}

bool kxVoximaFileConverterApplication::HasImagesToCheck(uint64_t index) const
{
  return index < mInputFiles.size() && kxHasImagesToCheck(mInputFiles[index].GetJob());
}

kxString kxVoximaFileConverterApplication::GetOutputInfoText(uint64_t index) const
{
  if (index >= mInputFiles.size())
    return "";
  const cInputFile& entry = mInputFiles[index];
  return entry.GetInfoText(entry.GetOutputInfo(), entry.GetOutputFiles());
}

void kxVoximaFileConverterApplication::EraseEntry(uint64_t index)
{
  if (index >= mInputFiles.size())
    return;
  ForgetKeys(mInputFiles[index]);
  mInputFiles.erase(mInputFiles.begin() + static_cast<std::ptrdiff_t>(index));
  if (mCurrentIndex >= mInputFiles.size())
    mCurrentIndex = mInputFiles.empty() ? 0 : mInputFiles.size() - 1;
}

void kxVoximaFileConverterApplication::RemoveFile(uint64_t index)
{
  EraseEntry(index);
  UpdateUserInterface();
}

void kxVoximaFileConverterApplication::RemoveCurrentFile()
{
  RemoveFile(mCurrentIndex);
}

void kxVoximaFileConverterApplication::RemoveFiles(const std::vector<uint64_t>& indices)
{
  for (auto index = indices.rbegin(); index != indices.rend(); ++index)
  {
    mCurrentIndex = *index;
    EraseEntry(*index);
  }
  UpdateUserInterface();
}

void kxVoximaFileConverterApplication::RemoveAllFiles()
{
  mInputFiles.clear();
  mInputPathKeys.clear();
  mOutputPathKeys.clear();
  UpdateUserInterface();
}

void kxVoximaFileConverterApplication::ListFailedInputs(const std::vector<cFailedInput>& inputs)
{
  {
    std::lock_guard<kxRecursiveMutex> lock(mListMutex);
    cKeyScope listed(mInputPathKeys, mOutputPathKeys, nullptr);
    for (const cFailedInput& input : inputs)
    {
      cInputFile entry;
      entry.SetInputPath(MakeInputPath(input.mPath));
      entry.SetFailed(input.mOutputText, input.mReason);
      AppendEntry(mInputFiles, listed, std::move(entry));
    }
  }
  UpdateUserInterface();
}

void kxVoximaFileConverterApplication::ForgetKeys(const cInputFile& entry)
{
  kxForgetKey(mInputPathKeys, MakePathKey(entry.GetInputPath()));
  for (const kxString& file : entry.GetFileNames())
    if (file != entry.GetInputPath())
      kxForgetKey(mInputPathKeys, MakePathKey(file));
  for (const kxString& file : entry.GetOutputFiles())
    if (!file.empty())
      kxForgetKey(mOutputPathKeys, kxOutputName(file));
}

kxString kxVoximaFileConverterApplication::GetPluginConverterPath() const
{
  return kxAskInstallations(GetPreferences(), &kxFileConverterInstallations::GetPluginPath, kxString());
}

bool kxVoximaFileConverterApplication::IsPluginConverterUsable() const
{
  return kxAskInstallations(GetPreferences(), &kxFileConverterInstallations::IsPluginUsable, false);
}

bool kxVoximaFileConverterApplication::IsPluginChosenForAnyFormat() const
{
  return kxAskInstallations(GetPreferences(), &kxFileConverterInstallations::IsPluginChosenForAnyFormat,
                            false);
}

kxString kxVoximaFileConverterApplication::GetPluginDownloadUrl() const
{
  return kxFileConverterInstallations::GetPluginDownloadUrl();
}

bool kxVoximaFileConverterApplication::ShowPluginButton() const
{
  if (IsPluginConverterUsable())
    return false;
  return GetBooleanPreference("FileConverter", "ShowBioformatsButton");
}

kxString kxVoximaFileConverterApplication::GetEulaUrl() const
{
  const kxString folder = kxFileTools::AddTrailingSeparator(kxEnvUtils::GetResourcesPath());
  return "file://" + kxPercentEncodePath(folder + "Tarnhold Voxima File Converter EULA.pdf");
}

kxString kxVoximaFileConverterApplication::GetNativeFormatName()
{
  return "Voxima5";
}

kxString kxVoximaFileConverterApplication::MakeInputFileDialogFilter(const kxStringList& extensions)
{
  const kxString all = "All files (*)";
  return extensions.empty() ? all : MakeFileDialogFilter("Images", kxJoin(extensions, ";")) + ";;" + all;
}

kxString kxVoximaFileConverterApplication::MakeFileDialogFilter(const kxString& description,
                                                                const kxString& extensions)
{
  kxString patterns;
  for (const kxString& extension : kxSplit(extensions, ";"))
    patterns += (patterns.empty() ? "" : " ") + kxString("*.") + extension;
  return description + " (" + patterns + ")";
}
