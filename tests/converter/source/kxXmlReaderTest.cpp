// The readers' one XML entry: a well-formed document reaches the handler in
// order; a document type, an entity, too deep a nesting or too large a text
// is refused with the document's name and line, never expanded or followed.

#include "kxXmlReader.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "kxTestRowName.h"

namespace
{
// Records the events as "<name a=v>", "text" and "</name>"; throws at an
// element named "stop".
struct cRecorder : kxXmlReader::cHandler
{
  std::string mEvents;

  void Start(const char* name, const char** attributes) override
  {
    if (std::string(name) == "stop")
      throw std::runtime_error("stopped by the handler");
    mEvents += std::string("<") + name;
    for (size_t i = 0; attributes[i]; i += 2)
      mEvents += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
    mEvents += ">";
  }

  void End(const char* name) override { mEvents += std::string("</") + name + ">"; }

  void Text(const char* text, size_t length) override { mEvents.append(text, length); }
};

std::string Nested(uint32_t depth)
{
  std::string text;
  for (uint32_t i = 0; i < depth; ++i)
    text += "<e>";
  for (uint32_t i = 0; i < depth; ++i)
    text += "</e>";
  return text;
}

const std::string kLaughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
                            " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                            " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                            "]>\n<lolz>&lol3;</lolz>";

struct cXmlCase
{
  const char* mName;
  std::string mText;
  // The error, "" when the document is read; whether it is a refusal.
  std::string mError;
  bool mRefused;
};

using kxXmlReaderTest = testing::TestWithParam<cXmlCase>;
} // namespace

TEST_P(kxXmlReaderTest, ReadsOrRefusesWithTheReason)
{
  const cXmlCase& row = GetParam();
  cRecorder recorder;
  try
  {
    kxXmlReader::Parse("the test document", row.mText.data(), row.mText.size(), recorder);
    EXPECT_EQ(row.mError, "");
  }
  catch (const kxXmlReader::cRefused& refused)
  {
    EXPECT_TRUE(row.mRefused);
    EXPECT_EQ(refused.what(), row.mError);
    // Nothing of the document behind the refusal reaches the reader.
    EXPECT_EQ(recorder.mEvents.find("lol"), std::string::npos) << recorder.mEvents;
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_FALSE(row.mRefused);
    EXPECT_EQ(error.what(), row.mError);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Cases, kxXmlReaderTest,
  testing::Values(
    cXmlCase{"deepest_allowed", Nested(kxXmlReader::kMaxDepth), "", false},
    cXmlCase{"document_type", "<!DOCTYPE a>\n<a/>", "the test document declares a document type (line 1)",
             true},
    cXmlCase{"entity_declaration", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
             "the test document declares a document type (line 1)", true},
    cXmlCase{"external_entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>",
             "the test document declares a document type (line 1)", true},
    cXmlCase{"billion_laughs", kLaughs, "the test document declares a document type (line 2)", true},
    cXmlCase{"too_deep", Nested(kxXmlReader::kMaxDepth + 1),
             "the test document nests deeper than 256 elements (line 1)", true},
    cXmlCase{"malformed", "<a>\n<b>\n</a>",
             "the test document is not well-formed XML: mismatched tag (line 3)", false},
    cXmlCase{"empty", "", "the test document is not well-formed XML: no element found (line 1)", false},
    cXmlCase{"handler_throws", "<a><stop/><b/></a>", "stopped by the handler", false}),
  kxTestRowName());

TEST(kxXmlReaderTest, HandsTheDocumentOverInOrder)
{
  const std::string text = "<?xml version=\"1.0\"?>\n<a x=\"1\" y=\"\"><b>t&amp;u</b><c/></a>";
  cRecorder recorder;
  kxXmlReader::Parse("the test document", text.data(), text.size(), recorder);
  EXPECT_EQ(recorder.mEvents, "<a x=1 y=><b>t&u</b><c></c></a>");
  const char* attributes[] = {"x", "1", "y", "", nullptr};
  EXPECT_STREQ(kxXmlReader::FindAttribute(attributes, "y"), "");
  EXPECT_EQ(kxXmlReader::FindAttribute(attributes, "z"), nullptr);
}

// The size is refused before a byte is read: the buffer behind it is never
// touched, so a short one stands for a document past the cap.
TEST(kxXmlReaderTest, RefusesADocumentPastTheCap)
{
  const char text[] = "<a/>";
  cRecorder recorder;
  try
  {
    kxXmlReader::Parse("the test document", text, kxXmlReader::kMaxBytes + 1, recorder);
    ADD_FAILURE() << "parsed";
  }
  catch (const kxXmlReader::cRefused& refused)
  {
    EXPECT_STREQ(refused.what(), "the test document is larger than 256 MiB");
  }
  EXPECT_EQ(recorder.mEvents, "");
}
