// The format decision from page 0's description: OME-XML and ImageJ text
// that contradict the pages fall back to plain TIFF, and -if restricts the
// formats tried. OME elements nested where they do not belong are ignored.
// A page chain that breaks off, or a file cut inside a page, is described and
// converted as far as whole pages go, with a warning in the answer. A
// damaged TIFF that nothing can be described of says what is damaged.

#include <unistd.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxProcessRunner.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVxfTestReader.h"

namespace
{
std::string Ome(const std::string& images)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OME "
         "xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">" +
         images + "</OME>";
}

std::string OmeImage(const std::string& name, const std::string& pixels, const std::string& children)
{
  return "<Image ID=\"Image:" + name + "\" Name=\"" + name + "\"><Pixels ID=\"P\" Type=\"uint8\" " +
         pixels + ">" + children + "</Pixels></Image>";
}

struct cRow
{
  const char* mName;
  std::string mDescription;
  uint32_t mPages;
  std::vector<std::string> mOptions;
  // One entry per expected image: format, DataSizeV, ExtentMax, dataSetName, imageIndex.
  std::vector<std::array<std::string, 5>> mImages;
  uint32_t mWidth = 6;
  uint32_t mHeight = 4;
  // Resolution tags (32-bit floats) in pixels per centimetre, 0 for none.
  double mResolutionPerCm = 0;
};

std::ostream& operator<<(std::ostream& stream, const cRow& row)
{
  return stream << row.mName;
}

const std::string kPixels4 =
  "DimensionOrder=\"XYZCT\" SizeX=\"6\" SizeY=\"4\" SizeZ=\"2\" SizeC=\"2\" SizeT=\"1\"";
// A 2 x 2 single-page OME-TIFF whose TiffData/UUID holds other elements:
// they are content of the UUID, never images of the file.
std::string NestedInUuid(const std::string& uuid)
{
  const std::string pixels = "<Pixels SizeX=\"2\" SizeY=\"2\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\" "
                             "DimensionOrder=\"XYZCT\" Type=\"uint8\">";
  return "<OME><Image>" + pixels + "<TiffData><UUID>" + uuid +
         "</UUID></TiffData></Pixels></Image></OME>";
}
const std::array<std::string, 5> kNestedImage = {"OME-TIFF", "2 2 1 1 1", "0 0 0", "image", "0"};

const std::string kImageJ = "ImageJ=1.54f\nimages=4\nchannels=2\nslices=2\nunit=um\nspacing=1.5\n";

