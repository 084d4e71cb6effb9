/*
 * Presents the image descriptors found for one file as a reader that describes images but does not
 * read their pixels. The inner reader writes each descriptor into a parameter container on first
 * use, and its getters parse their answers back out of the container of the active image. Setting
 * new file series layouts replaces the descriptors and discards the containers, so the next query
 * rebuilds them. The outer class adds the series dialog and keeps the forced voxel size, which
 * stays apart from the containers and is combined with the computed size on request.
 */
#include "kxVoximaConvertFileReader.h"

#include <cmath>
#include <set>

#include "kxDeferCall.h"
#include "kxFileFormatException.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderSeriesFileCheck.h"
#include "kxNotSupportedException.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"
#include "kxValueText.h"
#include "kxVoxelSize.h"

namespace
{
// The section that kxVoxelSize::FromParameters reads, so the name and the keys written below must
// stay in step with it.
const kxString kSection = "ConfigurationsInfo";

// Being marked as not returning lets the overrides with a result type end in this call without a
// return statement.
[[noreturn]] void Refuse(const char* operation)
{
  throw kxNotSupportedException(
    kxString("No implementation for kxVoximaConvertFileReader::cFileReaderImpl::") + operation);
}

// 0 means that no size is forced on the axis; a value that is not finite is treated the same way.
bool IsForced(double value)
{
  return value != 0.0 && std::isfinite(value);
}
} // namespace

kxVoximaConvertFileReader::cFileReaderImpl::cFileReaderImpl(const kxString& path,
                                                            std::vector<kxImageDescriptor> descriptors)
  : kxFileReaderImpl(path, false), mDescriptors(std::move(descriptors))
{
}

const std::vector<kxImageDescriptor>& kxVoximaConvertFileReader::cFileReaderImpl::GetDescriptors() const
{
  return mDescriptors;
}

// Makes one container per descriptor in the same order, so the active image's index serves both
// lists.
void kxVoximaConvertFileReader::cFileReaderImpl::BuildContainers()
{
  mContainers.clear();
  for (const kxImageDescriptor& d : mDescriptors)
  {
    kxSectionContainer container;
    container.GetOrCreateSection("Image").SetParameter("Name", d.mDataSetName);
    kxParameterSection& info = container.GetOrCreateSection(kSection);
    // Sizes and codes are both written in the descriptor's order, since readers match them by
    // position.
    info.SetParameter("DataSizeV", kxJoinUInt64Vector(d.mDataSizeV));
    info.SetParameter("DimensionSequence", kxJoinIntVector(d.mDimensionSequence));
    // Every digit the answer gave: an extent of a few thousandths of a
    // micrometre cut to three decimals would change its voxel size by percents.
    info.SetParameter("ExtendMinX", kxToShortestString(d.mExtentMin.x));
    info.SetParameter("ExtendMinY", kxToShortestString(d.mExtentMin.y));
    info.SetParameter("ExtendMinZ", kxToShortestString(d.mExtentMin.z));
    info.SetParameter("ExtendMaxX", kxToShortestString(d.mExtentMax.x));
    info.SetParameter("ExtendMaxY", kxToShortestString(d.mExtentMax.y));
    info.SetParameter("ExtendMaxZ", kxToShortestString(d.mExtentMax.z));
    info.SetParameter("ForcedVoxelSize", kxVector3ToString(d.mForcedVoxelSize.x, d.mForcedVoxelSize.y,
                                                           d.mForcedVoxelSize.z));
    // The same total goes into every container, so any valid active image can answer
    // GetNumberOfImages.
    info.SetParameter("NumberOfImages", std::to_string(mDescriptors.size()));
    info.SetParameter("SeriesConfigurable", d.mIsSeriesConfigurable ? "true" : "false");
    info.SetParameter("SceneConfigurable", d.mIsSceneConfigurable ? "true" : "false");
    info.SetParameter("ActiveDataSetIndex", std::to_string(d.mImageIndex));
    mContainers.push_back(std::move(container));
  }
  mBuilt = true;
}

