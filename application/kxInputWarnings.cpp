#include "kxInputWarnings.h"

#include <algorithm>
#include <set>

#include "kxConverterProtocol.h"
#include "kxFileReaderImpl.h"

namespace
{
// Positions of the layout's block grid (each axis up to its largest index)
// that no file names; as the converter counts them.
uint64_t kxCountEmptyPositions(const kxFileSeriesLayout& layout)
{
  std::set<std::vector<uint64_t>> filled;
  std::vector<uint64_t> extent;
  for (const auto& entry : layout)
  {
    const std::vector<uint64_t>& indices = entry.second;
    filled.insert(indices);
    extent.resize(std::max(extent.size(), indices.size()), 0);
    for (size_t axis = 0; axis < indices.size(); ++axis)
      extent[axis] = std::max(extent[axis], indices[axis]);
  }
  return kxConverterProtocol::CountEmptyPositions(extent, filled.size());
}

// The first warning of `image` that says it will not be converted; null when
// it will.
const kxString* kxFindLoss(const kxImageDescriptor& image)
{
  for (const kxString& warning : image.mWarnings)
    if (kxConverterProtocol::IsLostImageText(warning))
      return &warning;
  return nullptr;
}
} // namespace

std::vector<size_t> kxGetIncompleteImages(const kxJobInfo& job)
{
  std::vector<size_t> images;
  for (size_t image = 0; image < job.mImageDescriptors.size(); ++image)
    if (kxFindLoss(job.mImageDescriptors[image]))
      images.push_back(image);
  return images;
}

bool kxHasImagesToCheck(const kxJobInfo& job)
{
  for (const kxImageDescriptor& descriptor : job.mImageDescriptors)
    for (const kxString& warning : descriptor.mWarnings)
      if (kxConverterProtocol::IsTilesFarApartText(warning) ||
          kxConverterProtocol::IsTilesLostText(warning) ||
          kxConverterProtocol::IsRecordsDisagreeText(warning) ||
          kxConverterProtocol::IsEndsEarlyText(warning) || kxConverterProtocol::IsPlainStackText(warning))
        return true;
  return false;
}

kxString kxGetNothingWrittenReason(const std::vector<kxImageDescriptor>& images)
{
  kxStringList losses;
  for (const kxImageDescriptor& image : images)
  {
    const kxString* loss = kxFindLoss(image);
    if (!loss)
      return "";
    if (std::find(losses.begin(), losses.end(), *loss) == losses.end())
      losses.push_back(*loss);
  }
  if (losses.empty())
    return "";
  kxString reason =
    images.size() > 1 ? "None of its " + std::to_string(images.size()) + " images can be converted." : "";
  for (const kxString& loss : losses)
    reason += (reason.empty() ? "" : "\n") + kxToSentence(loss);
  return reason;
}

kxStringList kxGetInputWarnings(const kxJobInfo& job)
{
  kxStringList warnings;
  const auto add = [&warnings](const kxString& text) {
    if (!text.empty() && std::find(warnings.begin(), warnings.end(), text) == warnings.end())
      warnings.push_back(text);
  };
  for (const kxImageDescriptor& descriptor : job.mImageDescriptors)
    for (const kxString& warning : descriptor.mWarnings)
      add(warning);
  const size_t images = std::max(job.mFileSeriesLayouts.size(), job.mImageDescriptors.size());
  for (size_t image = 0; image < images; ++image)
  {
    const kxFileSeriesLayout layout =
      !job.mFileSeriesLayouts.empty()
        ? image < job.mFileSeriesLayouts.size()
            ? kxFileReaderImpl::ParseFileSeriesLayout(job.mFileSeriesLayouts[image])
            : kxFileSeriesLayout()
        : job.mImageDescriptors[image].mFileSeriesLayout;
    const uint64_t empty = kxCountEmptyPositions(layout);
    if (empty > 0)
      add(kxConverterProtocol::FormatEmptyPositionsText(empty));
  }
  return warnings;
}
