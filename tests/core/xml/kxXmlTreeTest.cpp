/*
 * Drives kxXmlTree from text to views and back: parsing, reading names, attributes and children,
 * editing and printing. The second constructor argument turns on trimming of element texts, the
 * third makes malformed text throw. A typical test parses a short literal, works on it through the
 * views that GetChild, AddChild or GetParent return, and compares the printed text, so one string
 * checks structure, order and escaping together. Views refer to nodes of a shared document, so an
 * edit through one view shows in what another prints.
 */
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxXmlTree.h"

namespace
{
// Keeps the order of the views, so comparing the result also checks document order.
std::vector<kxString> GetNames(const kxXmlTree::cList& views)
{
  std::vector<kxString> names;
  for (const auto& view : views)
    names.push_back(view->GetName());
  return names;
}

using cNames = std::vector<kxString>;
} // namespace

TEST(kxXmlTree, MalformedTextThrowsOnlyWhenAsked)
{
  const struct
  {
    const char* mCase;
    kxString mText;
  } rows[] = {
    {"unclosed element", "<a>"},
    {"unterminated tag", "<a"},
    {"unclosed inner element", "<a><b></a>"},
    {"closing tag alone", "</a>"},
    {"element without name", "<>"},
    {"unquoted attribute", "<a x=1/>"},
    {"unterminated attribute value", "<a x=\"1>"},
    {"attribute without value", "<a x/>"},
    {"text before the root", "text<a/>"},
    {"text after the root", "<a/>text"},
    {"bad character reference", "<a>&#xZZ;</a>"},
    // Read as a NUL, which would end the document printed again.
    {"reference to character 0 in an attribute", "<a x=\"1&#0;2\"/>"},
    {"reference to character 0 in text", "<a>&#x0;</a>"},
    {"unterminated comment", "<!-- c"},
    {"unterminated instruction", "<?pi x"},
    {"unterminated CDATA", "<a><![CDATA[x</a>"},
  };
  // Each row goes through four entry points: the throwing constructor, Create with throwing asked
  // for, the validity check, and Create with throwing off.
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.mCase);
    try
    {
      kxXmlTree(row.mText, false, true);
      ADD_FAILURE() << "no exception";
    }
    catch (const kxArgumentException& e)
    {
      EXPECT_EQ(e.GetDescription(), "kxXmlTree::Invalid input string generated xml_parser_error.");
    }
    // With the same flags that make the constructor throw, Create reports the failure as a null
    // pointer, so its callers must test the result.
    EXPECT_EQ(kxXmlTree::Create(row.mText, false, true), nullptr);
    EXPECT_FALSE(kxXmlTree::IsValidXml(row.mText));

    // Without throwing, a broken answer is an empty document whose lookups find nothing.
    auto quiet = kxXmlTree::Create(row.mText, false, false);
    // The assertion ends the whole test on null, because the lookups below dereference the
    // pointer.
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->GetName(), "");
    EXPECT_EQ(quiet->GetChild("a"), nullptr);
    EXPECT_TRUE(quiet->GetAllChildren().empty());
    EXPECT_TRUE(quiet->GetAttributeNames().empty());
    EXPECT_EQ(quiet->ToXml(), "");
  }
}

TEST(kxXmlTree, TextWithoutElementViewsTheInvisibleRoot)
{
  for (const kxString text : {"", " \n\t", "<!-- only -->"})
  {
    SCOPED_TRACE(text);
    // Text without an element counts as valid, so a true result here does not promise that there
    // is a root element to read.
    EXPECT_TRUE(kxXmlTree::IsValidXml(text));
    kxXmlTree tree(text, true, true);
    EXPECT_EQ(tree.GetName(), "");
    EXPECT_EQ(tree.GetChild("a"), nullptr);
    EXPECT_TRUE(tree.GetAttributeNames().empty());
    EXPECT_EQ(tree.GetParent(), nullptr);
  }
  kxXmlTree commentOnly("<!-- only -->", false, true);
  // The parser keeps a comment as a node with a reserved name, and GetAllChildren lists it like an
  // element. Code that walks all children has to expect that name.
  EXPECT_EQ(GetNames(commentOnly.GetAllChildren()), cNames{"<xmlcomment>"});
  EXPECT_EQ(commentOnly.ToXml(), "<!-- only -->");
}

TEST(kxXmlTree, CommentsAndInstructionsBeforeTheRootDoNotHideIt)
{
  // Whatever precedes it, the tree must view the element "a" and not the first node of the
  // document. The empty prolog is the plain case to compare with.
  for (const kxString prolog : {"", "<?xml version=\"1.0\"?>", "<!-- answer -->",
                                "<?xml version=\"1.0\"?>\n<!-- a -->\n<!-- b -->\n",
                                "<?converter run?><!-- c -->", "<!DOCTYPE a>"})
  {
    SCOPED_TRACE(prolog);
    kxXmlTree tree(prolog + "<a x=\"1\">\n t \n<b/></a>", true, true);
    EXPECT_EQ(tree.GetName(), "a");
    EXPECT_EQ(tree.GetAttribute("x"), "1");
    ASSERT_NE(tree.GetChild("b"), nullptr);
    EXPECT_EQ(tree.GetNode().data(), "t");
    // Printing starts at the viewed element, so the prolog is gone, and the text "\n t \n" comes
    // out as "t" because trimming was on when the tree was read.
    EXPECT_EQ(tree.ToXml(), "<a x=\"1\">t<b/></a>");
  }
}