// Builds the containers on first use. The pointer leads into mContainers and is invalid after the
// next SetFileSeriesLayouts; it is null when the active index lies beyond the last image.
const kxSectionContainer* kxVoximaConvertFileReader::cFileReaderImpl::GetActiveContainer()
{
  if (!mBuilt)
    BuildContainers();
  return mActiveImage < mContainers.size() ? &mContainers[mActiveImage] : nullptr;
}

kxSectionContainer kxVoximaConvertFileReader::cFileReaderImpl::GetParameters()
{
  const kxSectionContainer* container = GetActiveContainer();
  return container ? *container : kxSectionContainer();
}

namespace
{
// The active image's value of `key`, or null.
const kxString* FindValue(const kxSectionContainer* container, const kxString& key)
{
  if (!container || !container->HasParameter(kSection, key))
    return nullptr;
  return &container->GetParameter(kSection, key);
}
} // namespace

uint64_t kxVoximaConvertFileReader::cFileReaderImpl::GetNumberOfImages()
{
  const kxString* value = FindValue(GetActiveContainer(), "NumberOfImages");
  // Falls back to 1 when the active index has no container, even if other images exist.
  return value ? kxStringToUInt64(*value) : 1;
}

void kxVoximaConvertFileReader::cFileReaderImpl::SetActiveImage(uint64_t index)
{
  // The index is not checked here; one out of range makes the getters fall back to their defaults.
  mActiveImage = index;
}

uint64_t kxVoximaConvertFileReader::cFileReaderImpl::GetActiveImage()
{
  return mActiveImage;
}

bool kxVoximaConvertFileReader::cFileReaderImpl::IsSeriesConfigurable()
{
  const kxString* value = FindValue(GetActiveContainer(), "SeriesConfigurable");
  return value && kxStringToBool(*value);
}

bool kxVoximaConvertFileReader::cFileReaderImpl::IsSceneConfigurable()
{
  const kxString* value = FindValue(GetActiveContainer(), "SceneConfigurable");
  return value && kxStringToBool(*value);
}

// Rebuilds the image list as one copy of the first descriptor per layout, changing only the path
// and the layout. Three layouts therefore give three images, whatever the number before. An empty
// list would remove every image, which is why AdjustFileSeries turns it away beforehand.
void kxVoximaConvertFileReader::cFileReaderImpl::SetFileSeriesLayouts(
  const std::vector<kxFileSeriesLayout>& layouts)
{
  mLayouts = layouts;
  if (!mDescriptors.empty())
  {
    // Has to be a copy, because assign replaces the very element it would otherwise refer to.
    const kxImageDescriptor first = mDescriptors.front();
    mDescriptors.assign(layouts.size(), first);
    for (size_t i = 0; i < layouts.size(); ++i)
    {
      mDescriptors[i].mImagePath = layouts[i].empty() ? kxString() : layouts[i].begin()->first;
      mDescriptors[i].mFileSeriesLayout = layouts[i];
    }
  }
  // Drops the texts made from the old descriptors; with the flag reset, the next query builds new
  // ones.
  mContainers.clear();
  mBuilt = false;
}

std::vector<kxFileSeriesLayout> kxVoximaConvertFileReader::cFileReaderImpl::GetFileSeriesLayouts()
{
  // Returns what SetFileSeriesLayouts stored, not the layouts inside the descriptors.
  return mLayouts;
}

// Only a configurable series claims files: otherwise the answer is false even for a file that the
// descriptor lists. Names must match exactly.
bool kxVoximaConvertFileReader::cFileReaderImpl::IsFileOfImage(const kxString& fileName)
{
  if (mActiveImage >= mDescriptors.size())
    return false;
  const kxImageDescriptor& active = mDescriptors[mActiveImage];
  if (!active.mIsSeriesConfigurable)
    return false;
  for (const kxString& file : active.mDependentFiles)
    if (file == fileName)
      return true;
  return false;
}

