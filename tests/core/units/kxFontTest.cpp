/*
 * Checks a font that is at the same time an XML tag, with family, size and three style flags as
 * its attributes. New fonts start from one shared default font, and reading XML overwrites the
 * values that the element carries. Copies, assignments and clones take over name and values but
 * keep attributes of their own, so that a change by name stays within one font.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "kxFont.h"
#include "kxObserver.h"

namespace
{
TEST(kxFont, DefaultFont)
{
  // The addresses are compared because each call has to return the same object, not just an equal
  // one.
  const kxFont& font = kxFont::GetDefaultFont();
  EXPECT_EQ(&font, &kxFont::GetDefaultFont());
  EXPECT_EQ(font.GetName(), "kxFont");
  EXPECT_EQ(kxFont::GetTagName(), "kxFont");
  EXPECT_EQ(font.mFamily.mValue, "Segoe UI");
  EXPECT_EQ(font.mSize.mValue, 9u);
  EXPECT_FALSE(font.mBold.mValue || font.mItalic.mValue || font.mUnderline.mValue);
  EXPECT_EQ(font.ToXml(), "<kxFont mFamily=\"Segoe UI\" mSize=\"9\" mBold=\"false\" mItalic=\"false\" "
                          "mUnderline=\"false\"/>\n");
}

TEST(kxFont, ConstructorsStartFromTheDefault)
{
  kxFont named("Caption");
  EXPECT_EQ(named.GetName(), "Caption");
  // The names differ here, "Caption" and "kxFont", and the fonts are equal all the same.
  EXPECT_TRUE(named == kxFont::GetDefaultFont());
  EXPECT_TRUE(kxFont() == kxFont::GetDefaultFont());
  kxFont given("Mono", 11);
  EXPECT_EQ(given.GetName(), "kxFont");
  EXPECT_EQ(given.mFamily.mValue, "Mono");
  EXPECT_EQ(given.mSize.mValue, 11u);
  EXPECT_EQ(given.GetAttrNames(),
            (std::vector<kxString>{"mFamily", "mSize", "mBold", "mItalic", "mUnderline"}));
}

TEST(kxFont, EqualityComparesEveryValueButTheTagName)
{
  // Every entry changes a single value of a fresh font, so a comparison that leaves out one of the
  // five fails for that entry.
  const std::function<void(kxFont&)> changes[] = {
    [](kxFont& f) { f.mFamily.mValue = "Other"; }, [](kxFont& f) { f.mSize.mValue = 10; },
    [](kxFont& f) { f.mBold.mValue = true; },      [](kxFont& f) { f.mItalic.mValue = true; },
    [](kxFont& f) { f.mUnderline.mValue = true; },
  };
  for (const auto& change : changes)
  {
    kxFont font;
    change(font);
    EXPECT_TRUE(font != kxFont::GetDefaultFont());
    EXPECT_FALSE(font == kxFont::GetDefaultFont());
  }
}

TEST(kxFont, ReadsTheAttributesItCarries)
{
  kxFont font;
  font.FromXml("<kxFont mSize=\"12\" mBold=\"1\"/>");
  EXPECT_EQ(font.mSize.mValue, 12u);
  EXPECT_TRUE(font.mBold.mValue);
  EXPECT_EQ(font.mFamily.mValue, "Segoe UI");
  EXPECT_FALSE(font.mItalic.mValue || font.mUnderline.mValue);

  // The element is called "Font" and the tag waits for "kxFont", so its size is not taken.
  kxFont untouched;
  untouched.FromXml("<Font mSize=\"12\"/>");
  EXPECT_TRUE(untouched == kxFont::GetDefaultFont());
}

TEST(kxFont, CopiesAndClonesPrintAndReadBack)
{
  kxFont source("Caption");
  // Quotes, ampersand and angle brackets have to be escaped when printed; the read at the end of
  // the test shows that they survive.
  source.mFamily.mValue = "Fira \"Sans\" & <Co>";
  source.mSize.mValue = 14;
  source.mItalic.mValue = true;
  kxObserver observer;
  source.mSubject.Attach(&observer);

  kxFont copy(source);
  EXPECT_EQ(copy.GetName(), "Caption");
  EXPECT_TRUE(copy == source);
  EXPECT_FALSE(copy.mSubject.HasObservers());
  // The copy's attributes are its own.
  copy.GetAttr("mSize").FromString("20");
  EXPECT_EQ(copy.mSize.mValue, 20u);
  EXPECT_EQ(source.mSize.mValue, 14u);

  kxFont assigned;
  assigned = source;
  EXPECT_EQ(assigned.GetName(), "Caption");
  EXPECT_TRUE(assigned == source);
  // The lookup has to lead to the assigned font's own mBold. An assignment that took over the
  // attribute pointers would switch the source instead.
  assigned.GetAttr("mBold").FromString("true");
  EXPECT_TRUE(assigned.mBold.mValue);
  EXPECT_FALSE(source.mBold.mValue);

  std::unique_ptr<kxXmlTag> clone = source.Clone();
  // The name has to match that of the clone, since FromXml looks for an element with the tag's
  // name.
  kxFont read("Caption");
  read.FromXml(clone->ToXml());
  EXPECT_TRUE(read == source);
}
} // namespace
