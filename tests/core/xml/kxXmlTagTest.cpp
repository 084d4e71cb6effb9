/*
 * Reads and prints small element trees and checks which object each part of the XML reaches. A tag
 * waits for the element with its name, fills its registered attributes from the start tag, passes
 * nested elements to the registered child of that name and informs its start and end subjects.
 * cTag is the tree most tests use and records the text handed to it; cWatchedTag adds a counter to
 * each of its subjects. Attributes and children are registered by pointer and not owned. After a
 * failed read the same tag has to take the next document from its beginning.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxException.h"
#include "kxObserver.h"
#include "kxSubject.h"
#include "kxTestRowName.h"
#include "kxXmlAttrT.h"
#include "kxXmlTagStr.h"
#include "kxXmlTagT.h"

namespace
{
using cTextTag = kxXmlTagT<kxString>;

// Element "t" with a text attribute a, a number attribute b (7 at the start)
// and a registered text child "u"; counts the calls of its FromString.
class cTag : public cTextTag
{
public:
  // Registers pointers to its own members. These are destroyed before the cTextTag base, so mU
  // goes away while it is still registered and has to leave its parent's list by itself.
  cTag() : cTextTag("t"), mA("a"), mB("b", 7), mU("u")
  {
    AddAttr(&mA);
    AddAttr(&mB);
    AddTag(&mU);
  }

  // Recording the calls, and not just the value, lets a test tell an element without text, for
  // which there is no call, from one with text.
  void FromString(const kxString& text) override
  {
    mFromString.push_back(text);
    cTextTag::FromString(text);
  }

  kxXmlAttrT<kxString> mA;
  kxXmlAttrT<uint32_t> mB;
  cTextTag mU;
  std::vector<kxString> mFromString;
};

class cCounter : public kxObserver
{
public:
  explicit cCounter(kxSubject& subject) { subject.Attach(this); }

  // Counts before the action runs, so an update whose action throws is counted too.
  void OnUpdate(kxSubject* subject) override
  {
    ++mCount;
    if (mAction)
      mAction();
  }

  int mCount = 0;
  std::function<void()> mAction;
};

// A tag with its four subjects counted.
struct cWatchedTag
{
  // Has to stay the first member: the counters below attach to its subjects while they are
  // constructed. The reverse order of destruction also ends the counters while those subjects
  // still exist.
  cTag mTag;
  cCounter mStart{mTag.GetStartSubject()};
  cCounter mEnd{mTag.GetEndSubject()};
  cCounter mChildStart{mTag.mU.GetStartSubject()};
  cCounter mChildEnd{mTag.mU.GetEndSubject()};
};

TEST(kxXmlTag, ReadsRegisteredAttributesAndIgnoresTheRest)
{
  cWatchedTag watched;
  cTag& tag = watched.mTag;
  // c is not registered and is passed over. b is missing from the element and keeps its 7.
  tag.FromXml("<t a=\"1\" c=\"3\"/>");
  EXPECT_EQ(tag.mA.mValue, "1");
  EXPECT_EQ(tag.mB.mValue, 7u);
  EXPECT_EQ(watched.mStart.mCount, 1);
  EXPECT_EQ(watched.mEnd.mCount, 1);
  EXPECT_EQ(watched.mChildStart.mCount, 0);
  EXPECT_TRUE(tag.mFromString.empty());

  // The attributes come in another order than they were registered, so they have to be matched by
  // name.
  tag.FromXml("<t b=\"12\" a=\"x&amp;y\"/>");
  EXPECT_EQ(tag.mA.mValue, "x&y");
  EXPECT_EQ(tag.mB.mValue, 12u);
  EXPECT_EQ(watched.mEnd.mCount, 2);
}

TEST(kxXmlTag, TakesItsElementWhereverItIs)
{
  cWatchedTag watched;
  // Neither element may be taken: x carries an attribute a but has another name, and "t2" merely
  // begins with the tag's name.
  watched.mTag.FromXml("<r><x a=\"1\">text</x><t2 a=\"2\"/></r>");
  EXPECT_EQ(watched.mTag.mA.mValue, "");
  EXPECT_EQ(watched.mStart.mCount + watched.mEnd.mCount, 0);

  watched.mTag.FromXml("<r><q><t a=\"5\"><u>in</u></t></q></r>");
  EXPECT_EQ(watched.mTag.mA.mValue, "5");
  EXPECT_EQ(watched.mTag.mU.mValue, "in");
  EXPECT_EQ(watched.mEnd.mCount, 1);
}

TEST(kxXmlTag, ChildTextGoesToTheChildAndTheRestToTheParent)
{
  cWatchedTag watched;
  cTag& tag = watched.mTag;
  tag.FromXml("<t><u>x</u></t>");
  EXPECT_EQ(tag.mU.mValue, "x");
  EXPECT_TRUE(tag.mFromString.empty());
  EXPECT_EQ(watched.mChildStart.mCount, 1);
  EXPECT_EQ(watched.mChildEnd.mCount, 1);

  // The blanks before and after the child reach the parent in one call, joined to "\n  \n". The
  // first document had no text around the child and so caused no call.
  tag.FromXml("<t>\n  <u>y</u>\n</t>");
  EXPECT_EQ(tag.mU.mValue, "y");
  EXPECT_EQ(tag.mFromString, std::vector<kxString>{"\n  \n"});
  EXPECT_EQ(watched.mEnd.mCount, 2);
}

TEST(kxXmlTag, UnregisteredElementsKeepTheRouting)
{
  struct cCase
  {
    const char* mXml;
    const char* mChildText;
  };
  // Text of the unregistered v is dropped, while the pieces around it belong to u: "x" and "y"
  // give "xy". The end tag of v must not be taken for the end of u, or "y" and the end of t would
  // be lost.
  const cCase cases[] = {
    // Inside the active child: its end tag and the parent's are still read.
    {"<t><u>x<v>w</v>y</u></t>", "xy"},
    {"<t><u><v><v/></v>z</u></t>", "z"},
    // Around the child: the child is still found.
    {"<t><w><u>x</u></w></t>", "x"},
    {"<t><w a=\"1\"/><u>x</u><w/></t>", "x"},
  };
  for (const cCase& c : cases)
  {
    cWatchedTag watched;
    watched.mTag.FromXml(c.mXml);
    EXPECT_EQ(watched.mTag.mU.mValue, c.mChildText) << c.mXml;
    EXPECT_EQ(watched.mChildEnd.mCount, 1) << c.mXml;
    EXPECT_EQ(watched.mEnd.mCount, 1) << c.mXml;
    // Both are waiting again: the next document is read from its start.
    watched.mTag.FromXml("<t a=\"next\"><u>n</u></t>");
    EXPECT_EQ(watched.mTag.mA.mValue, "next") << c.mXml;
    EXPECT_EQ(watched.mTag.mU.mValue, "n") << c.mXml;
    EXPECT_EQ(watched.mEnd.mCount, 2) << c.mXml;
  }
}

TEST(kxXmlTag, ChildWithAGrandchildOfTheSameName)
{
  cTextTag outer("t");
  cTextTag middle("u");
  cTextTag inner("u");
  outer.AddTag(&middle);
  middle.AddTag(&inner);
  cCounter outerEnd(outer.GetEndSubject());
  // Both children are called "u". The second start tag has to go to inner, since middle is the
  // active one, and the first end tag has to close inner and leave middle open for "out".
  outer.FromXml("<t><u><u>in</u>out</u></t>");
  EXPECT_EQ(inner.mValue, "in");
  EXPECT_EQ(middle.mValue, "out");
  EXPECT_EQ(outerEnd.mCount, 1);
}

struct cMalformedTagCase
{
  const char* mName;
  const char* mXml;
  const char* mError;
};

using kxXmlTagMalformed = testing::TestWithParam<cMalformedTagCase>;

// FromXml takes its text as a complete document, so a missing end is an error here. Several rows
// break off with t or u still open, which makes the second read in the test below a real check of
// the way back to waiting.
const cMalformedTagCase gMalformedTagCases[] = {
  {"Empty", "", "no element found"},
  {"OnlyWhitespace", " \n", "no element found"},
  {"CutAfterStartTag", "<t a=\"1\">", "no element found"},
  {"CutInsideChild", "<t><u>x</u><u>", "no element found"},
  {"CutInsideAttribute", "<t a=\"1", "unclosed token"},
  {"MismatchedEndTag", "<t><u>x</t>", "mismatched tag"},
  {"DuplicateAttribute", "<t a=\"1\" a=\"2\"/>", "duplicate attribute"},
  {"UndefinedEntity", "<t>&bogus;</t>", "undefined entity"},
  {"TrailingText", "<t/>trailing", "junk after document element"},
  {"NotXmlAtAll", "t a=1", "syntax error"},
  {"BrokenUtf8", "<t a=\"\xC3\"/>", "not well-formed (invalid token)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, kxXmlTagMalformed, testing::ValuesIn(gMalformedTagCases),
                         kxTestRowName());

TEST_P(kxXmlTagMalformed, ThrowsTheParserMessageAndReadsTheNextDocument)
{
  const cMalformedTagCase& c = GetParam();
  cWatchedTag watched;
  try
  {
    watched.mTag.FromXml(c.mXml);
    // Without this a FromXml that returns normally would go unnoticed, as the only check of the
    // message is in the handler.
    FAIL() << "no exception";
  }
  catch (const kxException& e)
  {
    EXPECT_EQ(e.GetDescription(), c.mError);
  }
  // "<t/>trailing" gets past the end of t before its error, so the count need not be 0 here. What
  // is checked is that the good document adds exactly one.
  const int ends = watched.mEnd.mCount;
  watched.mTag.FromXml("<t a=\"good\"><u>v</u></t>");
  EXPECT_EQ(watched.mTag.mA.mValue, "good");
  EXPECT_EQ(watched.mTag.mU.mValue, "v");
  EXPECT_EQ(watched.mEnd.mCount, ends + 1);
}

TEST(kxXmlTag, ReadingStopsAtAZeroByte)
{
  cTag tag;
  // The length 21 is 10 + 1 + 10 and takes in the zero byte and the second element. Without it the
  // string would end at the zero byte by itself and the test would prove nothing.
  tag.FromXml(std::string("<t a=\"1\"/>\0<t a=\"2\"/>", 21));
  EXPECT_EQ(tag.mA.mValue, "1");
}

TEST(kxXmlTag, ExceptionOfAnObserverPassesUnchanged)
{
  cWatchedTag watched;
  // Thrown from inside the parse, at the end of u. It has to arrive with its own type and not as
  // an error message of the parser.
  watched.mChildEnd.mAction = [] { throw kxArgumentException("observer"); };
  EXPECT_THROW(watched.mTag.FromXml("<t><u>x</u></t>"), kxArgumentException);
  watched.mChildEnd.mAction = nullptr;
  watched.mTag.FromXml("<t a=\"after\"/>");
  EXPECT_EQ(watched.mTag.mA.mValue, "after");
  // The first document was broken off before the end of t, so this one update comes from the
  // second.
  EXPECT_EQ(watched.mEnd.mCount, 1);
}

TEST(kxXmlTag, PrintsAttributesTextAndChildren)
{
  cTag tag;
  // Taken out first to show the two forms without children: an empty element closes itself, and
  // text stands on the same line as its tags.
  tag.RemoveTag(&tag.mU);
  tag.mA.mValue = "y&z\"";
  EXPECT_EQ(tag.ToXml(), "<t a=\"y&amp;z&quot;\" b=\"7\"/>\n");
  tag.mValue = "a<b";
  EXPECT_EQ(tag.ToXml(), "<t a=\"y&amp;z&quot;\" b=\"7\">a&lt;b</t>\n");

  tag.AddTag(&tag.mU);
  tag.mU.mValue = "x";
  cTextTag second("v");
  tag.AddTag(&second);
  // With children the start tag is followed by a line feed and the parent's own text. Then come
  // the children in the order of their adding, each ending its line; v has neither text nor
  // attributes and closes itself.
  EXPECT_EQ(tag.ToXml(), "<t a=\"y&amp;z&quot;\" b=\"7\">\na&lt;b<u>x</u>\n<v/>\n</t>\n");
}

TEST(kxXmlTag, PrintedTreeReadsBack)
{
  cTag source;
  source.mA.mValue = "<'&'>";
  // Larger than the greatest signed 32-bit number, 2147483647, so a detour through int would not
  // bring it back.
  source.mB.mValue = 4000000000u;
  source.mU.mValue = "text & more";
  cTag target;
  target.FromXml(source.ToXml());
  EXPECT_EQ(target.mA.mValue, source.mA.mValue);
  EXPECT_EQ(target.mB.mValue, source.mB.mValue);
  EXPECT_EQ(target.mU.mValue, source.mU.mValue);
}

TEST(kxXmlTag, LookupsByName)
{
  cTag tag;
  EXPECT_EQ(tag.GetAttrNames(), (std::vector<kxString>{"a", "b"}));
  EXPECT_EQ(tag.GetTagNames(), std::vector<kxString>{"u"});
  EXPECT_EQ(&tag.GetAttr("b"), &tag.mB);
  EXPECT_EQ(&tag.GetTag("u"), &tag.mU);
  // Through the const reference the const overload of GetAttr is called, which has to find the
  // same object and throw the same exception.
  const cTag& constant = tag;
  EXPECT_EQ(&constant.GetAttr("a"), &tag.mA);
  EXPECT_TRUE(tag.HasAttr("a"));
  // Attributes and children are looked up separately: "u" exists only as a child and "a" only as
  // an attribute.
  EXPECT_FALSE(tag.HasAttr("u"));
  EXPECT_TRUE(tag.HasTag("u"));
  EXPECT_FALSE(tag.HasTag("a"));
  try
  {
    constant.GetAttr("mFamily");
    FAIL();
  }
  catch (const kxArgumentException& e)
  {
    EXPECT_EQ(e.GetDescription(), "kxXmlTag::GetAttr(\"mFamily\") - Attribute does not exist!");
  }
  try
  {
    tag.GetTag("a");
    FAIL();
  }
  catch (const kxArgumentException& e)
  {
    EXPECT_EQ(e.GetDescription(), "kxXmlTag::GetTag(\"a\") - Tag does not exist!");
  }
}

TEST(kxXmlTag, AttributeRegistration)
{
  cTextTag tag("e");
  // This constructor registers the attribute with the tag at once, whereas second has to be added
  // by hand and gets a new name in doing so.
  kxXmlAttrT<kxString> first("old", tag, "1");
  kxXmlAttrT<bool> second("s", true);
  tag.AddAttr(&second, "renamed");
  EXPECT_EQ(tag.ToXml(), "<e old=\"1\" renamed=\"true\"/>\n");
  tag.RemoveAttr(&first);
  // Removing an attribute that is no longer registered has no effect.
  tag.RemoveAttr(&first);
  EXPECT_EQ(tag.GetAttrNames(), std::vector<kxString>{"renamed"});
  tag.ClearAttrs();
  EXPECT_EQ(tag.ToXml(), "<e/>\n");
}

TEST(kxXmlTag, AddingARegisteredChildMovesIt)
{
  cTextTag first("p");
  cTextTag second("q");
  cTextTag child("c");
  first.AddTag(&child);
  // A child has one parent at a time, so adding it here takes it out of first.
  second.AddTag(&child);
  EXPECT_TRUE(first.GetTagNames().empty());
  EXPECT_EQ(second.GetTagNames(), std::vector<kxString>{"c"});
  // Adding it again to the same parent must not list it twice.
  second.AddTag(&child);
  EXPECT_EQ(second.GetTagNames(), std::vector<kxString>{"c"});
  // first is not a child of second, and the list stays as it is.
  second.RemoveTag(&first);
  EXPECT_EQ(second.GetTagNames(), std::vector<kxString>{"c"});
}

TEST(kxXmlTag, ChildrenOutliveTheirParentSafely)
{
  cTextTag other("o");
  {
    cTextTag child("c");
    cTextTag released("r");
    auto parent = std::make_unique<cTextTag>("p");
    parent->AddTag(&child);
    parent->AddTag(&released);
    // Sets up two ways of losing a parent: released is let go by ClearTags, while child is added
    // again and still registered when the parent is destroyed. Moving them to other would follow a
    // parent pointer left behind in either of them.
    parent->ClearTags();
    parent->AddTag(&child);
    parent.reset();
    // Neither child points at the destroyed parent any more.
    other.AddTag(&child);
    other.AddTag(&released);
    EXPECT_EQ(other.GetTagNames(), (std::vector<kxString>{"c", "r"}));
  }
  // This time the children went first and had to take themselves off the list of other.
  EXPECT_TRUE(other.GetTagNames().empty());
}

TEST(kxXmlTag, RemovingTheActiveChildWhileReading)
{
  cTag tag;
  cCounter end(tag.GetEndSubject());
  // Calls the hooks by hand in the parser's place, so that the child can be removed between its
  // start and its end tag.
  EXPECT_TRUE(tag.OnStartElement("t", {}));
  EXPECT_TRUE(tag.OnStartElement("u", {}));
  tag.RemoveTag(&tag.mU);
  // No registered child takes this end tag any more, hence false, and its text "x" is dropped. The
  // end of t must still be recognised after it.
  EXPECT_FALSE(tag.OnEndElement("u", "x"));
  EXPECT_TRUE(tag.OnEndElement("t", ""));
  EXPECT_EQ(end.mCount, 1);
  EXPECT_EQ(tag.mU.mValue, "");
}

TEST(kxXmlTag, CopiesTakeTheNameAndValueOnly)
{
  cTextTag parent("p");
  cTextTag child("c", "value");
  parent.AddTag(&child);
  cCounter observer(child.GetEndSubject());
  std::unique_ptr<kxXmlTag> clone = child.Clone();
  EXPECT_EQ(clone->ToXml(), "<c>value</c>\n");
  EXPECT_EQ(parent.GetTagNames(), std::vector<kxString>{"c"});
  // The clone has no observers, so this read leaves the counter of the original at 0.
  clone->FromXml("<c>new</c>");
  EXPECT_EQ(observer.mCount, 0);
  EXPECT_EQ(child.mValue, "value");
  // The clone never belonged to the parent. Its end must not remove the original, which has the
  // same name.
  clone.reset();
  EXPECT_EQ(parent.GetTagNames(), std::vector<kxString>{"c"});
}

TEST(kxXmlTagStr, OwnsTextAttributesFromAList)
{
  // The list holds names and values by turns. "m" at the end has no value and is left out.
  kxXmlTagStr tag("e", {"n", "v", "k", "w&", "m"});
  EXPECT_EQ(tag.GetAttrNames(), (std::vector<kxString>{"n", "k"}));
  EXPECT_EQ(tag.GetAttributeList(), (std::vector<kxString>{"n", "v", "k", "w&"}));
  EXPECT_EQ(tag.ToXml(), "<e n=\"v\" k=\"w&amp;\"/>\n");

  kxXmlTagStr copy(tag);
  // The copy needs attribute objects of its own; with shared ones this would change the list of
  // tag as well.
  copy.GetAttr("n").FromString("changed");
  copy.mValue = "text";
  EXPECT_EQ(copy.ToXml(), "<e n=\"changed\" k=\"w&amp;\">text</e>\n");
  EXPECT_EQ(tag.GetAttributeList()[1], "v");

  std::unique_ptr<kxXmlTag> clone = copy.Clone();
  copy.GetAttr("k").FromString("");
  EXPECT_EQ(clone->ToXml(), "<e n=\"changed\" k=\"w&amp;\">text</e>\n");
  EXPECT_EQ(kxXmlTagStr("e", {}).ToXml(), "<e/>\n");
}

TEST(kxXmlAttrT, TextFormsOfTheValueTypes)
{
  kxXmlAttrT<uint32_t> number("n");
  number.FromString("4294967295");
  EXPECT_EQ(number.mValue, 4294967295u);
  EXPECT_EQ(number.ToString(), "4294967295");

  struct cFlagCase
  {
    const char* mText;
    bool mValue;
  };
  // Just the exact texts "true" and "1" give true. Other spellings and the empty text give false
  // and are not errors.
  const cFlagCase flags[] = {{"true", true},  {"1", true},    {"false", false},
                             {"TRUE", false}, {"yes", false}, {"", false}};
  for (const cFlagCase& c : flags)
  {
    // Starts with the opposite value, so a FromString that leaves the flag as it was fails the
    // check.
    kxXmlAttrT<bool> flag("f", !c.mValue);
    flag.FromString(c.mText);
    EXPECT_EQ(flag.mValue, c.mValue) << c.mText;
    EXPECT_EQ(flag.ToString(), c.mValue ? "true" : "false");
  }

  kxXmlAttrT<kxString> text("t");
  text.FromString(" as is ");
  EXPECT_EQ(text.ToString(), " as is ");
  // Keeps the value of this moment; the later change to text does not reach it.
  std::shared_ptr<kxXmlAttr> clone = text.Clone();
  text.FromString("changed");
  EXPECT_EQ(clone->GetName(), "t");
  EXPECT_EQ(clone->ToString(), " as is ");
}
} // namespace
