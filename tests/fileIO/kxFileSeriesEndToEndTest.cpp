// The numbered series of the shared test data through the real converter:
// the converter finds it, and the series model, set up for the same input,
// starts from the very layout the converter reported.

#include <gtest/gtest.h>

#include "kxConverterTestSupport.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderSeriesFileCheck.h"
#include "kxFileTools.h"
#include "kxImageInspector.h"
#include "kxPreferencesApplication.h"
#include "kxTestSandbox.h"
#include "kxVoximaConvertFileReader.h"

#ifdef KX_CONVERTER_PATH

namespace
{
// Holds the set-up for running the real converter on the series folder. The tests in it are
// skipped when the test data is not there.
class kxFileSeriesEndToEndTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A skip in SetUp also skips the test body, and the settings below are then left as they were.
    if (!kxFileTools::Exists(mFolder))
      GTEST_SKIP() << "no test data in " << mFolder;
    // The preferences object is shared by the whole process, so it is emptied to keep settings
    // from other tests out of the series model.
    kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
    kxImageInspector::SetPreferences(
        kxSectionContainer({{"FileConverter", {{"SilenceTimeout", "30000"}}}}));
    kxInstallSandboxSysInfo(kxTestSandbox::MakeFolder("temp"));
  }

  std::vector<kxImageDescriptor> Describe(const kxString& input)
  {
    kxImageInspector::cCache cache = kxImageInspector::CreateCache(std::vector<kxString>{input}, {}, KX_CONVERTER_PATH);
    std::vector<kxImageDescriptor> descriptors;
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, input, descriptors));
    return descriptors;
  }

  kxString mFolder = kxTestSandbox::GetTestDataFolder() + "tiff/series/";
};

TEST_F(kxFileSeriesEndToEndTest, ModelStartsFromTheConvertersLayout)
{
  // One member from within the series is enough as input: the converter has to find the other five
  // by their names.
  const kxString input = mFolder + "mouse_Sequence_z002_c001.tif";
  const std::vector<kxImageDescriptor> descriptors = Describe(input);
  ASSERT_EQ(descriptors.size(), 1u);
  const kxImageDescriptor& series = descriptors[0];
  EXPECT_TRUE(series.mIsSeriesConfigurable);
  EXPECT_EQ(series.mDependentFiles.size(), 6u);
  ASSERT_EQ(series.mFileSeriesLayout.size(), 6u);

  kxVoximaConvertFileReader reader(input, descriptors);
  // The check holds a pointer into the reader, so the reader is declared first and outlives it.
  kxFileReaderSeriesFileCheck check(&reader.GetImpl());
  kxFileReaderSeriesAdjustable2Dialog model;
  model.SetInputFile(input, &check);
  EXPECT_EQ(model.GetNumberOfFiles(), 6u);
  EXPECT_TRUE(model.IsLayoutWithDelimiter());
  // The model works out its layout from the file names alone or with the check, and has to arrive
  // at the same single layout as the converter.
  ASSERT_EQ(model.GetFileSeriesLayouts().size(), 1u);
  EXPECT_EQ(model.GetFileSeriesLayouts()[0], series.mFileSeriesLayout);
  // Three slices times two channels account for the six files.
  EXPECT_EQ(model.GetSizeZ(), 3u);
  EXPECT_EQ(model.GetSizeC(), 2u);
  // Cells count from 0 with Z running fastest: the second slice of the second channel is 1 + 1 * 3
  // = 4.
  EXPECT_EQ(model.GetCellFileName(4, 0), "mouse_Sequence_z002_c002.tif");
}
}  // namespace

#endif