TEST(kxXmlTree, PrintsOneElementWithoutDeclaration)
{
  kxXmlTree tree("<?xml version=\"1.0\"?><a x=\"1\"><b>t</b><!--note--></a>", false, true);
  EXPECT_EQ(tree.ToXml(), "<a x=\"1\"><b>t</b><!--note--></a>");
  EXPECT_EQ(tree.GetChild("b")->ToXml(), "<b>t</b>");

  kxXmlTree list("<L/>", false, true);
  auto image = list.AddChild("I");
  image->SetAttribute("n", "a");
  image->SetAttribute("x", "0");
  EXPECT_EQ(list.ToXml(), "<L><I n=\"a\" x=\"0\"/></L>");
}

TEST(kxXmlTree, SpecialCharactersSurviveAPrintAndRead)
{
  // Holds the five characters that XML replaces with entities, and one two-byte UTF-8 character
  // that has to pass through as raw bytes.
  const kxString special = "<&>\"' \xC3\xA9";
  kxXmlTree tree("<a/>", false, true);
  tree.SetAttribute("v", special);
  tree.SetText(special);
  EXPECT_EQ(tree.ToXml(),
            "<a v=\"&lt;&amp;&gt;&quot;&apos; \xC3\xA9\">&lt;&amp;&gt;&quot;&apos; \xC3\xA9</a>");
  // Reading the printed text again must give the starting value, which shows that escaping and
  // unescaping undo each other for attributes and for text.
  kxXmlTree reread(tree.ToXml(), false, true);
  EXPECT_EQ(reread.GetAttribute("v"), special);
  EXPECT_EQ(reread.GetNode().data(), special);
}

TEST(kxXmlTree, ElementNamesWithADotPrintAsThemselves)
{
  kxXmlTree tree("<r><a.b x=\"1\">t</a.b></r>", false, true);
  // A dot separates path steps in a property tree by default, but GetChild must take the name
  // whole: "a.b" is one element here, not a "b" inside an "a". AddChild with a text does split at
  // dots.
  auto dotted = tree.GetChild("a.b");
  ASSERT_NE(dotted, nullptr);
  EXPECT_EQ(dotted->GetName(), "a.b");
  EXPECT_EQ(dotted->ToXml(), "<a.b x=\"1\">t</a.b>");
  EXPECT_EQ(tree.ToXml(), "<r><a.b x=\"1\">t</a.b></r>");
}

TEST(kxXmlTree, TrimsElementTextsButNotAttributeValues)
{
  // Both elements have blanks around their text and inside an attribute value, so the trimmed tree
  // shows that the two are treated differently, on the root and on a nested element alike.
  const kxString text = "<a v=\" v \">  t \n<b w=\" w \">\t u\r\n</b></a>";
  kxXmlTree trimmed(text, true, true);
  EXPECT_EQ(trimmed.GetNode().data(), "t");
  EXPECT_EQ(trimmed.GetAttribute("v"), " v ");
  EXPECT_EQ(trimmed.GetChild("b")->GetNode().data(), "u");
  EXPECT_EQ(trimmed.GetChild("b")->GetAttribute("w"), " w ");

  kxXmlTree untrimmed(text, false, true);
  EXPECT_EQ(untrimmed.GetNode().data(), "  t \n");
}

TEST(kxXmlTree, SetsReadsAndRemovesAttributes)
{
  kxXmlTree tree("<a z=\"1\" b=\"2\"/>", false, true);
  EXPECT_EQ(tree.GetAttribute("missing"), "");
  EXPECT_FALSE(tree.HasAttribute("missing"));
  // Names come in document order, not sorted: "z" stays before "b".
  EXPECT_EQ(tree.GetAttributeNames(), (cNames{"z", "b"}));

  tree.SetAttribute("path", "x");
  EXPECT_EQ(tree.GetAttribute("path"), "x");
  // Setting an existing name replaces its value and adds no second entry, so "path" is listed once
  // below.
  tree.SetAttribute("path", "y");
  EXPECT_EQ(tree.GetAttribute("path"), "y");
  EXPECT_EQ(tree.GetAttributeNames(), (cNames{"z", "b", "path"}));

  tree.RemoveAttribute("z");
  tree.RemoveAttribute("missing");
  EXPECT_EQ(tree.GetAttributeNames(), (cNames{"b", "path"}));

  kxXmlTree single("<a only=\"1\"><c/></a>", false, true);
  single.RemoveAttribute("only");
  // Removing the last attribute must also remove the node that holds the attributes. The second
  // removal further down then runs with no such node at all and must change nothing.
  EXPECT_EQ(single.GetNode().count("<xmlattr>"), 0u);
  EXPECT_TRUE(single.GetAttributeNames().empty());
  EXPECT_EQ(single.ToXml(), "<a><c/></a>");
  single.RemoveAttribute("only");
  EXPECT_EQ(single.ToXml(), "<a><c/></a>");
}