std::vector<int32_t> kxVoximaConvertFileReader::cFileReaderImpl::GetDimensionSequence()
{
  const kxString* value = FindValue(GetActiveContainer(), "DimensionSequence");
  // Without an active container the codes stand in plain order, and GetDataSizeV matches this with
  // five sizes of 1.
  return value ? kxParseIntList(*value) : std::vector<int32_t>{0, 1, 2, 3, 4};
}

std::vector<uint64_t> kxVoximaConvertFileReader::cFileReaderImpl::GetDataSizeV()
{
  const kxString* value = FindValue(GetActiveContainer(), "DataSizeV");
  return value ? kxParseUInt64List(*value) : std::vector<uint64_t>{1, 1, 1, 1, 1};
}

void kxVoximaConvertFileReader::cFileReaderImpl::GetExtents(kxVector3& minimum, kxVector3& maximum)
{
  const kxSectionContainer* container = GetActiveContainer();
  // Without a section both arguments keep what the caller put in; a section that lacks single keys
  // gives 0 for those.
  if (!container || !container->HasSection(kSection))
    return;
  auto read = [container](const char* key) {
    const kxString* value = FindValue(container, key);
    return value ? std::stod(*value) : 0.0;
  };
  minimum = {read("ExtendMinX"), read("ExtendMinY"), read("ExtendMinZ")};
  maximum = {read("ExtendMaxX"), read("ExtendMaxY"), read("ExtendMaxZ")};
}

// This and the following overrides belong to block-wise reading, which the descriptors cannot
// serve, so each raises kxNotSupportedException.
kxString kxVoximaConvertFileReader::cFileReaderImpl::GetReaderExtension()
{
  Refuse("GetReaderExtension");
}

kxDataType kxVoximaConvertFileReader::cFileReaderImpl::GetDataType()
{
  Refuse("GetDataType");
}

uint32_t kxVoximaConvertFileReader::cFileReaderImpl::GetDimension(int32_t)
{
  Refuse("GetDimension");
}

std::vector<uint64_t> kxVoximaConvertFileReader::cFileReaderImpl::GetDataBlockSizeV()
{
  Refuse("GetDataBlockSizeV");
}

void kxVoximaConvertFileReader::cFileReaderImpl::ReadDataBlock(void*, uint64_t)
{
  Refuse("ReadDataBlock");
}

void kxVoximaConvertFileReader::cFileReaderImpl::GoToDataBlock(uint64_t)
{
  Refuse("GoToDataBlock");
}

bool kxVoximaConvertFileReader::cFileReaderImpl::GoToNextDataBlock()
{
  Refuse("GoToNextDataBlock");
}

kxVoximaConvertFileReader::kxVoximaConvertFileReader(const kxString& path,
                                                     const std::vector<kxImageDescriptor>& descriptors)
{
  // With no descriptor there is no image to describe, so construction fails and no reader without
  // images comes about this way.
  if (descriptors.empty())
    throw kxFileFormatException("Unknown File Format.");
  mImpl = std::make_shared<cFileReaderImpl>(path, descriptors);
}

kxVoximaConvertFileReader::~kxVoximaConvertFileReader() = default;

kxString kxVoximaConvertFileReader::GetFileConverter()
{
  const auto& descriptors = mImpl->GetDescriptors();
  // The first descriptor speaks for the whole file, here and for the format below.
  return descriptors.empty() ? kxString() : descriptors.front().mFileConverter;
}

kxString kxVoximaConvertFileReader::GetFileFormat()
{
  const auto& descriptors = mImpl->GetDescriptors();
  return descriptors.empty() ? kxString() : descriptors.front().mFileFormat;
}

