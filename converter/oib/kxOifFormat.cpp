/*
 * Recognises a main file by its UTF-16LE opening and builds the image from the folder beside it.
 * DescribeModel parses the main file, collects the folder's regular files that have plane names,
 * sorts them and lets kxOifDocument::MakeModel choose among them. A runtime error from these steps
 * is rethrown with the input path in front.
 */
#include "kxOifFormat.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "kxOifDocument.h"
#include "kxOifIni.h"
#include "kxRegularFile.h"
#include "kxTiffInspector.h"

namespace
{
constexpr uint64_t kMaxMainBytes = 16u << 20;
// A plane folder with more entries than this is not read.
constexpr uint64_t kMaxFolderEntries = 1u << 22;
} // namespace

bool kxOifFormat::Sniff(const std::string&, const std::string& head)
{
  static const std::string kStart = "[Acquisition Parameters Common]";
  // The section name has 31 characters, so with the byte order mark the head must hold at least 2
  // + 2 * 31 = 64 bytes.
  if (head.size() < 2 + 2 * kStart.size() || head.compare(0, 2, "\xFF\xFE") != 0)
    return false;
  // In UTF-16LE an ASCII character is its own byte followed by a zero byte.
  for (size_t i = 0; i < kStart.size(); ++i)
    if (head[2 + 2 * i] != kStart[i] || head[3 + 2 * i] != 0)
      return false;
  return true;
}

kxTiffImageModel kxOifFormat::DescribeModel(const std::string& input)
{
  try
  {
    std::string main;
    if (!kxRegularFile::ReadAll(input, kMaxMainBytes, main))
      throw std::runtime_error("OIF main file is not a readable file of at most 16 MiB");
    kxOifDocument document = kxOifDocument::Parse(kxOifIni::Parse(main));
    const std::string folder = input + ".files";
    DIR* listing = opendir(folder.c_str());
    if (!listing)
      throw std::runtime_error("OIF plane folder " + folder + " cannot be read");
    std::vector<kxOifDocument::cPlaneFile> planes;
    uint64_t entries = 0;
    while (const dirent* entry = readdir(listing))
    {
      if (++entries > kMaxFolderEntries)
        break;
      uint64_t c = 0, z = 0, t = 0;
      const std::string name = entry->d_name;
      struct stat info;
      const std::string path = folder + "/" + name;
      // The name is tested first, which spares other entries the stat call. stat follows symbolic
      // links, so a link to a regular file counts.
      if (kxOifDocument::LocatePlane(name, c, z, t) && stat(path.c_str(), &info) == 0 &&
          S_ISREG(info.st_mode))
        planes.push_back({name, path, {}});
    }
    closedir(listing);
    // The folder's order is arbitrary; where two names give one plane, the
    // first by name counts.
    std::sort(planes.begin(), planes.end(),
              [](const kxOifDocument::cPlaneFile& a, const kxOifDocument::cPlaneFile& b) {
                return a.mName < b.mName;
              });
    kxTiffImageModel image = document.MakeModel(planes, "Olympus OIF");
    image.mName = kxTiffInspector::GetStem(input);
    // A copy is sorted because the runs refer to mPlaneFiles by index, and reordering that list
    // would attach planes to the wrong files.
    std::vector<std::string> files = image.mPlaneFiles;
    files.push_back(input);
    std::sort(files.begin(), files.end());
    image.mGeometry.mFiles = files;
    return image;
  }
  catch (const std::runtime_error& error)
  {
    throw std::runtime_error(input + ": " + error.what());
  }
}
