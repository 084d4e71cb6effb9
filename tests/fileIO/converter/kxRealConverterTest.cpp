// The driver and the metadata reader over the real converter and the shared
// TIFF files, malformed ones included: one run answers every input under its
// own path, and whatever the converter makes of a file, the program side
// ends up with a reader, an empty list or the converter's reason, never a
// crash.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "kxConverterTestSupport.h"
#include "kxFileIOException.h"
#include "kxFileTools.h"
#include "kxImageInspector.h"
#include "kxTestSandbox.h"
#include "kxVoximaConvertFileReader.h"
#include "kxVoxelSize.h"

namespace
{
// A directory walk has no defined order, so the paths are sorted to give the converter the same
// input order on every machine.
std::vector<kxString> TestFiles(const kxString& folder)
{
  std::vector<kxString> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}
} // namespace

// The files are described in one batch and sorted by outcome: descriptors, an empty list, or a
// reason. Descriptors have to be good enough to build a reader that reports a size for each of its
// images.
TEST(kxRealConverter, OneRunAnswersEveryFileAndEveryAnswerMakesAReader)
{
  const kxString folder = kxTestSandbox::GetTestDataFolder() + "tiff";
  if (!kxFileTools::Exists(folder))
    GTEST_SKIP() << "no test data in " << folder;
  kxImageInspector::SetPreferences(
    kxSectionContainer({{"FileConverter", {{"SilenceTimeout", "30000"}}}}));
  const kxString temp = kxTestSandbox::MakeFolder("temp");
  kxInstallSandboxSysInfo(temp);
  const std::vector<kxString> files = TestFiles(folder);
  // More than eleven files are over the limit for the command line, so the real converter gets
  // them through a list file.
  ASSERT_GT(files.size(), 11u);
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(files, {}, KX_CONVERTER_PATH);

  // The list file was the inspector's to remove, and nothing else may be left in the temp folder
  // either.
  EXPECT_TRUE(kxFileTools::IsEmpty(temp));

  std::map<kxString, std::vector<kxImageDescriptor>> answers;
  std::map<kxString, kxString> damaged;
  for (const kxString& file : files)
  {
    std::vector<kxImageDescriptor> descriptors;
    try
    {
      // True means that the run covered the file, even if with an empty list. A damaged file
      // throws here instead, so the assignment to answers below is not reached for it.
      EXPECT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, file, descriptors)) << file;
    }
    catch (const kxFileIOException& e)
    {
      damaged[file] = e.GetDescription();
      continue;
    }
    answers[file] = descriptors;
    // An empty list stands for a file that is no image, so there is nothing to build a reader
    // from.
    if (descriptors.empty())
      continue;
    kxVoximaConvertFileReader reader(file, descriptors);
    for (uint64_t image = 0; image < reader.GetNumberOfImages(); ++image)
    {
      // The size belongs to the active image, so the image has to be chosen first.
      reader.SetActiveImage(image);
      const std::array<float, 5> size = reader.GetImageSize();
      EXPECT_GE(size[0], 1.0f) << file;
      EXPECT_GE(size[1], 1.0f) << file;
    }
    EXPECT_EQ(reader.GetFileConverter(), KX_CONVERTER_PATH);
  }

  EXPECT_TRUE(answers[folder + "/MANIFEST.md"].empty());
  // Only damaged files come with reasons, each its own.
  for (const auto& [file, reason] : damaged)
    EXPECT_NE(file.find("/malformed/"), kxString::npos) << file;
  // Looking up a file without a reason gives an empty text, so an undamaged result fails this
  // comparison instead of ending the test.
  EXPECT_EQ(damaged[folder + "/malformed/separate_planar_extra_samples.tiff"],
            "image 1 left out: part of page 1's pixels is not stored: strip or tile 1 holds no bytes");
  EXPECT_EQ(damaged[folder + "/malformed/crash-0e16d3bfb83be87356d026d66919deaefca44dac.tif"],
            "image 1 left out: part of page 1's pixels lie beyond the end of the file: strip or tile 0 "
            "lies outside the file");
  // The reference stays valid although answers is indexed again below: inserting into a std::map
  // does not move its elements.
  const std::vector<kxImageDescriptor>& gray = answers[folder + "/basic/minisblack-1c-8b.tiff"];
  ASSERT_EQ(gray.size(), 1u);
  EXPECT_EQ(gray[0].mFileFormat, "TIFF");
  kxVoximaConvertFileReader grayReader(folder + "/basic/minisblack-1c-8b.tiff", gray);
  EXPECT_EQ(grayReader.GetImageSize(), (std::array<float, 5>{157, 151, 1, 1, 1}));
  // The descriptors give no voxel size for this file, which shows as "?" rather than as a made-up
  // number.
  EXPECT_EQ(kxVoxelSize::Aggregate({grayReader.GetVoxelSize()}).GetX().ToString(), "?");

  const kxString tiled = folder + "/tiled/tiff_tiled_planar_lzw.tiff";
  ASSERT_EQ(answers[tiled].size(), 1u);
  kxVoximaConvertFileReader tiledReader(tiled, answers[tiled]);
  EXPECT_NEAR(tiledReader.GetVoxelSize().x, 352.858f, 0.01f);
}