const cRow kRows[] = {
  {"ome",
   Ome(OmeImage("cells",
                kPixels4 + " PhysicalSizeX=\"250\" PhysicalSizeXUnit=\"nm\" PhysicalSizeY=\"0.5\"", "")),
   4,
   {},
   {{"OME-TIFF", "6 4 2 2 1", "1.5 2 0", "cells", "0"}}},
  {"ome_two_images",
   Ome(
     OmeImage("a", "DimensionOrder=\"XYZCT\" SizeX=\"6\" SizeY=\"4\" SizeZ=\"2\" SizeC=\"1\" SizeT=\"1\"",
              "<TiffData IFD=\"0\" PlaneCount=\"2\"/>") +
     OmeImage("", "DimensionOrder=\"XYZCT\" SizeX=\"6\" SizeY=\"4\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"2\"",
              "<TiffData IFD=\"2\" PlaneCount=\"2\"/>")),
   4,
   {},
   {{"OME-TIFF", "6 4 2 1 1", "0 0 0", "a", "0"}, {"OME-TIFF", "6 4 1 1 2", "0 0 0", "Image2", "1"}}},
  // A second image without TiffData in a multi-image file is left out; its index stays a gap.
  {"ome_image_without_planes",
   Ome(
     OmeImage("a", "DimensionOrder=\"XYZCT\" SizeX=\"6\" SizeY=\"4\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\"",
              "") +
     OmeImage("b", "DimensionOrder=\"XYZCT\" SizeX=\"6\" SizeY=\"4\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\"",
              "<TiffData IFD=\"1\"/>")),
   4,
   {},
   {{"OME-TIFF", "6 4 1 1 1", "0 0 0", "b", "1"}}},
  {"ome_size_contradicts_pages",
   Ome(OmeImage(
     "c", "DimensionOrder=\"XYZCT\" SizeX=\"7\" SizeY=\"4\" SizeZ=\"2\" SizeC=\"2\" SizeT=\"1\"", "")),
   4,
   {},
   {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  // Claims past the file's pages: images, TiffData and channels past SizeC.
  {"ome_images_past_pages",
   Ome(OmeImage("a", kPixels4, "") + "<Image/><Image/><Image/><Image/>"),
   4,
   {},
   {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  {"ome_tiffdata_past_pages",
   Ome(OmeImage("a", kPixels4,
                "<TiffData IFD=\"0\"/><TiffData IFD=\"1\"/><TiffData IFD=\"2\"/><TiffData IFD=\"3\"/>"
                "<TiffData IFD=\"3\"/>")),
   4,
   {},
   {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  {"ome_channels_past_size",
   Ome(OmeImage("a", kPixels4, "<Channel SamplesPerPixel=\"0\"/><Channel/><Channel/>")),
   4,
   {},
   {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  {"ome_bad_order",
   Ome(OmeImage(
     "c", "DimensionOrder=\"XYQCT\" SizeX=\"6\" SizeY=\"4\" SizeZ=\"2\" SizeC=\"2\" SizeT=\"1\"", "")),
   4,
   {},
   {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  {"ome_not_well_formed",
   "<OME><Image><Pixels></OME>",
   4,
   {},
   {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  {"ome_nested_in_uuid", NestedInUuid("<OME><Image>x</Image></OME>"), 1, {}, {kNestedImage}, 2, 2},
  {"ome_text_around_nested",
   NestedInUuid("urn:a<OME><Image Name=\"inner\">x</Image></OME>b"),
   1,
   {},
   {kNestedImage},
   2,
   2},
  {"ome_whole_image_in_uuid",
   NestedInUuid(
     "<OME><Image Name=\"phantom\"><Pixels SizeX=\"2\" SizeY=\"2\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\" "
     "DimensionOrder=\"XYZCT\" Type=\"uint8\"><TiffData IFD=\"0\"/></Pixels></Image></OME>"),
   1,
   {},
   {kNestedImage},
   2,
   2},
  {"ome_tiffdata_in_uuid",
   NestedInUuid("<TiffData><UUID>x</UUID></TiffData>"),
   1,
   {},
   {kNestedImage},
   2,
   2},
  {"ome_unit_pixel",
   Ome(OmeImage("p", kPixels4 + " PhysicalSizeX=\"1\" PhysicalSizeXUnit=\"pixel\" PhysicalSizeZ=\"-2\"",
                "")),
   4,
   {},
   {{"OME-TIFF", "6 4 2 2 1", "0 0 0", "p", "0"}}},
  {"imagej", kImageJ, 4, {}, {{"ImageJ TIFF", "6 4 2 2 1", "0 0 3", "image", "0"}}},
  {"imagej_count_contradicts",
   "ImageJ=1.54f\nimages=4\nchannels=3\nslices=2\n",
   4,
   {},
   {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  {"imagej_read_as_tiff", kImageJ, 4, {"-if", "Tiff"}, {{"TIFF", "6 4 4 1 1", "0 0 0", "image", "0"}}},
  {"imagej_not_ome", kImageJ, 4, {"-if", "OmeTiff"}, {}},
  // Float tags mean their shortest decimal: 0.2 and 0.1 pixels per µm are 5 and 10 µm, 0.3 per cm 33333.33 µm.
  {"imagej_resolution_0_2",
   "ImageJ=1.54f\nimages=1\nunit=um\n",
   1,
   {},
   {{"ImageJ TIFF", "6 4 1 1 1", "30 20 0", "image", "0"}},
   6,
   4,
   0.2},
  {"imagej_resolution_0_1",
   "ImageJ=1.54f\nimages=1\nunit=micron\n",
   1,
   {},
   {{"ImageJ TIFF", "6 4 1 1 1", "60 40 0", "image", "0"}},
   6,
   4,
   0.1},
  {"cm_resolution_0_3",
   "",
   1,
   {},
   {{"TIFF", "6 4 1 1 1", "200000 133333.333 0", "image", "0"}},
   6,
   4,
   0.3},
  {"plain_not_imagej", "", 4, {"-if", "ImageJTiff"}, {}},
  {"unknown_format_id", "", 4, {"-if", "Png"}, {}},
};

class kxConverterDescriptionTest : public testing::TestWithParam<cRow>
{
};
} // namespace

TEST_P(kxConverterDescriptionTest, DecidesFormatFromContent)
{
  const cRow& row = GetParam();
  std::string path = kxTestSandbox::MakeFolder(row.mName) + "image.tif";
  kxTestTiffWriter writer;
  writer.mWidth = row.mWidth;
  writer.mHeight = row.mHeight;
  writer.mPages = row.mPages;
  writer.mDescription = row.mDescription;
  writer.mResolutionPerCm = row.mResolutionPerCm;
  writer.Write(path);
  std::vector<std::string> arguments = {"-d", "-l", "none"};
  arguments.insert(arguments.end(), row.mOptions.begin(), row.mOptions.end());
  arguments.push_back("-i");
  arguments.push_back(path);
  kxConverterRun run = kxConverterRun::Run(arguments);
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), row.mImages.size()) << run.mOutput;
  for (size_t i = 0; i < row.mImages.size(); ++i)
  {
    auto attributes = documents[0].mImages[i].mAttributes;
    EXPECT_EQ(attributes["fileformat"], row.mImages[i][0]);
    EXPECT_EQ(attributes["DataSizeV"], row.mImages[i][1]);
    EXPECT_EQ(attributes["ExtentMax"], row.mImages[i][2]);
    EXPECT_EQ(attributes["dataSetName"], row.mImages[i][3]);
    EXPECT_EQ(attributes["imageIndex"], row.mImages[i][4]);
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptions, kxConverterDescriptionTest, testing::ValuesIn(kRows),
                         kxTestRowName());

// OME-XML goes through the readers' hardened XML entry: a document type is
// refused, never expanded, and the file is read as the TIFF it is, saying why
// in the answer, where the program reads it.
TEST(kxConverterDescriptionTest, ReadsOmeXmlWithADocumentTypeAsTiffAndSaysWhy)
{
  const std::string path = kxTestSandbox::MakeFolder("omedoctype") + "image.tif";
  kxTestTiffWriter writer;
  writer.mWidth = 6;
  writer.mHeight = 4;
  writer.mPages = 4;
  writer.mDescription =
    "<!DOCTYPE OME [<!ENTITY n \"cells\">]>\n" + Ome(OmeImage("&n;", kPixels4, ""))
                                                   .substr(std::string("<?xml version=\"1.0\" "
                                                                       "encoding=\"UTF-8\"?>")
                                                             .size());
  writer.Write(path);
  const kxConverterRun run = kxConverterRun::Run({"-d", "-l", "warning", "-i", path});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 1u) << run.mOutput;
  EXPECT_EQ(documents[0].mImages[0].mAttributes.at("fileformat"), "TIFF");
  const std::string warning = "channels and time points cannot be told apart: the OME-XML declares a "
                              "document type (line 1); read as a plain stack";
  EXPECT_NE(run.mOutput.find("<Warning text=\"" + warning + "\"/>"), std::string::npos) << run.mOutput;
  EXPECT_NE(run.mError.find("warning: " + path + ": " + warning), std::string::npos) << run.mError;
}

namespace
{
const char* const kPrlimit = "/usr/bin/prlimit";

// The converter run with `arguments` in an address space of `bytes`.
kxProcessRunner::cResult RunUnderLimit(uint64_t bytes, const std::vector<std::string>& arguments)
{
  kxProcessRunner::cRequest request;
  request.mProgram = kPrlimit;
  request.mArguments = {"--as=" + std::to_string(bytes), "--", kxConverterRun::GetConverterPath()};
  request.mArguments.insert(request.mArguments.end(), arguments.begin(), arguments.end());
  request.mTimeout = std::chrono::seconds(60);
  request.mCollectStandardError = true;
  return kxProcessRunner::Run(request);
}
} // namespace

// An OME-XML of a million empty images on one page is refused once the
// images pass the page, so that building a record per image cannot exhaust
// an address-space limit that the file as TIFF fits well within.
TEST(kxConverterDescriptionTest, ReadsOmeXmlThatClaimsMoreImagesThanItsPagesAsTiffUnderAMemoryLimit)
{
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the address sanitizer's shadow memory exceeds any limit tested";
  if (access(kPrlimit, X_OK) != 0)
    GTEST_SKIP() << "no " << kPrlimit;
  const std::string path = kxTestSandbox::MakeFolder("omemillion") + "many.ome.tif";
  kxTestTiffWriter writer;
  writer.mWidth = 64;
  writer.mHeight = 48;
  writer.mBits = 16;
  writer.mDescription = "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">";
  for (int i = 0; i < (1 << 20); ++i)
    writer.mDescription += "<Image/>";
  writer.mDescription += "</OME>";
  writer.Write(path);

  const kxProcessRunner::cResult result = RunUnderLimit(250000000, {"-d", "-l", "warning", "-i", path});
  ASSERT_EQ(result.mOutcome, kxProcessRunner::OutcomeExited)
    << result.mErrorText << result.mStandardError;
  ASSERT_EQ(result.mExitCode, 0) << result.mStandardError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(result.mStandardOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 1u) << result.mStandardOutput;
  EXPECT_EQ(documents[0].mImages[0].mAttributes.at("fileformat"), "TIFF");
  EXPECT_EQ(documents[0].mImages[0].mAttributes.at("DataSizeV"), "64 48 1 1 1");
  EXPECT_EQ(result.mStandardError,
            "warning: " + path +
              ": channels and time points cannot be told apart: the OME-XML claims more planes "
              "than the 1 page of its files; read as a plain stack\n");
}

// An intact OME-TIFF whose 8 MiB description does not fit a small address
// space is short of memory, not damaged, wherever the allocation fails (in
// libtiff or in the converter): from the smallest limit that the converter
// starts under upwards, every answer is the one line of a describe that ran
// out of memory, until the whole image fits.
TEST(kxConverterDescriptionTest, AnIntactFileThatDoesNotFitTheMemoryIsShortOfMemoryNotDamaged)
{
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the address sanitizer's shadow memory exceeds any limit tested";
  if (access(kPrlimit, X_OK) != 0)
    GTEST_SKIP() << "no " << kPrlimit;
  const std::string path = kxTestSandbox::MakeFolder("omelarge") + "large.ome.tif";
  kxTestTiffWriter writer;
  writer.mWidth = 16;
  writer.mHeight = 8;
  const std::string comment = "<!--" + std::string(8u << 20, 'x') + "-->";
  writer.mDescription = Ome(comment + OmeImage("cells",
                                               "DimensionOrder=\"XYZCT\" SizeX=\"16\" SizeY=\"8\" "
                                               "SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\"",
                                               "<TiffData IFD=\"0\" PlaneCount=\"1\"/>"));
  writer.Write(path);

  bool whole = false;
  int shortOfMemory = 0;
  for (uint64_t megabytes = 16; !whole && megabytes <= 128; megabytes += 2)
  {
    // Below some limit the libraries cannot even be loaded.
    if (!RunUnderLimit(megabytes << 20, {"--version"}).IsSuccess())
      continue;
    const kxProcessRunner::cResult result =
      RunUnderLimit(megabytes << 20, {"-d", "-l", "warning", "-i", path});
    const std::string limit = std::to_string(megabytes) + " MiB: ";
    ASSERT_EQ(result.mOutcome, kxProcessRunner::OutcomeExited) << limit << result.mStandardError;
    if (result.mExitCode == 1)
    {
      EXPECT_EQ(result.mStandardError, "error: " + path + ": not enough memory while describing\n")
        << limit;
      EXPECT_EQ(result.mStandardOutput, "") << limit;
      ++shortOfMemory;
      continue;
    }
    ASSERT_EQ(result.mExitCode, 0) << limit << result.mStandardError;
    const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(result.mStandardOutput);
    ASSERT_EQ(documents.size(), 1u) << limit << result.mStandardOutput;
    ASSERT_EQ(documents[0].mImages.size(), 1u) << limit << result.mStandardError;
    EXPECT_EQ(documents[0].mImages[0].mAttributes.at("fileformat"), "OME-TIFF") << limit;
    EXPECT_EQ(documents[0].mImages[0].mAttributes.at("DataSizeV"), "16 8 1 1 1") << limit;
    whole = true;
  }
  EXPECT_GT(shortOfMemory, 0);
  EXPECT_TRUE(whole);
}

namespace
{
struct cCutChainRow
{
  const char* mName;
  // Where page 2's next-directory offset is made to point, given the file size.
  uint32_t (*mNext)(uint32_t fileSize);
};

std::ostream& operator<<(std::ostream& stream, const cCutChainRow& row)
{
  return stream << row.mName;
}

class kxCutPageChainTest : public testing::TestWithParam<cCutChainRow>
{
};
} // namespace

TEST_P(kxCutPageChainTest, DescribesAndConvertsThePagesBeforeTheBreakAndWarnsThatTheFileEndsEarly)
{
  const std::string folder = kxTestSandbox::MakeFolder(GetParam().mName);
  const std::string path = folder + "stack.tif";
  kxTestTiffWriter writer;
  writer.mPages = 6;
  writer.Write(path);
  const uint32_t size = static_cast<uint32_t>(kxReadWholeTestFile(path).size());
  kxTestTiffWriter::BreakChainAfter(path, 2, GetParam().mNext(size));

  kxConverterRun run = kxConverterRun::Run({"-d", "-i", path});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 1u) << run.mOutput;
  EXPECT_EQ(documents[0].mImages[0].mAttributes["DataSizeV"], "7 5 3 1 1");
  const std::string warning = "the file ends early: no page after page 3 can be read";
  EXPECT_NE(run.mOutput.find("</FilesDependencies>\n<Warning text=\"" + warning + "\"/>\n</Image>\n"),
            std::string::npos)
    << run.mOutput;
  EXPECT_NE(run.mError.find("warning: " + path + ": " + warning + "\n"), std::string::npos) << run.mError;

  // The conversion agrees with the answer: the described planes, and the warning again.
  run = kxConverterRun::Run({"--convert", "-i", path, "-o", folder + "out.vxf"});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  EXPECT_NE(run.mOutput.find("\nwarning " + warning + "\n"), std::string::npos) << run.mOutput;
  EXPECT_EQ(kxReadVxfTestLevel(folder + "out.vxf", 0).mShape, (std::array<hsize_t, 5>{1, 1, 3, 5, 7}));
}

INSTANTIATE_TEST_SUITE_P(
  Breaks, kxCutPageChainTest,
  testing::Values(cCutChainRow{"past_the_end", [](uint32_t size) { return size + 4096; }},
                  cCutChainRow{"into_the_header", [](uint32_t) { return uint32_t(2); }}),
  kxTestRowName());

namespace
{
// A stack of 8-bit 6 x 4 pages in one strip each, every page's directory
// written before its data (as several writers lay files out), so that a cut
// inside a page's data leaves its directory whole. Pixel (x, y) of page p
// holds 40 * p + 6 * y + x.
struct cDirectoryFirstStack
{
  std::vector<uint32_t> mDirectories;
  std::vector<uint32_t> mData;
  std::string mBytes;
};

const uint32_t kCutWidth = 6;
const uint32_t kCutHeight = 4;

cDirectoryFirstStack MakeDirectoryFirstStack(uint32_t pages)
{
  cDirectoryFirstStack stack;
  std::string& file = stack.mBytes;
  file = std::string("II*\0\x08\0\0\0", 8);
  auto put16 = [&](uint16_t value) { file.append(reinterpret_cast<const char*>(&value), 2); };
  auto put32 = [&](uint32_t value) { file.append(reinterpret_cast<const char*>(&value), 4); };
  const uint16_t entries = 8;
  const uint32_t planeBytes = kCutWidth * kCutHeight;
  for (uint32_t page = 0; page < pages; ++page)
  {
    const uint32_t directory = static_cast<uint32_t>(file.size());
    const uint32_t data = directory + 2 + 12 * entries + 4;
    stack.mDirectories.push_back(directory);
    stack.mData.push_back(data);
    put16(entries);
    for (const std::array<uint32_t, 3>& entry :
         std::vector<std::array<uint32_t, 3>>{{256, 3, kCutWidth},
                                              {257, 3, kCutHeight},
                                              {258, 3, 8},
                                              {259, 3, 1},
                                              {262, 3, 1},
                                              {273, 4, data},
                                              {278, 3, kCutHeight},
                                              {279, 4, planeBytes}})
    {
      put16(static_cast<uint16_t>(entry[0]));
      put16(static_cast<uint16_t>(entry[1]));
      put32(1);
      put32(entry[2]);
    }
    put32(page + 1 < pages ? data + planeBytes : 0);
    for (uint32_t i = 0; i < planeBytes; ++i)
      file += static_cast<char>(40 * page + i);
  }
  return stack;
}

struct cCutPageRow
{
  const char* mName;
  // The file's length after the cut.
  uint32_t (*mLength)(const cDirectoryFirstStack& stack);
  // Pages left whole; 0: nothing can be described or converted.
  uint32_t mPages;
};

std::ostream& operator<<(std::ostream& stream, const cCutPageRow& row)
{
  return stream << row.mName;
}

class kxCutPageTest : public testing::TestWithParam<cCutPageRow>
{
};
} // namespace

TEST_P(kxCutPageTest, DescribesAndConvertsTheWholePagesBeforeTheCut)
{
  const cCutPageRow& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(row.mName);
  const std::string path = folder + "stack.tif";
  const cDirectoryFirstStack stack = MakeDirectoryFirstStack(5);
  std::ofstream(path, std::ios::binary) << stack.mBytes.substr(0, row.mLength(stack));

  kxConverterRun run = kxConverterRun::Run({"-d", "-i", path});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  const std::string converted = folder + "out.vxf";
  kxConverterRun conversion = kxConverterRun::Run({"--convert", "-i", path, "-o", converted});
  if (row.mPages == 0)
  {
    EXPECT_TRUE(documents.empty() || documents[0].mImages.empty()) << run.mOutput;
    EXPECT_EQ(conversion.mExitCode, 1) << conversion.mOutput << conversion.mError;
    EXPECT_NE(conversion.mOutput.find("\nerror "), std::string::npos) << conversion.mOutput;
    EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"stack.tif"}));
    return;
  }
  ASSERT_EQ(documents.size(), 1u) << run.mOutput;
  ASSERT_EQ(documents[0].mImages.size(), 1u) << run.mOutput;
  EXPECT_EQ(documents[0].mImages[0].mAttributes["DataSizeV"],
            "6 4 " + std::to_string(row.mPages) + " 1 1");
  const std::string warning =
    "the file ends early: no page after page " + std::to_string(row.mPages) + " can be read";
  EXPECT_NE(run.mOutput.find("<Warning text=\"" + warning + "\"/>"), std::string::npos) << run.mOutput;

  ASSERT_EQ(conversion.mExitCode, 0) << conversion.mOutput << conversion.mError;
  EXPECT_NE(conversion.mOutput.find("\nwarning " + warning + "\n"), std::string::npos)
    << conversion.mOutput;
  const kxVxfTestLevel level = kxReadVxfTestLevel(converted, 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, row.mPages, kCutHeight, kCutWidth}));
  uint32_t mismatches = 0;
  for (uint32_t z = 0; z < row.mPages; ++z)
    for (uint32_t y = 0; y < kCutHeight; ++y)
      for (uint32_t x = 0; x < kCutWidth; ++x)
        mismatches += level.At(0, 0, z, y, x) != 40 * z + kCutWidth * y + x;
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(
  Cuts, kxCutPageTest,
  testing::Values(
    cCutPageRow{"after_a_page", [](const cDirectoryFirstStack& s) { return s.mDirectories[3]; }, 3},
    cCutPageRow{"one_byte_into_a_page",
                [](const cDirectoryFirstStack& s) { return s.mDirectories[3] - 1; }, 2},
    cCutPageRow{"before_a_page_data", [](const cDirectoryFirstStack& s) { return s.mData[2]; }, 2},
    cCutPageRow{"inside_a_directory",
                [](const cDirectoryFirstStack& s) { return s.mDirectories[3] + 30; }, 3},
    cCutPageRow{"in_the_last_page",
                [](const cDirectoryFirstStack& s) { return static_cast<uint32_t>(s.mBytes.size()) - 1; },
                4},
    cCutPageRow{"in_the_first_page", [](const cDirectoryFirstStack& s) { return s.mDirectories[1] - 1; },
                0},
    cCutPageRow{"in_the_first_directory", [](const cDirectoryFirstStack&) { return uint32_t(20); }, 0}),
  kxTestRowName());

namespace
{
// A 6 x 4 stack of 12 planes (3 slices, 2 channels, 2 time points) whose
// description lays them on its pages in `mOrder` (fastest first) and whose
// page chain breaks after `mPages` pages.
struct cCutHyperstackRow
{
  const char* mName;
  std::string mDescription;
  std::string mOrder;
  uint32_t mPages;
  // DataSizeV of the answer.
  const char* mSizes;
  // The image's warning.
  std::string mWarning;
  // The image converts: its whole time points from the first, else the
  // whole slices of the first.
  bool mConverts;
};

std::ostream& operator<<(std::ostream& stream, const cCutHyperstackRow& row)
{
  return stream << row.mName;
}

class kxCutHyperstackTest : public testing::TestWithParam<cCutHyperstackRow>
{
};

const std::string kHyperstackImageJ =
  "ImageJ=1.54f\nimages=12\nchannels=2\nslices=3\nframes=2\nhyperstack=true\n";
const std::string kHyperstackOme = Ome(OmeImage(
  "cells", "DimensionOrder=\"XYZTC\" SizeX=\"6\" SizeY=\"4\" SizeZ=\"3\" SizeC=\"2\" SizeT=\"2\"", ""));

std::string EndsEarly(uint32_t pages)
{
  return "the file ends early: no page after page " + std::to_string(pages) + " can be read";
}

// The page of plane (z, c, t) of the stack.
uint32_t GetHyperstackPage(const std::string& order, uint32_t z, uint32_t c, uint32_t t)
{
  uint32_t page = 0;
  uint32_t stride = 1;
  for (char axis : order)
  {
    page += (axis == 'Z' ? z : axis == 'C' ? c : t) * stride;
    stride *= axis == 'Z' ? 3 : 2;
  }
  return page;
}
} // namespace

// A hyperstack that ends early is described as what it holds before Start,
// and converts so: its whole time points, else the whole slices of its first
// one, all channels kept, each plane from its page. One that holds no whole
// slice is marked as lost, and its conversion writes nothing and names the
// missing plane the describe named.
TEST_P(kxCutHyperstackTest, ConvertsTheWholeSlicesOrTimePointsItHolds)
{
  const cCutHyperstackRow& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(row.mName);
  const std::string path = folder + "stack.tif";
  kxTestTiffWriter writer;
  writer.mWidth = 6;
  writer.mHeight = 4;
  writer.mPages = 12;
  writer.mDescription = row.mDescription;
  writer.Write(path);
  kxTestTiffWriter::BreakChainAfter(path, row.mPages - 1,
                                    static_cast<uint32_t>(kxReadWholeTestFile(path).size()) + 4096);

  const kxConverterRun run = kxConverterRun::Run({"-d", "-i", path});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u) << run.mOutput;
  ASSERT_EQ(documents[0].mImages.size(), 1u) << run.mOutput;
  EXPECT_EQ(documents[0].mImages[0].mAttributes.at("DataSizeV"), row.mSizes);
  EXPECT_NE(run.mOutput.find("<Warning text=\"" + row.mWarning + "\"/>"), std::string::npos)
    << run.mOutput;

  const std::string output = folder + "out.vxf";
  const kxConverterRun conversion = kxConverterRun::Run({"--convert", "-i", path, "-o", output});
  if (!row.mConverts)
  {
    EXPECT_EQ(conversion.mExitCode, 1) << conversion.mOutput;
    // The plane the describe named, whatever order the planes are written in.
    const std::string incomplete = "image incomplete: ";
    ASSERT_EQ(row.mWarning.rfind(incomplete, 0), 0u);
    EXPECT_EQ(kxConverterRun::GetLastLine(conversion.mOutput),
              "error " + row.mWarning.substr(incomplete.size()));
    EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"stack.tif"}));
    return;
  }
  ASSERT_EQ(conversion.mExitCode, 0) << conversion.mOutput << conversion.mError;
  EXPECT_NE(conversion.mOutput.find("\nwarning " + row.mWarning + "\n"), std::string::npos)
    << conversion.mOutput;
  const kxVxfTestLevel level = kxReadVxfTestLevel(output, 0);
  std::istringstream sizes(row.mSizes);
  hsize_t sizeX = 0, sizeY = 0, sizeZ = 0, sizeC = 0, sizeT = 0;
  sizes >> sizeX >> sizeY >> sizeZ >> sizeC >> sizeT;
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{sizeT, sizeC, sizeZ, sizeY, sizeX}));
  for (uint32_t t = 0; t < sizeT; ++t)
    for (uint32_t c = 0; c < sizeC; ++c)
      for (uint32_t z = 0; z < sizeZ; ++z)
        EXPECT_EQ(level.At(t, c, z, 3, 5), writer.mValue(5, 3, GetHyperstackPage(row.mOrder, z, c, t), 0))
          << "z " << z << " c " << c << " t " << t;
}

