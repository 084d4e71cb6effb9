/*
 * Lists and opens the images of a LIF file. Both Describe and Open read the container with
 * kxLifFile, parse its metadata into elements and number the images through ListImages, so an
 * index reported by one means the same image to the other. GetLoss then compares the bytes an
 * image needs with those its memory block holds; a shortfall becomes a warning and does not stop
 * the image from being listed or opened.
 */
#include "kxLifFormat.h"

#include <optional>
#include <stdexcept>

#include "kxConverterProtocol.h"
#include "kxLifFile.h"
#include "kxLifImage.h"
#include "kxLifImageSource.h"
#include "kxLifMetadata.h"

namespace
{
// One image element with pixels, numbered in the file's order; an image it
// cannot read keeps its number and says why.
struct cEntry
{
  int64_t mIndex = 0;
  // Points into the vector given to ListImages, which must outlive the entries and stay unchanged.
  const kxLifMetadata::cElement* mElement = nullptr;
  // How texts name the image: by its name, else by its number from 1.
  std::string mLabel;
  // Empty when the image cannot be read; mReason then says why. GetLoss uses it unchecked, so
  // callers test it first.
  std::optional<kxLifImage> mImage;
  std::string mReason;
};

std::vector<cEntry> ListImages(const std::vector<kxLifMetadata::cElement>& elements)
{
  std::vector<cEntry> entries;
  for (const kxLifMetadata::cElement& element : elements)
  {
    // Skipped elements take no number: a folder, image A, an image without memory and image B give
    // A index 0 and B index 1.
    if (!element.mIsImage || element.mMemorySize == 0)
      continue;
    cEntry entry;
    entry.mIndex = static_cast<int64_t>(entries.size());
    entry.mElement = &element;
    entry.mLabel = element.mName.empty() ? "image " + std::to_string(entries.size() + 1)
                                         : "image \"" + element.mName + "\"";
    try
    {
      entry.mImage.emplace(element, entry.mLabel);
    }
    catch (const std::runtime_error& error)
    {
      entry.mReason = entry.mLabel + " cannot be read: " + error.what();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// What the file has lost of an image's pixels, "" when nothing.
std::string GetLoss(const kxLifFile& file, const cEntry& entry)
{
  const kxLifFile::cBlock* block = file.FindBlock(entry.mElement->mMemoryId);
  if (!block)
    return kxConverterProtocol::FormatIncompleteImageText(
      "the pixels of " + entry.mLabel + " are not in the file" +
      (file.GetDamage().empty() ? "" : " (" + file.GetDamage() + ")"));
  if (block->mPresent < entry.mImage->GetStoredBytes())
    return kxConverterProtocol::FormatIncompleteImageText(
      "the file is cut short: " + std::to_string(block->mPresent) + " of " +
      std::to_string(entry.mImage->GetStoredBytes()) + " bytes of the pixels of " + entry.mLabel +
      " are present");
  return "";
}
} // namespace

bool kxLifFormat::Sniff(const std::string&, const std::string& head)
{
  return kxLifFile::HasLifMagic(head);
}

std::vector<kxImageDescription> kxLifFormat::Describe(const std::string& input)
{
  kxLifFile file(input);
  const std::vector<kxLifMetadata::cElement> elements = kxLifMetadata::Parse(file.GetMetadata());
  std::vector<kxImageDescription> images;
  std::string reason;
  for (const cEntry& entry : ListImages(elements))
  {
    if (!entry.mImage)
    {
      // Only the first reason is kept, and it is thrown only when no image at all can be read;
      // otherwise the unreadable ones are left out and show as gaps in the indices.
      if (reason.empty())
        reason = entry.mReason;
      continue;
    }
    kxImageDescription image;
    image.mGeometry = entry.mImage->GetGeometry();
    image.mGeometry.mFiles = {input};
    image.mImageIndex = entry.mIndex;
    image.mName = entry.mElement->mName;
    image.mTypeName = entry.mImage->GetTypeName();
    image.mWarnings = entry.mImage->GetWarnings();
    const std::string loss = GetLoss(file, entry);
    if (!loss.empty())
      image.mWarnings.push_back(loss);
    images.push_back(std::move(image));
  }
  if (images.empty())
    throw std::runtime_error(reason.empty() ? "no image in the file" : reason);
  return images;
}

std::unique_ptr<kxImageSource> kxLifFormat::Open(const std::string& input, int64_t imageIndex,
                                                 const kxWarningCallback& warn)
{
  auto file = std::make_unique<kxLifFile>(input);
  const std::vector<kxLifMetadata::cElement> elements = kxLifMetadata::Parse(file->GetMetadata());
  for (cEntry& entry : ListImages(elements))
  {
    if (entry.mIndex != imageIndex)
      continue;
    // An unreadable image is an error only when it is the one asked for.
    if (!entry.mImage)
      throw std::runtime_error(entry.mReason);
    const std::string loss = GetLoss(*file, entry);
    if (warn)
    {
      for (const std::string& warning : entry.mImage->GetWarnings())
        warn(warning);
      if (!loss.empty())
        warn(loss);
    }
    // Points into the block list inside *file. Moving the unique_ptr below hands over ownership
    // but leaves the kxLifFile where it is, so the pointer stays valid for as long as the new
    // source keeps the file.
    const kxLifFile::cBlock* block = file->FindBlock(entry.mElement->mMemoryId);
    return std::make_unique<kxLifImageSource>(input, std::move(file), std::move(*entry.mImage), block,
                                              loss);
  }
  throw std::runtime_error(input + " has no image " + std::to_string(imageIndex));
}
