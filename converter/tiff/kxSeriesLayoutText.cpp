/*
 * Turns the layout XML into a map from file name to block position. Start and End track the depth,
 * so that ImageIndex elements count only directly under the root. Any violation clears mValid for
 * good, and Parse then leaves the caller's layout untouched.
 */
#include "kxSeriesLayoutText.h"

#include <vector>

#include "kxMetadataNumbers.h"
#include "kxXmlReader.h"

namespace
{
struct cParser : kxXmlReader::cHandler
{
  kxSeriesLayoutText mLayout;
  bool mValid = true;
  int mDepth = 0;

  void Start(const char* name, const char** attributes) override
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
    // Names and values alternate, so six attributes give a count of 12, with the values at 1, 3,
    // 5, 7, 9 and 11.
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
    // A repeated file name replaces its earlier position.
    mLayout.mEntries[attributes[1]] = index;
  }

  void End(const char*) override { --mDepth; }
};
} // namespace

bool kxSeriesLayoutText::Parse(const std::string& text, kxSeriesLayoutText& layout)
{
  cParser parser;
  try
  {
    kxXmlReader::Parse("the layout file", text.data(), text.size(), parser);
  }
  catch (const kxXmlReader::cRefused&)
  {
    // Passed on ahead of the broader handler, which would reduce the reason to false.
    throw;
  }
  catch (const std::runtime_error&)
  {
    return false;
  }
  if (!parser.mValid || parser.mLayout.mEntries.empty())
    return false;
  layout = std::move(parser.mLayout);
  return true;
}