INSTANTIATE_TEST_SUITE_P(
  Cuts, kxCutHyperstackTest,
  testing::Values(
    cCutHyperstackRow{"imagej_nine_pages", kHyperstackImageJ, "CZT", 9, "6 4 3 2 1", EndsEarly(9), true},
    cCutHyperstackRow{"imagej_five_pages", kHyperstackImageJ, "CZT", 5, "6 4 2 2 1", EndsEarly(5), true},
    cCutHyperstackRow{"imagej_one_page", kHyperstackImageJ, "CZT", 1, "6 4 3 2 2",
                      "image incomplete: plane z=1, c=2, t=1 is missing (" + EndsEarly(1) + ")", false},
    // Channel slowest: the held planes of the kept part are not the first ones.
    cCutHyperstackRow{"ome_ten_pages", kHyperstackOme, "ZTC", 10, "6 4 3 2 1", EndsEarly(10), true},
    cCutHyperstackRow{"ome_seven_pages", kHyperstackOme, "ZTC", 7, "6 4 1 2 1", EndsEarly(7), true},
    cCutHyperstackRow{"ome_five_pages", kHyperstackOme, "ZTC", 5, "6 4 3 2 2",
                      "image incomplete: plane z=3, c=1, t=2 is missing (" + EndsEarly(5) + ")", false}),
  kxTestRowName());

