#include "kxSeriesLayoutText.h"

#include <vector>

#include <expat.h>

#include "kxMetadataNumbers.h"

namespace
{
struct cParser
{
  kxSeriesLayoutText mLayout;
  bool mValid = true;
  int mDepth = 0;

  void Start(const char* name, const char** attributes)
  {
    std::string element = name;
    ++mDepth;
    if (mDepth == 1)
    {
      mValid = mValid && element == "FileSeriesLayout";
      return;
    }
    if (mDepth != 2 || element != "ImageIndex")
    {
      mValid = false;
      return;
    }
    int count = 0;
    while (attributes[count])
      count += 2;
    if (count != 12 || attributes[1][0] == '\0')
    {
      mValid = false;
      return;
    }
    std::array<uint64_t, 5> index{};
    for (int i = 0; i < 5; ++i)
      if (!kxParseCount(attributes[3 + 2 * i], index[i]))
      {
        mValid = false;
        return;
      }
    mLayout.mEntries[attributes[1]] = index;
  }
};
} // namespace

bool kxSeriesLayoutText::Parse(const std::string& text, kxSeriesLayoutText& layout)
{
  cParser parser;
  XML_Parser expat = XML_ParserCreate("UTF-8");
  XML_SetUserData(expat, &parser);
  XML_SetElementHandler(
    expat,
    [](void* data, const char* name, const char** attributes) {
      static_cast<cParser*>(data)->Start(name, attributes);
    },
    [](void* data, const char*) { --static_cast<cParser*>(data)->mDepth; });
  bool parsed = text.size() < static_cast<size_t>(INT32_MAX) &&
                XML_Parse(expat, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(expat);
  if (!parsed || !parser.mValid || parser.mLayout.mEntries.empty())
    return false;
  layout = std::move(parser.mLayout);
  return true;
}
