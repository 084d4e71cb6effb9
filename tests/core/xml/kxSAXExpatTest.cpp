/*
 * Feeds XML to an event parser built on Expat and compares the calls of its hooks with written-out
 * lists. cRecorder turns each start and end into a line of text and can run a callback inside the
 * hook, which lets the tests look at the open elements, call the parser again or throw in the
 * middle of a parse. Two tables cover well-formed and malformed input, whole, in pieces and as a
 * declared complete document. Error and document state last from one call to the next, so after an
 * error or a completed document a Reset has to come before new input.
 */
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxSAXExpat.h"
#include "kxTestRowName.h"

namespace
{
// Writes every event as one line: "start name k=v k=v" or "end name 'text'".
class cRecorder : public kxSAXExpat
{
public:
  using kxSAXExpat::kxSAXExpat;

  // Reset does not touch this list. Tests that compare the whole list again after a Reset clear it
  // themselves.
  std::vector<std::string> mEvents;
  // Runs after the event has been recorded, so an event whose callback throws is still in mEvents.
  std::function<void(cRecorder&)> mOnStart;
  std::function<void(cRecorder&)> mOnEnd;

protected:
  // The list holds names and values by turns, and each entry is added after a blank. For z="1"
  // b='2' m="" the line is "start a z 1 b 2 m ", where the last blank stands before the empty
  // value of m.
  bool OnStartElement(const kxString& name, const std::vector<kxString>& attributes) override
  {
    std::string line = "start " + name;
    for (const kxString& entry : attributes)
      line += " " + entry;
    mEvents.push_back(line);
    if (mOnStart)
      mOnStart(*this);
    return true;
  }