namespace
{
// Sets entry `index` of the first directory of a one-page directory-first
// stack: its tag and its value.
std::string SetFirstEntry(std::string bytes, uint32_t index, uint16_t tag, uint32_t value)
{
  const size_t at = 8 + 2 + 12 * index;
  bytes.replace(at, 2, reinterpret_cast<const char*>(&tag), 2);
  bytes.replace(at + 8, 4, reinterpret_cast<const char*>(&value), 4);
  return bytes;
}

// Entries of the stack's directories, in tag order.
enum : uint32_t
{
  kWidthEntry = 0,
  kBitsEntry = 2,
  kCompressionEntry = 3,
  kStripOffsetsEntry = 5
};

struct cDamagedTiffRow
{
  const char* mName;
  std::string (*mDamage)(const std::string& bytes);
  // The converter's reason, after "warning: PATH: ".
  std::string mReason;
};

std::ostream& operator<<(std::ostream& stream, const cDamagedTiffRow& row)
{
  return stream << row.mName;
}

class kxDamagedTiffTest : public testing::TestWithParam<cDamagedTiffRow>
{
};
} // namespace

// A tag of a type that libtiff does not read is skipped like any unknown
// tag: the page is no less whole, and nothing of libtiff's inner names
// reaches a text.
TEST(kxConverterDescriptionTest, ATagOfAnUnknownTypeIsSkipped)
{
  const std::string path = kxTestSandbox::MakeFolder("unknowntype") + "odd.tif";
  std::string bytes = MakeDirectoryFirstStack(1).mBytes;
  // The compression entry becomes tag 260 (none defined) of type 0.
  const uint16_t entry[2] = {260, 0};
  bytes.replace(8 + 2 + 12 * kCompressionEntry, 4, reinterpret_cast<const char*>(entry), 4);
  std::ofstream(path, std::ios::binary) << bytes;

  const kxConverterRun run = kxConverterRun::Run({"-d", "-l", "warning", "-i", path});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u) << run.mOutput;
  ASSERT_EQ(documents[0].mImages.size(), 1u) << run.mError;
  EXPECT_EQ(documents[0].mImages[0].mAttributes.at("DataSizeV"), "6 4 1 1 1");
  EXPECT_EQ(run.mError, "");
}