TEST(kxXmlTree, FindsChildrenByNameInDocumentOrder)
{
  // The attribute "k" is there because attributes are stored as a child node of the element.
  // GetAllChildren must leave that node out while it still lists the comment.
  kxXmlTree tree("<a k=\"v\"><I n=\"1\"/><!--c--><J/><I n=\"2\"/></a>", false, true);
  tree.AddChild("I")->SetAttribute("n", "3");

  EXPECT_EQ(tree.GetChild("I")->GetAttribute("n"), "1");
  // Names are matched by case: "i" does not find "I".
  EXPECT_EQ(tree.GetChild("i"), nullptr);
  auto images = tree.GetChildren("I");
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[1]->GetAttribute("n"), "2");
  EXPECT_EQ(images[2]->GetAttribute("n"), "3");
  EXPECT_TRUE(tree.GetChildren("K").empty());
  EXPECT_EQ(GetNames(tree.GetAllChildren()), (cNames{"I", "<xmlcomment>", "J", "I", "I"}));
}

TEST(kxXmlTree, ViewsShareTheDocument)
{
  auto root = kxXmlTree::Create("<a/>", false, true);
  auto child = root->AddChild("b");
  // Comparing addresses proves that both views refer to the same node and not to equal copies.
  EXPECT_EQ(&root->GetChild("b")->GetNode(), &child->GetNode());

  child->SetText("t");
  root.reset();
  // The child keeps the document alive.
  auto parent = child->GetParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetName(), "a");
  EXPECT_EQ(parent->ToXml(), "<a><b>t</b></a>");
}

TEST(kxXmlTree, AddChildPathsDescendAndNameTheLastElement)
{
  kxXmlTree tree("<r><a/></r>", false, true);
  // "a.b" goes down into the "a" that exists, while "c.d" below has to create "c" first. In both
  // cases only the last step is a new leaf, and the returned view is on it.
  auto nested = tree.AddChild("a.b");
  EXPECT_EQ(nested->GetName(), "b");
  nested->SetAttribute("x", "1");
  tree.AddChild("c.d");
  EXPECT_EQ(tree.ToXml(), "<r><a><b x=\"1\"/></a><c><d/></c></r>");
  EXPECT_EQ(nested->ToXml(), "<b x=\"1\"/>");
}

TEST(kxXmlTree, AddsDeepCopiesOfElements)
{
  kxXmlTree source("<s><e k=\"1\"><f/></e></s>", false, true);
  kxXmlTree target("<t/>", false, true);
  auto copy = target.AddChild(*source.GetChild("e"));
  EXPECT_EQ(copy->GetName(), "e");
  // Changing "k" to 2 in the target must leave 1 in the source, which holds only if AddChild
  // copied the element.
  copy->SetAttribute("k", "2");
  EXPECT_EQ(source.GetChild("e")->GetAttribute("k"), "1");
  EXPECT_EQ(target.ToXml(), "<t><e k=\"2\"><f/></e></t>");

  // An element appended inside itself gets a copy of its former self.
  auto element = source.GetChild("e");
  // Source and destination are the same node, so the copy has to be complete before it is
  // inserted. The "e" holding "f" gains one inner "e" that holds just "f", not a further "e".
  element->AddChild(*element);
  EXPECT_EQ(source.ToXml(), "<s><e k=\"1\"><f/><e k=\"1\"><f/></e></e></s>");
}

TEST(kxXmlTree, RemovesTheViewedChildOnly)
{
  kxXmlTree tree("<a><I n=\"1\"/><I n=\"2\"><g/></I></a>", false, true);
  auto second = tree.GetChildren("I")[1];
  // "g" is a grandchild of the viewed element, and RemoveChild takes out direct children only, so
  // the document stays as it was.
  tree.RemoveChild(*second->GetChild("g"));
  EXPECT_EQ(tree.ToXml(), "<a><I n=\"1\"/><I n=\"2\"><g/></I></a>");
  // Both children are named "I". The one removed is picked by its node, not by its name, so the
  // first survives.
  tree.RemoveChild(*second);
  EXPECT_EQ(tree.ToXml(), "<a><I n=\"1\"/></a>");
}

TEST(kxXmlTree, FindsTheParentElement)
{
  kxXmlTree tree("<a><b/><c><d/></c></a>", false, true);
  auto d = tree.GetChild("c")->GetChild("d");
  EXPECT_EQ(d->GetParent()->GetName(), "c");
  EXPECT_EQ(&d->GetParent()->GetNode(), &tree.GetChild("c")->GetNode());
  // Above the root element lies the invisible root with an empty name, and only that one has no
  // parent. Code that climbs until null therefore passes one level that is not an element.
  auto top = tree.GetParent();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetName(), "");
  EXPECT_EQ(top->GetParent(), nullptr);
}