  bool OnEndElement(const kxString& name, const kxString& text) override
  {
    mEvents.push_back("end " + name + " '" + text + "'");
    if (mOnEnd)
      mOnEnd(*this);
    return true;
  }
};

// Uses EXPECT because the ASSERT macros of GoogleTest return without a value and so do not compile
// in a function with a result.
std::vector<std::string> EventsOf(const std::string& xml)
{
  cRecorder parser;
  parser << xml;
  EXPECT_EQ(parser.GetErrorState(), 0) << parser.GetErrorText();
  return parser.mEvents;
}

struct cEventCase
{
  const char* mName;
  const char* mXml;
  std::vector<std::string> mEvents;
};

using kxSAXExpatEvents = testing::TestWithParam<cEventCase>;

// The text of an element comes with its end event and leaves out that of its children: "x" and "z"
// around b are joined to "xz". Entities are decoded in a single pass, so "&amp;lt;" ends as "&lt;"
// and not as "<".
const cEventCase gEventCases[] = {
  {"TextDirectlyInsideOnly", "<a>x<b>y</b>z</a>", {"start a", "start b", "end b 'y'", "end a 'xz'"}},
  {"AttributesInDocumentOrder", "<a z=\"1\" b='2' m=\"\"/>", {"start a z 1 b 2 m ", "end a ''"}},
  {"EntitiesDecodedOnce", "<a>&amp;lt;&#65;&#x42;&quot;</a>", {"start a", "end a '&lt;AB\"'"}},
  {"CDataKeptAsIs", "<a>1<![CDATA[<b>&amp;]]>2</a>", {"start a", "end a '1<b>&amp;2'"}},
  {"WhitespaceBetweenChildren", "<a>\n <b/>\n</a>", {"start a", "start b", "end b ''", "end a '\n \n'"}},
  {"EscapedAttributeValue", "<a v=\"&lt;&amp;&apos;\"/>", {"start a v <&'", "end a ''"}},
  {"CommentsAndDeclarationGiveNoEvents",
   "<?xml version=\"1.0\"?><!-- c --><a>t<!-- x --></a>",
   {"start a", "end a 't'"}},
  {"Utf8PassesThrough",
   "<a n=\"\xC3\xA9\">\xE2\x82\xAC</a>",
   {"start a n \xC3\xA9", "end a '\xE2\x82\xAC'"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, kxSAXExpatEvents, testing::ValuesIn(gEventCases), kxTestRowName());

TEST_P(kxSAXExpatEvents, InOneCallAndSplitAnywhere)
{
  const cEventCase& c = GetParam();
  const std::string xml = c.mXml;
  EXPECT_EQ(EventsOf(xml), c.mEvents);
  // Fed in two pieces, cut at every byte (also inside tags and entities).
  for (size_t cut = 0; cut <= xml.size(); ++cut)
  {
    // A cut at 0 or at the full size passes a piece of length 0, which must neither end the
    // document nor count as an error. A cut within a UTF-8 character or an entity means that the
    // parser has to keep the first part until the next call, and text cut in two must still arrive
    // as one.
    cRecorder parser;
    parser.Parse(xml.data(), cut);
    parser.Parse(xml.data() + cut, xml.size() - cut);
    EXPECT_EQ(parser.GetErrorState(), 0) << "cut at " << cut;
    EXPECT_EQ(parser.mEvents, c.mEvents) << "cut at " << cut;
  }
}

struct cMalformedCase
{
  const char* mName;
  // A std::string because one row contains a zero byte, at which a plain C string would end. The
  // length 8 given there counts it: 3 for "<a>", 1 for the zero, 4 for "</a>".
  std::string mXml;
  // Error text of a streamed parse; '' when a stream may still go on.
  const char* mStreamError;
  // Error text of a parse that declares the document complete.
  const char* mDocumentError;
};

using kxSAXExpatMalformed = testing::TestWithParam<cMalformedCase>;

// The first four rows are merely unfinished, so a stream accepts them and a complete document does
// not. The message is "no element found" when the input ends between tokens and "unclosed token"
// when it ends inside one. In the other rows no further input could help, so both texts are the
// same.
const cMalformedCase gMalformedCases[] = {
  {"Empty", "", "", "no element found"},
  {"ElementLeftOpen", "<a><b>text</b>", "", "no element found"},
  {"CutInsideATag", "<a><b x=\"1", "", "unclosed token"},
  {"CutInsideAnEntity", "<a>&am", "", "unclosed token"},
  {"MismatchedEndTag", "<a><b></a>", "mismatched tag", "mismatched tag"},
  {"DuplicateAttribute", "<a x=\"1\" x=\"2\"/>", "duplicate attribute", "duplicate attribute"},
  {"UndefinedEntity", "<a>&nope;</a>", "undefined entity", "undefined entity"},
  {"NameStartsWithADigit", "<1a/>", "not well-formed (invalid token)", "not well-formed (invalid token)"},
  {"SecondRootElement", "<a/><b/>", "junk after document element", "junk after document element"},
  {"TextBeforeRoot", "x<a/>", "not well-formed (invalid token)", "not well-formed (invalid token)"},
  {"UnquotedAttribute", "<a x=1/>", "not well-formed (invalid token)", "not well-formed (invalid token)"},
  {"ZeroByte", std::string("<a>\0</a>", 8), "not well-formed (invalid token)",
   "not well-formed (invalid token)"},
  {"InvalidUtf8", "<a>\xE9</a>", "not well-formed (invalid token)", "not well-formed (invalid token)"},
  {"CharacterReferenceToZero", "<a>&#0;</a>", "reference to invalid character number",
   "reference to invalid character number"},
  {"RecursiveEntity", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", "recursive entity reference",
   "recursive entity reference"},
};

INSTANTIATE_TEST_SUITE_P(Cases, kxSAXExpatMalformed, testing::ValuesIn(gMalformedCases), kxTestRowName());

TEST_P(kxSAXExpatMalformed, StreamedParseReportsOnlyWhatIsWrongAlready)
{
  const cMalformedCase& c = GetParam();
  cRecorder parser;
  parser.Parse(c.mXml.data(), c.mXml.size());
  // Tests the first character of the expected text: an empty text means state 0.
  EXPECT_EQ(parser.GetErrorState(), *c.mStreamError ? 1 : 0);
  EXPECT_EQ(parser.GetErrorText(), c.mStreamError);
  EXPECT_FALSE(parser.IsParsing());
}

TEST_P(kxSAXExpatMalformed, CompleteDocumentIsAnError)
{
  const cMalformedCase& c = GetParam();
  cRecorder parser;
  // For the row "Empty" the length is 0, and that too has to be reported instead of being passed
  // over as nothing to do.
  parser.ParseDocument(c.mXml.data(), c.mXml.size());
  EXPECT_EQ(parser.GetErrorState(), 1);
  EXPECT_EQ(parser.GetErrorText(), c.mDocumentError);
}

TEST(kxSAXExpat, EventsStopAtTheError)
{
  cRecorder parser;
  parser << "<a><b>x</b><c></a><d/>";
  EXPECT_EQ(parser.GetErrorState(), 1);
  // "</a>" meets the open element c and is the error. So c has no end event, and d, which follows
  // in the same call, has no start.
  EXPECT_EQ(parser.mEvents, (std::vector<std::string>{"start a", "start b", "end b 'x'", "start c"}));
  // The open elements stay until a new document starts.
  ASSERT_EQ(parser.GetTagStack().size(), 2u);
  // b left the stack with its end tag, which leaves a and c, the innermost last.
  EXPECT_EQ(parser.GetTagStack().back().GetName(), "c");
}

TEST(kxSAXExpat, ResetClearsTheErrorAndStartsANewDocument)
{
  cRecorder parser;
  parser << "<a></b>";
  ASSERT_EQ(parser.GetErrorState(), 1);
  parser.Reset();
  EXPECT_EQ(parser.GetErrorState(), 0);
  EXPECT_EQ(parser.GetErrorText(), "");
  parser.mEvents.clear();
  parser << "<x>1</x>";
  EXPECT_EQ(parser.GetErrorState(), 0);
  EXPECT_EQ(parser.mEvents, (std::vector<std::string>{"start x", "end x '1'"}));

  // A completed document needs a reset before the next one.
  parser.Reset();
  // ParseDocument declares the input complete, unlike <<. That is why the "<z/>" that follows is
  // an error although it is well-formed on its own.
  parser.ParseDocument("<y/>", 4);
  EXPECT_EQ(parser.GetErrorState(), 0);
  parser << "<z/>";
  EXPECT_EQ(parser.GetErrorState(), 1);
  parser.Reset();
  parser << "<z/>";
  EXPECT_EQ(parser.GetErrorState(), 0);
}

TEST(kxSAXExpat, Latin1InputReachesTheHooksAsUtf8)
{
  // In Latin-1 these are single bytes for two letters, and the hooks get the two-byte UTF-8 form
  // of each. Read as UTF-8, the default, the same bytes are malformed, which the second parser
  // shows before its Reset switches the encoding.
  const std::string xml = "<a n=\"\xE9\">\xFC</a>";
  cRecorder latin1(kxSAXExpat::cEncoding::IsoLatin1);
  latin1 << xml;
  EXPECT_EQ(latin1.GetErrorState(), 0);
  EXPECT_EQ(latin1.mEvents, (std::vector<std::string>{"start a n \xC3\xA9", "end a '\xC3\xBC'"}));

  cRecorder parser;
  parser << xml;
  EXPECT_EQ(parser.GetErrorState(), 1);
  parser.Reset(kxSAXExpat::cEncoding::IsoLatin1);
  parser.mEvents.clear();
  parser << xml;
  EXPECT_EQ(parser.GetErrorState(), 0);
  EXPECT_EQ(parser.mEvents, latin1.mEvents);
}

TEST(kxSAXExpat, HooksSeeTheOpenElementsAndTheTextPosition)
{
  cRecorder parser;
  std::vector<std::string> seen;
  // Writes the number of open elements, the name of the innermost one and its attribute k, as in
  // "2b=2". The element is already on the stack in its start hook.
  parser.mOnStart = [&](cRecorder& p) {
    const kxXmlTagStr& top = p.GetTagStack().back();
    seen.push_back(std::to_string(p.GetTagStack().size()) + top.GetName() + "=" +
                   kxSAXExpat::FindAttribute(top.GetAttributeList(), "k"));
  };
  // The element is still on the stack in its end hook, so back() is the one that is ending.
  parser.mOnEnd = [&](cRecorder& p) {
    seen.push_back(std::to_string(p.GetTagStack().size()) + p.GetTagStack().back().GetName() + "@" +
                   std::to_string(p.GetTextByteIndex()));
  };
  const std::string xml = "<a k=\"1\">xy<b k=\"2\"/>z</a>";
  parser << xml;
  // "xy" starts at byte 9, after the nine characters of the start tag, and "z" at byte 21. b has
  // no text of its own, so its end still reports the 9 of "xy".
  const std::string xy = std::to_string(xml.find("xy"));
  const std::string z = std::to_string(xml.find("z<"));
  EXPECT_EQ(seen, (std::vector<std::string>{"1a=1", "2b=2", "2b@" + xy, "1a@" + z}));
  EXPECT_TRUE(parser.GetTagStack().empty());
}

TEST(kxSAXExpat, ParseFromInsideAHookDoesNothing)
{
  cRecorder parser;
  // If the nested call were parsed, "<zzz>" would open an element that is not closed, and the
  // events or the error state would show it.
  parser.mOnStart = [](cRecorder& p) {
    EXPECT_TRUE(p.IsParsing());
    p << "<zzz>";
  };
  parser << "<a><b/></a>";
  EXPECT_EQ(parser.GetErrorState(), 0);
  EXPECT_EQ(parser.mEvents, (std::vector<std::string>{"start a", "start b", "end b ''", "end a ''"}));
}

TEST(kxSAXExpat, ResetFromInsideAHookIsRefused)
{
  cRecorder parser;
  // Sets values that differ from those after a Reset, so a Reset that went through would be seen
  // in state and text. The hook runs for both a and b.
  parser.mOnStart = [](cRecorder& p) {
    p.SetErrorState(1);
    p.SetErrorText("kept");
    p.Reset();
  };
  parser << "<a><b>t</b></a>";
  // The running parser went on and the state set inside the hook stayed.
  EXPECT_EQ(parser.mEvents, (std::vector<std::string>{"start a", "start b", "end b 't'", "end a ''"}));
  EXPECT_EQ(parser.GetErrorState(), 1);
  EXPECT_EQ(parser.GetErrorText(), "kept");
  parser.Reset();
  EXPECT_EQ(parser.GetErrorState(), 0);
  EXPECT_EQ(parser.GetErrorText(), "");
}

TEST(kxSAXExpat, ExceptionOfAHookReachesTheCaller)
{
  cRecorder parser;
  // Throws at the end of b while "<c/>" is still waiting in the same call, so an event for c would
  // show that parsing went on.
  parser.mOnEnd = [](cRecorder& p) {
    if (p.mEvents.back() == "end b ''")
      throw std::runtime_error("from hook");
  };
  EXPECT_THROW(parser << "<a><b/><c/></a>", std::runtime_error);
  EXPECT_FALSE(parser.IsParsing());
  // No event after the throwing one.
  EXPECT_EQ(parser.mEvents, (std::vector<std::string>{"start a", "start b", "end b ''"}));
  // The document is broken off: going on is an error, a reset starts afresh.
  parser << "</a>";
  EXPECT_EQ(parser.GetErrorState(), 1);
  parser.Reset();
  parser.mOnEnd = nullptr;
  parser << "<q/>";
  EXPECT_EQ(parser.GetErrorState(), 0);
  EXPECT_EQ(parser.mEvents.back(), "end q ''");
}

TEST(kxSAXExpat, ExceptionInTheStartOfAnEmptyElementStopsAtOnce)
{
  cRecorder parser;
  // "<a/>" is one token that gives both a start and an end. Expat can still report the end after
  // it has been stopped in the start hook, so that end has to be held back as well.
  parser.mOnStart = [](cRecorder&) { throw std::runtime_error("start"); };
  EXPECT_THROW(parser << "<a/>", std::runtime_error);
  EXPECT_EQ(parser.mEvents, std::vector<std::string>{"start a"});
}

TEST(kxSAXExpat, FindAttributeComparesNamesOnly)
{
  // Read in pairs this is x with "y", y with "2", and z without a value. A search through all
  // entries would stop at the value "y" and return the name after it.
  const std::vector<kxString> list = {"x", "y", "y", "2", "z"};
  EXPECT_EQ(kxSAXExpat::FindAttribute(list, "x"), "y");
  EXPECT_EQ(kxSAXExpat::FindAttribute(list, "y"), "2");
  EXPECT_EQ(kxSAXExpat::FindAttribute(list, "2"), "");
  EXPECT_EQ(kxSAXExpat::FindAttribute(list, "z"), "");
  EXPECT_EQ(kxSAXExpat::FindAttribute({}, "x"), "");
}
} // namespace