// A TIFF that cannot be described gets the converter's reason, whatever is
// damaged: the header, the first directory, a tag, or the page data.
TEST_P(kxDamagedTiffTest, DescribesNothingAndSaysWhy)
{
  const std::string path = kxTestSandbox::MakeFolder(GetParam().mName) + "damaged.tif";
  std::ofstream(path, std::ios::binary) << GetParam().mDamage(MakeDirectoryFirstStack(1).mBytes);

  kxConverterRun run = kxConverterRun::Run({"-d", "-i", path});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u) << run.mOutput;
  EXPECT_TRUE(documents[0].mImages.empty()) << run.mOutput;
  EXPECT_EQ(run.mError.rfind("warning: " + path + ": " + GetParam().mReason, 0), 0u) << run.mError;
}

INSTANTIATE_TEST_SUITE_P(
  Damages, kxDamagedTiffTest,
  testing::Values(
    cDamagedTiffRow{"header_cut_short", [](const std::string& b) { return b.substr(0, 6); },
                    "the file holds no image: it ends after 6 bytes, inside the TIFF header\n"},
    cDamagedTiffRow{"directory_past_the_end",
                    [](const std::string& b) {
                      return b.substr(0, 4) + std::string("\xff\x00\x00\x00", 4) + b.substr(8);
                    },
                    "no page can be found: the first directory's offset 255 lies past the end of the "
                    "file (134 bytes)\n"},
    cDamagedTiffRow{"directory_in_the_header",
                    [](const std::string& b) {
                      return b.substr(0, 4) + std::string("\x02\x00\x00\x00", 4) + b.substr(8);
                    },
                    "no page can be found: the first directory's offset 2 lies inside the TIFF header\n"},
    cDamagedTiffRow{
      "directory_cut_short", [](const std::string& b) { return b.substr(0, 40); },
      "no page can be read: the first directory is cut short: its 8 entries run past the end of the "
      "file (40 bytes)\n"},
    cDamagedTiffRow{
      "directory_without_entries",
      [](const std::string& b) { return b.substr(0, 8) + std::string(2, '\0') + b.substr(10); },
      "no page can be read: the first directory has no entries\n"},
    cDamagedTiffRow{"strip_offsets_missing",
                    [](const std::string& b) { return SetFirstEntry(b, kStripOffsetsEntry, 65000, 0); },
                    "no page can be read: the first directory is damaged (the TIFF library reports: "},
    cDamagedTiffRow{"no_width",
                    [](const std::string& b) { return SetFirstEntry(b, kWidthEntry, 256, 0); },
                    "no page can be read: the first directory is damaged (the TIFF library reports: "},
    cDamagedTiffRow{"strip_past_the_end",
                    [](const std::string& b) { return SetFirstEntry(b, kStripOffsetsEntry, 273, 5000); },
                    "image 1 left out: part of page 1's pixels lie beyond the end of the file: strip or "
                    "tile 0 lies outside the file\n"},
    cDamagedTiffRow{"unknown_compression",
                    [](const std::string& b) { return SetFirstEntry(b, kCompressionEntry, 259, 60000); },
                    "image 1 left out: page 1's pixels are compressed in a way that is not read: "
                    "compression 60000 has no codec\n"},
    cDamagedTiffRow{
      "odd_pixel_type", [](const std::string& b) { return SetFirstEntry(b, kBitsEntry, 258, 3); },
      "image 1 left out: page 1's pixel type is not read: 3 bits per sample, sample format 1\n"}),
  kxTestRowName());
