/*
 * Each call starts from its arguments and keeps nothing for the next: the head bytes settle
 * recognition, while describing and opening both parse the layout afresh, so Open checks its index
 * against the images it finds itself.
 */
#include "kxNd2Format.h"

#include <stdexcept>

#include "kxNd2File.h"
#include "kxNd2ImageSource.h"
#include "kxNd2Layout.h"

bool kxNd2Format::Sniff(const std::string&, const std::string& head)
{
  return kxNd2File::HasMagic(head);
}

std::vector<kxImageDescription> kxNd2Format::Describe(const std::string& input)
{
  kxNd2File file(input);
  return kxNd2Layout::Read(file).mImages;
}

std::unique_ptr<kxImageSource> kxNd2Format::Open(const std::string& input, int64_t imageIndex,
                                                 const kxWarningCallback& warn)
{
  auto file = std::make_unique<kxNd2File>(input);
  const kxNd2Layout layout = kxNd2Layout::Read(*file);
  if (imageIndex < 0 || static_cast<uint64_t>(imageIndex) >= layout.mImages.size())
    throw std::runtime_error(input + " has no image " + std::to_string(imageIndex));
  // Passes on the chosen image's warnings only; an empty callback drops them.
  if (warn)
    for (const std::string& warning : layout.mImages[static_cast<size_t>(imageIndex)].mWarnings)
      warn(warning);
  return std::make_unique<kxNd2ImageSource>(std::move(file), layout, static_cast<uint64_t>(imageIndex));
}
