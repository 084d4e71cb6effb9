#include "kxCziFormat.h"

#include <algorithm>
#include <stdexcept>

#include "kxConverterProtocol.h"
#include "kxCziDocument.h"
#include "kxCziFile.h"
#include "kxCziImage.h"
#include "kxCziImageSource.h"

namespace
{
// The warning of an image some of whose subblocks are not whole in the file
// or cannot be found, "" when all can: the conversion fails at the first.
std::string GetLoss(const kxCziImage& image)
{
  const uint64_t cut = image.mCutSubblocks;
  const uint64_t unreadable = image.mProblems.size() - cut;
  if (image.mProblems.empty())
    return "";
  const std::string& name = image.mDescription.mName;
  const std::string of = " of " + std::to_string(image.mEntries.size()) + " subblocks" +
                         (name.empty() ? "" : " of \"" + name + "\"");
  if (unreadable == 0)
    return kxConverterProtocol::FormatIncompleteImageText(
      "the file is cut short: " + std::to_string(cut) + of + " are not in it");
  return kxConverterProtocol::FormatIncompleteImageText(
    std::to_string(image.mProblems.size()) + of + " cannot be read (" +
    (image.mProblems.size() == 1 ? "" : "the first: ") + image.mProblems.front().second + ")");
}
} // namespace

bool kxCziFormat::Sniff(const std::string&, const std::string& head)
{
  return head.size() >= 16 && head.compare(0, 16, std::string("ZISRAWFILE\0\0\0\0\0\0", 16)) == 0;
}

std::vector<kxImageDescription> kxCziFormat::Describe(const std::string& input)
{
  kxCziFile file(input);
  const kxCziDocument document(file);
  // With their subblocks, to find those a cut file lost.
  const std::vector<kxCziImage> images = kxCziImage::Arrange(document, file, true);
  if (images.empty())
    throw std::runtime_error(input + " holds no image");
  if (std::all_of(images.begin(), images.end(),
                  [](const kxCziImage& image) { return !image.mRefusal.empty(); }))
    throw std::runtime_error(input + ": " + images.front().mRefusal);
  // A refused image keeps its place, marked as lost like a cut one: the
  // images after it keep their indices, and so their output names.
  std::vector<kxImageDescription> descriptions;
  for (const kxCziImage& image : images)
  {
    descriptions.push_back(image.mDescription);
    const std::string loss = image.mRefusal.empty()
                               ? GetLoss(image)
                               : kxConverterProtocol::FormatUnreadableImageText(image.mRefusal);
    if (!loss.empty())
      descriptions.back().mWarnings.push_back(loss);
  }
  return descriptions;
}

std::unique_ptr<kxImageSource> kxCziFormat::Open(const std::string& input, int64_t imageIndex,
                                                 const kxWarningCallback& warn)
{
  auto file = std::make_unique<kxCziFile>(input);
  const kxCziDocument document(*file);
  std::vector<kxCziImage> images = kxCziImage::Arrange(document, *file, true);
  if (imageIndex < 0 || static_cast<uint64_t>(imageIndex) >= images.size())
    throw std::runtime_error(input + " has no image " + std::to_string(imageIndex));
  kxCziImage& image = images[static_cast<size_t>(imageIndex)];
  if (!image.mRefusal.empty())
    throw std::runtime_error(input + ": " + image.mRefusal);
  if (warn)
    for (const std::string& warning : image.mDescription.mWarnings)
      warn(warning);
  return std::make_unique<kxCziImageSource>(std::move(file), std::move(image));
}
