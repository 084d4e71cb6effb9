// Arbitrary bytes as the OME-XML of a TIFF description. Beyond memory safety
// (address and undefined-behaviour sanitizers) it checks what the converter
// relies on: only a document with root OME has images, a document keeps no
// more images, channels or TiffData than its files have pages, and a
// well-formed document placed inside the UUID of a TiffData is content of
// that UUID, never images or planes of the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <expat.h>

#include "kxOmeXml.h"

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}

bool IsWellFormed(const std::string& text)
{
  XML_Parser parser = XML_ParserCreate(nullptr);
  const bool wellFormed =
    XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return wellFormed;
}

// The document's own file has 4 pages, "other.tif" 2, any other name none.
kxOmeXml::cFilePages CountPages(const std::string& fileName)
{
  kxOmeXml::cFilePages file;
  file.mPages = fileName.empty() ? 4 : fileName == "other.tif" ? 2 : 0;
  return file;
}

const std::string kPixels = "<Pixels SizeX=\"2\" SizeY=\"3\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\" "
                            "DimensionOrder=\"XYZCT\" Type=\"uint8\">";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const kxOmeXml document = kxOmeXml::Parse(input, CountPages);
  if (!document.mValid)
    Check(document.mImages.empty() && !document.mBinaryOnly);
  uint64_t records = 0;
  for (const kxOmeXml::cImage& image : document.mImages)
    records += std::max<uint64_t>({1, image.mChannels.size(), image.mTiffData.size()});
  Check(records <= 6);

  if (!IsWellFormed(input))
    return 0;
  const kxOmeXml nested =
    kxOmeXml::Parse("<OME><Image Name=\"outer\">" + kPixels + "<TiffData IFD=\"0\"><UUID>" + input +
                      "</UUID></TiffData></Pixels></Image></OME>",
                    CountPages);
  // A declaration or a document type inside an element is not XML.
  if (!nested.mValid)
    return 0;
  Check(nested.mImages.size() == 1 && !nested.mBinaryOnly);
  const kxOmeXml::cImage& image = nested.mImages[0];
  Check(image.mName == "outer" && image.mHasPixels && image.mSizeX == 2 && image.mSizeY == 3);
  Check(image.mChannels.empty() && image.mTiffData.size() == 1 && image.mTiffData[0].mIfd == 0);
  return 0;
}
