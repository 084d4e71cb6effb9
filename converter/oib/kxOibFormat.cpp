/*
 * Describes a compound file as one image. OibInfo.txt is parsed as an INI file whose OibSaveInfo
 * section names the main file's stream and maps stream names to file names. The main stream gives
 * the axes, and each mapped name that locates a plane is paired with its stream's extents, so the
 * planes are read from the input path itself. A missing info or main stream ends the description,
 * while one unreadable plane only adds a warning.
 */
#include "kxOibFormat.h"

#include <stdexcept>

#include "kxOifDocument.h"
#include "kxOifIni.h"
#include "kxOle2File.h"
#include "kxTiffInspector.h"

namespace
{
constexpr uint64_t kMaxInfoBytes = 1u << 20;
constexpr uint64_t kMaxMainBytes = 16u << 20;
} // namespace

bool kxOibFormat::Sniff(const std::string& path, const std::string& head)
{
  if (!kxOle2File::HasSignature(head))
    return false;
  try
  {
    return kxOle2File(path).FindStream("OibInfo.txt") != nullptr;
  }
  catch (const std::runtime_error&)
  {
    return false;
  }
}

kxTiffImageModel kxOibFormat::DescribeModel(const std::string& input)
{
  try
  {
    kxOle2File file(input);
    const kxOle2File::cStream* infoStream = file.FindStream("OibInfo.txt");
    if (!infoStream)
      throw std::runtime_error("OIB has no OibInfo.txt");
    kxOifIni info = kxOifIni::Parse(file.Read(*infoStream, kMaxInfoBytes));
    const std::string mainName = info.Get("OibSaveInfo", "MainFileName");
    const kxOle2File::cStream* mainStream = mainName.empty() ? nullptr : file.FindStream(mainName);
    if (!mainStream)
      throw std::runtime_error("OIB main file stream \"" + mainName + "\" is missing");
    kxOifDocument document = kxOifDocument::Parse(kxOifIni::Parse(file.Read(*mainStream, kMaxMainBytes)));
    std::vector<kxOifDocument::cPlaneFile> planes;
    std::vector<std::string> lost;
    for (const auto& [streamName, mapped] : info.GetSection("OibSaveInfo"))
    {
      // The mapped name may carry a folder with either separator; without one, npos + 1 wraps to 0
      // and the whole name is kept.
      const std::string name = mapped.substr(mapped.find_last_of("/\\") + 1);
      uint64_t c = 0, z = 0, t = 0;
      const kxOle2File::cStream* stream = file.FindStream(streamName);
      if (!kxOifDocument::LocatePlane(name, c, z, t) || !stream)
        continue;
      // This inner handler confines a failure to one plane; the outer one would give up the whole
      // image.
      try
      {
        if (stream->mSize == 0)
          throw std::runtime_error("stream is empty");
        planes.push_back({name, input, file.GetExtents(*stream)});
      }
      catch (const std::runtime_error& error)
      {
        lost.push_back("a plane is left out, as its file " + name + " cannot be read: " + error.what());
      }
    }
    kxTiffImageModel image = document.MakeModel(planes, "Olympus OIB");
    image.mName = kxTiffInspector::GetStem(input);
    image.mGeometry.mFiles = {input};
    // The reasons for single planes go before the warnings MakeModel has already added.
    image.mWarnings.insert(image.mWarnings.begin(), lost.begin(), lost.end());
    return image;
  }
  catch (const std::runtime_error& error)
  {
    throw std::runtime_error(input + ": " + error.what());
  }
}