std::vector<kxString> kxVoximaConvertFileReader::GetFileNames()
{
  // Images may share files; the set lists each name once and in sorted order.
  std::set<kxString> names;
  for (const kxImageDescriptor& d : mImpl->GetDescriptors())
    names.insert(d.mDependentFiles.begin(), d.mDependentFiles.end());
  return {names.begin(), names.end()};
}

std::vector<kxString> kxVoximaConvertFileReader::GetFileSeriesLayoutsXml()
{
  std::vector<kxString> texts;
  for (const kxFileSeriesLayout& layout : GetFileSeriesLayouts())
    texts.push_back(kxFileReaderImpl::WriteFileSeriesLayout(layout));
  return texts;
}

// One plain image can be opened directly; several images, or a series or scene that can be
// arranged, need a choice by the user.
bool kxVoximaConvertFileReader::NeedsConfiguration()
{
  return mImpl->GetNumberOfImages() >= 2 || mImpl->IsSeriesConfigurable() || mImpl->IsSceneConfigurable();
}

namespace
{
// (maximum - minimum) / size per axis, the sizes put into code order; an
// axis of size 0 gives 0.
kxVector3 ComputeVoxelSize(kxFileReaderImpl& reader)
{
  kxVector3 minimum;
  kxVector3 maximum;
  reader.GetExtents(minimum, maximum);
  const std::vector<uint64_t> sizes = reader.GetDataSizeV();
  const std::vector<int32_t> sequence = reader.GetDimensionSequence();
  // Sizes 512, 256, 2, 20 with the codes 0, 1, 3, 2 give 512, 256 and 20: code 3 is not a spatial
  // axis and its size of 2 is left out.
  uint64_t byCode[3] = {0, 0, 0};
  for (size_t i = 0; i < sizes.size() && i < sequence.size(); ++i)
    if (sequence[i] >= 0 && sequence[i] < 3)
      byCode[sequence[i]] = sizes[i];
  auto divide = [](double extent, uint64_t size) {
    return size == 0 ? 0.0 : extent / static_cast<double>(size);
  };
  return {divide(maximum.x - minimum.x, byCode[0]), divide(maximum.y - minimum.y, byCode[1]),
          divide(maximum.z - minimum.z, byCode[2])};
}
} // namespace

// Lets the user rearrange the file series in a dialog and takes over the result. Returns true only
// when a new arrangement is in effect; a series that is not configurable, a cancelled dialog and
// an empty result all give false and leave layouts and forced size as they were.
bool kxVoximaConvertFileReader::AdjustFileSeries()
{
  const std::shared_ptr<cFileReaderImpl> impl = mImpl;
  const uint64_t level = impl->GetLevel();
  // The level is set to 0 further down, and this puts the old one back on every way out. The
  // captured shared pointer keeps the inner reader alive until then.
  const kxDeferCall restoreLevel([impl, level] { impl->SetLevel(level); });
  if (!impl->IsSeriesConfigurable())
    return false;

  // A local object handed to the shared dialog model by address, so it is valid only until this
  // method returns.
  kxFileReaderSeriesFileCheck check(impl.get());
  kxFileReaderSeriesAdjustable2Dialog* model = kxFileReaderSeriesAdjustable2Dialog::GetInstance();
  model->SetInputFile(impl->GetFileImageId().GetFileName(), &check);
  // Reopened, the model shows what is in effect, so that OK without a
  // change keeps it.
  if (mSeriesArrangement)
    model->SetArrangement(*mSeriesArrangement);

  kxVector3 computed;
  if (model->IsVoxelSizeEnabled())
  {
    impl->SetLevel(0);
    computed = ComputeVoxelSize(*impl);
    // A size forced earlier is shown again in place of the computed one, axis by axis.
    const kxVector3 shown = kxVoxelSizeOverride(mForcedVoxelSize, computed);
    model->SetVoxelSize({shown.x, shown.y, shown.z});
  }
  if (!model->Execute())
    return false;

  // Without a layout the reader would lose its images: keep it as it is.
  const std::vector<kxFileSeriesLayout>& layouts = model->GetFileSeriesLayouts();
  if (layouts.empty())
    return false;
  impl->SetFileSeriesLayouts(layouts);
  mSeriesArrangement = model->GetArrangement();
  if (model->IsVoxelSizeEnabled())
  {
    const std::vector<double> chosen = model->GetVoxelSizeVector();
    // Only a real change counts as forced. With a computed 0.1, a chosen 0.25 is stored as 0.25,
    // while 0.1 is stored as 0. Entering the computed value again therefore lifts an earlier
    // forced size.
    mForcedVoxelSize = kxVoxelSizeDeviation({chosen[0], chosen[1], chosen[2]}, computed);
  }
  return true;
}

