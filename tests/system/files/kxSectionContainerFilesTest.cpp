#include <fstream>
#include <iterator>
#include <ostream>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxException.h"
#include "kxSectionContainer.h"
#include "kxSectionContainerFiles.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
kxString ReadWhole(const kxString& path)
{
  std::ifstream file(path, std::ios::binary);
  return kxString(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteWhole(const kxString& path, const kxString& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

struct cPathCase
{
  const char* mName;
  bool mStored;
  // "{folder}" stands for an existing folder holding file.txt.
  kxString mStoredValue;
  bool mKept;
};

using kxSectionContainerPathTest = testing::TestWithParam<cPathCase>;
} // namespace

TEST_P(kxSectionContainerPathTest, KeepsOnlyAStoredPathThatExists)
{
  const cPathCase& c = GetParam();
  const kxString folder = kxTestSandbox::MakeFolder("existing");
  WriteWhole(folder + "file.txt", "x");
  kxString stored = c.mStoredValue;
  if (stored.rfind("{folder}", 0) == 0)
    stored.replace(0, 8, folder);
  kxSectionContainer preferences({{"Other", {{"K", "v"}}}});
  if (c.mStored)
    preferences.GetOrCreateSection("Settings").SetParameter("InputFolderName", stored);

  kxSectionContainerFiles::SetPathIfNotExisting(preferences, "Settings", "InputFolderName",
                                                "/given/path/");
  EXPECT_EQ(preferences.GetParameter("Settings", "InputFolderName"),
            c.mKept ? stored : kxString("/given/path/"));
  EXPECT_EQ(preferences.GetParameter("Other", "K"), "v");
}

INSTANTIATE_TEST_SUITE_P(
  Values, kxSectionContainerPathTest,
  testing::Values(cPathCase{"ExistingFolder", true, "{folder}", true},
                  cPathCase{"ExistingFile", true, "{folder}file.txt", true},
                  cPathCase{"Missing", true, "{folder}missing/", false},
                  cPathCase{"Empty", true, "", false},
                  // The existence test throws for a path that climbs above the root.
                  cPathCase{"Untestable", true, "/../outside", false},
                  cPathCase{"Absent", false, "", false}),
  kxTestRowName());

TEST(kxSectionContainer, XmlFileRoundTrip)
{
  const kxString path = kxTestSandbox::MakeFolder("xml") + "container.xml";
  const kxSectionContainer written({{"A", {{"x", "1"}, {"y", "a & b"}}}, {"B", {}}});
  kxSectionContainerFiles::WriteXmlFile(written, path);
  EXPECT_EQ(ReadWhole(path), "<SectionContainer><A x=\"1\" y=\"a &amp; b\"/><B/></SectionContainer>");

  kxSectionContainer read({{"A", {{"x", "old"}, {"z", "kept"}}}, {"C", {{"k", "kept"}}}});
  kxSectionContainerFiles::ReadXmlFile(read, path);
  EXPECT_EQ(read.ToString(), "[A]\nx = 1\ny = a & b\nz = kept\n[B]\n[C]\nk = kept\n");
}

TEST(kxSectionContainer, XmlFileReadSkipsCommentsAndMissingFiles)
{
  const kxString folder = kxTestSandbox::MakeFolder("xml");
  kxSectionContainer read({{"A", {{"x", "old"}}}});
  kxSectionContainerFiles::ReadXmlFile(read, folder + "missing.xml");
  EXPECT_EQ(read.ToString(), "[A]\nx = old\n");

  WriteWhole(folder + "commented.xml",
             "<?xml version=\"1.0\"?>\n<Root>\n  <!-- note -->\n  <A x=\"new\">text</A>\n</Root>\n");
  kxSectionContainerFiles::ReadXmlFile(read, folder + "commented.xml");
  EXPECT_EQ(read.ToString(), "[A]\nx = new\n");
}

TEST(kxSectionContainer, XmlFileErrorsReachTheCaller)
{
  const kxString folder = kxTestSandbox::MakeFolder("xml");
  WriteWhole(folder + "broken.xml", "<SectionContainer><A x=\"1\"></SectionContainer>");
  kxSectionContainer read({{"A", {{"x", "old"}}}});
  EXPECT_THROW(kxSectionContainerFiles::ReadXmlFile(read, folder + "broken.xml"), kxArgumentException);
  EXPECT_EQ(read.ToString(), "[A]\nx = old\n");

  const kxString unwritable = folder + "no/such/folder/container.xml";
  try
  {
    kxSectionContainerFiles::WriteXmlFile(read, unwritable);
    FAIL();
  }
  catch (const kxException& e)
  {
    EXPECT_EQ(e.GetDescription(), "kxFileTools::WriteStringIntoFile:: Could not open file " + unwritable);
  }
}
