// Arbitrary bytes as a TIFF for the converter's description: tag reading,
// format decision (plain, ImageJ, OME-XML) and the descriptor and metadata
// answers. Beyond memory safety (address and undefined-behaviour
// sanitizers) it checks what the program relies on: every answer line is
// one tag, the joined lines parse as XML, and described sizes are not zero.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <expat.h>

#include "kxDescribeAnswer.h"
#include "kxTiffFile.h"
#include "kxTiffInspector.h"
#include "kxTiffPage.h"

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}

// Descriptor answers are read with their lines joined, so each line must be
// one tag; metadata keeps its line breaks inside the parameter text.
void CheckDocument(const std::string& text, bool oneTagPerLine)
{
  std::istringstream lines(text);
  std::string line;
  std::string joined;
  while (std::getline(lines, line))
  {
    if (oneTagPerLine)
      Check(!line.empty() && line.front() == '<' && line.back() == '>' &&
            line.find('<', 1) == std::string::npos);
    joined += line + (oneTagPerLine ? "" : "\n");
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  Check(XML_Parse(parser, joined.data(), static_cast<int>(joined.size()), 1) == XML_STATUS_OK);
  XML_ParserFree(parser);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  kxTiffFile file(data, size);
  if (!file.IsOpen())
    return 0;
  const std::string input = "/data/fuzz input.tif";
  kxTiffInspector inspector;
  inspector.SetPages(input, kxReadTiffPages(file));
  const std::vector<kxTiffImageModel>& images = inspector.Describe(input);
  for (const kxTiffImageModel& image : images)
  {
    const kxImageGeometry& geometry = image.mGeometry;
    Check(geometry.mSizeX > 0 && geometry.mSizeY > 0 && geometry.mSizeZ > 0 && geometry.mSizeC > 0 &&
          geometry.mSizeT > 0);
    Check(geometry.mChannels.size() == geometry.mSizeC);
    uint64_t samples = 0;
    for (uint32_t count : image.mChannelSamples)
      samples += count;
    Check(samples == geometry.mSizeC);
    Check(!image.mName.empty());
  }
  CheckDocument(
    kxDescribeAnswer::BuildDocument(input, {images.begin(), images.end()}, nullptr, "/opt/VoximaConvert"),
    true);
  std::string metadata = kxDescribeAnswer::BuildMetadata({images.begin(), images.end()}, nullptr);
  if (!metadata.empty())
    CheckDocument("<MetaData>\n" + metadata + "</MetaData>\n", false);
  return 0;
}