kxVector3 kxVoximaConvertFileReader::GetVoxelSize()
{
  // Takes the computed half of the pair; the forced size in the parameters is ignored here.
  return kxVoxelSize::FromParameters(GetParameters()).second;
}

// Decides per axis: forced 0, 0, 0.5 over computed 0.1, 0.1, 0.3 gives 0.1, 0.1, 0.5. Unlike
// kxVoxelSizeOverride, a forced value that is not finite gives way to the computed one.
kxVector3 kxVoximaConvertFileReader::GetEffectiveVoxelSize()
{
  const kxVector3 computed = GetVoxelSize();
  const kxVector3& forced = mForcedVoxelSize;
  return {IsForced(forced.x) ? forced.x : computed.x, IsForced(forced.y) ? forced.y : computed.y,
          IsForced(forced.z) ? forced.z : computed.z};
}

// Fills only the three spatial entries, by dimension code; the last two stay 1. If the sizes or
// the sequence are missing, all five are 1. If both are there but lack a spatial code, that axis
// is 0.
std::array<float, 5> kxVoximaConvertFileReader::GetImageSize()
{
  std::array<float, 5> size{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const kxSectionContainer parameters = GetParameters();
  if (!parameters.HasParameter(kSection, "DataSizeV") ||
      !parameters.HasParameter(kSection, "DimensionSequence"))
    return size;
  const kxStringList sizes = kxSplit(parameters.GetParameter(kSection, "DataSizeV"), " ");
  const std::vector<int32_t> codes =
    kxParseIntList(parameters.GetParameter(kSection, "DimensionSequence"));
  size[0] = size[1] = size[2] = 0.0f;
  for (size_t i = 0; i < sizes.size() && i < codes.size(); ++i)
    if (codes[i] >= 0 && codes[i] <= 2)
      size[codes[i]] = kxStringToFloat(sizes[i]);
  return size;
}

const kxVector3& kxVoximaConvertFileReader::GetForcedVoxelSize()
{
  return mForcedVoxelSize;
}

void kxVoximaConvertFileReader::SetForcedVoxelSize(double x, double y, double z)
{
  // Stored unchecked; GetEffectiveVoxelSize sorts out zeros and values that are not finite. The
  // parameter containers do not change.
  mForcedVoxelSize = {x, y, z};
}

uint64_t kxVoximaConvertFileReader::GetNumberOfImages()
{
  return mImpl->GetNumberOfImages();
}

void kxVoximaConvertFileReader::SetActiveImage(uint64_t index)
{
  mImpl->SetActiveImage(index);
}

bool kxVoximaConvertFileReader::IsSeriesConfigurable()
{
  return mImpl->IsSeriesConfigurable();
}

std::vector<kxFileSeriesLayout> kxVoximaConvertFileReader::GetFileSeriesLayouts()
{
  return mImpl->GetFileSeriesLayouts();
}

kxSectionContainer kxVoximaConvertFileReader::GetParameters()
{
  return mImpl->GetParameters();
}

kxVoximaConvertFileReader::cFileReaderImpl& kxVoximaConvertFileReader::GetImpl()
{
  return *mImpl;
}
