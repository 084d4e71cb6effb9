// The numbered series of the shared test data through the real converter:
// the converter finds it, the series model, set up for the same input,
// starts from the very layout the converter reported, and an accepted
// layout converts into one .vxf of the series' Z and C sizes.

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "kxConverterTestSupport.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderSeriesFileCheck.h"
#include "kxFileTools.h"
#include "kxImageInspector.h"
#include "kxPreferencesApplication.h"
#include "kxProcessRunner.h"
#include "kxTestSandbox.h"
#include "kxVoximaConvertFileReader.h"

namespace
{
class kxFileSeriesEndToEndTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without the
    // data reports a skip and not a failure.
    if (!kxFileTools::Exists(mFolder))
      GTEST_SKIP() << "no test data in " << mFolder;
    kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
    kxImageInspector::SetPreferences(
      kxSectionContainer({{"FileConverter", {{"SilenceTimeout", "30000"}}}}));
    kxInstallSandboxSysInfo(kxTestSandbox::MakeFolder("temp"));
  }

  // Asks the converter about one input through a fresh image inspector cache. The check inside is
  // an EXPECT, since an ASSERT cannot be used in a function that returns a value; on failure the
  // caller goes on with whatever the vector holds, possibly nothing.
  std::vector<kxImageDescriptor> Describe(const kxString& input)
  {
    kxImageInspector::cCache cache =
      kxImageInspector::CreateCache(std::vector<kxString>{input}, {}, KX_CONVERTER_PATH);
    std::vector<kxImageDescriptor> descriptors;
    EXPECT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, input, descriptors));
    return descriptors;
  }

  kxString mFolder = kxTestSandbox::GetTestDataFolder() + "tiff/series/";
};

// Accepts what the model guessed.
class cAcceptingView : public kxFileReaderSeriesAdjustable2Dialog
{
public:
  bool Execute() override { return true; }
};

// Standard error is collected so that a failed run can print it in the assertion message. The run
// is limited to 60 seconds.
kxProcessRunner::cResult RunTool(const kxString& program, const kxStringList& arguments)
{
  kxProcessRunner::cRequest request;
  request.mProgram = program;
  request.mArguments = arguments;
  request.mTimeout = std::chrono::milliseconds(60000);
  request.mCollectStandardError = true;
  return kxProcessRunner::Run(request);
}

TEST_F(kxFileSeriesEndToEndTest, ModelStartsFromTheConvertersLayout)
{
  const kxString input = mFolder + "mouse_Sequence_z002_c001.tif";
  const std::vector<kxImageDescriptor> descriptors = Describe(input);
  ASSERT_EQ(descriptors.size(), 1u);
  const kxImageDescriptor& series = descriptors[0];
  EXPECT_TRUE(series.mIsSeriesConfigurable);
  EXPECT_EQ(series.mDependentFiles.size(), 6u);
  ASSERT_EQ(series.mFileSeriesLayout.size(), 6u);

  kxVoximaConvertFileReader reader(input, descriptors);
  // The check is given a pointer into reader and the model a pointer to the check, so the three
  // are declared in this order and destroyed in reverse.
  kxFileReaderSeriesFileCheck check(&reader.GetImpl());
  kxFileReaderSeriesAdjustable2Dialog model;
  model.SetInputFile(input, &check);
  EXPECT_EQ(model.GetNumberOfFiles(), 6u);
  EXPECT_TRUE(model.IsLayoutWithDelimiter());
  ASSERT_EQ(model.GetFileSeriesLayouts().size(), 1u);
  EXPECT_EQ(model.GetFileSeriesLayouts()[0], series.mFileSeriesLayout);
  EXPECT_EQ(model.GetSizeZ(), 3u);
  EXPECT_EQ(model.GetSizeC(), 2u);
  // Cell 4 fits Z running fastest over its three planes: 4 = 1 * 3 + 1, the second channel and the
  // second plane.
  EXPECT_EQ(model.GetCellFileName(4, 0), "mouse_Sequence_z002_c002.tif");
}
TEST_F(kxFileSeriesEndToEndTest, AcceptedLayoutConvertsIntoOneImage)
{
  const kxString input = mFolder + "mouse_Sequence_z001_c001.tif";
  kxVoximaConvertFileReader reader(input, Describe(input));
  kxFileReaderSeriesAdjustable2Dialog::SetInstance(new cAcceptingView());
  ASSERT_TRUE(reader.AdjustFileSeries());
  // The layout is read from the reader, which still holds it after the view is gone.
  kxFileReaderSeriesAdjustable2Dialog::DeleteInstance();
  const std::vector<kxString> layouts = reader.GetFileSeriesLayoutsXml();
  ASSERT_EQ(layouts.size(), 1u);

  const kxString work = kxTestSandbox::MakeFolder("convert");
  // The unnamed stream is destroyed at the end of this statement, so the file is complete before
  // the converter opens it.
  std::ofstream(work + "layout.xml") << layouts[0];
  const kxProcessRunner::cResult conversion =
    RunTool(KX_CONVERTER_PATH, {"--convert", "-i", input, "-o", work + "series.vxf", "--layout",
                                work + "layout.xml", "--threads", "1"});
  ASSERT_TRUE(conversion.IsSuccess()) << conversion.mStandardOutput << conversion.mStandardError;

  // The full-resolution level is (T, C, Z, Y, X).
  const kxProcessRunner::cResult dump =
    RunTool("/usr/bin/h5dump", {"-H", "-d", "/levels/0", work + "series.vxf"});
  ASSERT_TRUE(dump.IsSuccess()) << dump.mStandardError;
  // The matches refer to the text in dump, so dump has to outlive them. The pattern captures T, C
  // and Z; Y and X have to be there but are not compared.
  std::smatch dimensions;
  ASSERT_TRUE(std::regex_search(dump.mStandardOutput, dimensions,
                                std::regex(R"(SIMPLE \{ \( (\d+), (\d+), (\d+), \d+, \d+ \))")))
    << dump.mStandardOutput;
  // Six files become 1 time point, 2 channels and 3 planes.
  EXPECT_EQ(dimensions[1], "1");
  EXPECT_EQ(dimensions[2], "2");
  EXPECT_EQ(dimensions[3], "3");
}
} // namespace
