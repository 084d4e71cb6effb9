#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxNoSuchParameterException.h"
#include "kxNoSuchSectionException.h"
#include "kxSectionContainer.h"
#include "kxXmlTree.h"

namespace
{
kxSectionContainer MakeContainer()
{
  kxSectionContainer container;
  container.GetOrCreateSection("a").SetParameter("key", "lower");
  container.GetOrCreateSection("Zeta").SetParameter("k", "upper");
  container.GetOrCreateSection("ab").SetParameter("k", "longer");
  return container;
}
} // namespace

TEST(kxSectionContainer, IteratesAndDumpsInByteOrder)
{
  kxSectionContainer container = MakeContainer();
  container.GetSection("a").SetParameter("b", "1");
  container.GetSection("a").SetParameter("B", "2");
  container.GetSection("a").SetParameter("bb", "3");
  EXPECT_EQ(container.ToString(),
            "[Zeta]\nk = upper\n[a]\nB = 2\nb = 1\nbb = 3\nkey = lower\n[ab]\nk = longer\n");
  EXPECT_EQ(kxSectionContainer().ToString(), "");
}

TEST(kxSectionContainer, SetParameterNeverCreatesASection)
{
  kxSectionContainer container;
  try
  {
    container.SetParameter("Missing", "key", "value");
    FAIL();
  }
  catch (const kxNoSuchSectionException& e)
  {
    EXPECT_EQ(e.GetDescription(), "kxSectionContainer::GetSection: Missing");
  }
  EXPECT_TRUE(container.IsEmpty());
  container.GetOrCreateSection("Missing").SetParameter("key", "value");
  EXPECT_EQ(container.GetParameter("Missing", "key"), "value");
}

TEST(kxSectionContainer, MissingKeyThrowsNoSuchParameter)
{
  kxSectionContainer container = MakeContainer();
  EXPECT_FALSE(container.HasParameter("a", "nope"));
  EXPECT_FALSE(container.HasParameter("nope", "key"));
  try
  {
    container.GetParameter("a", "nope");
    FAIL();
  }
  catch (const kxNoSuchParameterException& e)
  {
    EXPECT_EQ(e.GetName(), "kxNoSuchParameter");
    EXPECT_EQ(e.GetDescription(), "kxParameterSection::GetParameter: nope");
  }
}

TEST(kxSectionContainer, AddSectionMergesIntoAnExistingSection)
{
  kxSectionContainer container;
  container.GetOrCreateSection("S").SetParameter("keep", "1");
  container.GetSection("S").SetParameter("over", "old");
  auto given = std::make_unique<kxParameterSection>();
  given->SetParameter("over", "new");
  given->SetParameter("added", "2");
  kxParameterSection& stored = container.AddSection("S", std::move(given));
  EXPECT_EQ(&stored, &container.GetSection("S"));
  EXPECT_EQ(stored.ToString(), "added = 2\nkeep = 1\nover = new\n");
}

TEST(kxSectionContainer, CopiesAreDeepAndSelfOperationsChangeNothing)
{
  kxSectionContainer source = MakeContainer();
  kxSectionContainer copy(source);
  copy.SetParameter("a", "key", "changed");
  EXPECT_EQ(source.GetParameter("a", "key"), "lower");

  const kxString before = source.ToString();
  source.Merge(source);
  source.GetSection("a").Merge(source.GetSection("a"));
  kxSectionContainer& alias = source;
  source = alias;
  EXPECT_EQ(source.ToString(), before);

  kxSectionContainer assigned;
  assigned.GetOrCreateSection("old");
  assigned = source;
  EXPECT_FALSE(assigned.HasSection("old"));
  EXPECT_EQ(assigned.ToString(), before);
}

TEST(kxSectionContainer, MoveAssignmentExchangesContents)
{
  kxSectionContainer target;
  target.GetOrCreateSection("target");
  kxSectionContainer source = MakeContainer();
  target = std::move(source);
  EXPECT_TRUE(target.HasSection("Zeta"));
  EXPECT_TRUE(source.HasSection("target"));
  kxSectionContainer moved(std::move(target));
  EXPECT_TRUE(moved.HasSection("Zeta"));
  EXPECT_TRUE(target.IsEmpty());
}

TEST(kxSectionContainer, MergeOverwritesEqualKeysAndKeepsTheRest)
{
  kxSectionContainer target = MakeContainer();
  kxSectionContainer other;
  other.GetOrCreateSection("a").SetParameter("key", "merged");
  other.GetSection("a").SetParameter("extra", "x");
  other.GetOrCreateSection("new").SetParameter("n", "1");
  target.Merge(other);
  EXPECT_EQ(target.GetParameter("a", "key"), "merged");
  EXPECT_EQ(target.GetParameter("a", "extra"), "x");
  EXPECT_EQ(target.GetParameter("Zeta", "k"), "upper");
  other.SetParameter("new", "n", "2");
  EXPECT_EQ(target.GetParameter("new", "n"), "1");
}

TEST(kxSectionContainer, RenameSection)
{
  kxSectionContainer container = MakeContainer();
  EXPECT_THROW(container.RenameSection("a", "a"), kxArgumentException);
  try
  {
    container.RenameSection("a", "ab");
    FAIL();
  }
  catch (const kxArgumentException& e)
  {
    EXPECT_EQ(e.GetDescription(), "kxSectionContainer::RenameSection: cannot rename, section exist");
  }
  container.RenameSection("absent", "other");
  EXPECT_FALSE(container.HasSection("other"));
  const kxParameterSection* section = &container.GetSection("a");
  container.RenameSection("a", "b");
  EXPECT_FALSE(container.HasSection("a"));
  EXPECT_EQ(&container.GetSection("b"), section);
}

TEST(kxParameterSection, TextForms)
{
  kxParameterSection section;
  section.SetParameter("text", "tab\there\nnew\rret\\x");
  EXPECT_EQ(section.ToString(), "text = tab\\there\\nnew\\rret\\x\n");
  section.SetParameter("f", 0.5f);
  section.SetParameter("g", 1234567.0f);
  EXPECT_EQ(section.GetParameter("f"), "0.5");
  EXPECT_EQ(section.GetParameter("g"), "1.23457e+06");
  EXPECT_EQ(section.GetParameterOr("none", "fallback"), "fallback");
  section.RemoveParameter("none");
  section.RemoveParameter("text");

  kxParameterSection cut;
  cut.SetParameter("k", "123456"); // "k = 123456" is 10 characters
  EXPECT_EQ(cut.ToStringCut(10), "k = 123456\n");
  EXPECT_EQ(cut.ToStringCut(9), "k = 12...\n");

  std::ostringstream printed;
  cut.Print(printed);
  EXPECT_EQ(printed.str(), "k = 123456\n");
}

TEST(kxParameterSection, XmlAttributesRoundTrip)
{
  kxParameterSection written({{"x", "1"}, {"text", "a<b & \"c\""}, {"empty", ""}});
  kxXmlTree node("<Section/>", false, true);
  written.WriteXml(node);
  EXPECT_EQ(node.ToXml(), "<Section empty=\"\" text=\"a&lt;b &amp; &quot;c&quot;\" x=\"1\"/>");

  kxParameterSection read({{"x", "old"}, {"kept", "mine"}});
  read.ReadXml(kxXmlTree(node.ToXml(), false, true));
  EXPECT_EQ(read.ToString(), "empty = \nkept = mine\ntext = a<b & \"c\"\nx = 1\n");
}
