// The whole road without a window: the real converter describes and
// converts the shared TIFF files, a small fake plug-in converter takes what
// it cannot read, and the real queue runs the conversions.

#include <hdf5.h>

#include "kxCoreTestSupport.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxConverterProtocol.h"
#include "kxFileFormatNames.h"
#include "kxFileTools.h"

namespace
{
// The full-resolution level of a .vxf: its extents (T, C, Z, Y, X) and
// voxel sizes (Z, Y, X) in µm; empty when the file is no readable .vxf.
struct cLevelZero
{
  std::vector<hsize_t> mExtents;
  std::vector<double> mVoxelSize;
};

cLevelZero ReadLevelZero(const kxString& path)
{
  cLevelZero level;
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (file < 0)
    return level;
  const hid_t dataset = H5Dopen2(file, "/levels/0", H5P_DEFAULT);
  if (dataset >= 0)
  {
    const hid_t space = H5Dget_space(dataset);
    level.mExtents.resize(static_cast<size_t>(H5Sget_simple_extent_ndims(space)));
    H5Sget_simple_extent_dims(space, level.mExtents.data(), nullptr);
    H5Sclose(space);
    const hid_t attribute = H5Aopen(dataset, "voxel_size_um", H5P_DEFAULT);
    if (attribute >= 0)
    {
      level.mVoxelSize.resize(3);
      H5Aread(attribute, H5T_NATIVE_DOUBLE, level.mVoxelSize.data());
      H5Aclose(attribute);
    }
    H5Dclose(dataset);
  }
  H5Fclose(file);
  return level;
}

// The file-series dialog as a user who accepts the guessed layout.
class cAcceptingSeriesView : public kxFileReaderSeriesAdjustable2Dialog
{
public:
  bool Execute() override { return true; }
};

class kxRealConverterCoreTest : public kxCoreTest
{
protected:
  void SetUp() override
  {
    kxCoreTest::SetUp();
    mTiff = kxTestSandbox::GetTestDataFolder() + "tiff/";
    if (!kxFileTools::Exists(mTiff))
      GTEST_SKIP() << "no test data in " << mTiff;
    kxFileTools::Remove(mConverter);
    ASSERT_EQ(::symlink(KX_CONVERTER_PATH, mConverter.c_str()), 0);
    InstallPlugin();
    mOut = kxTestSandbox::MakeFolder("out");
    mCore->SetSpecialOutputFolder(mOut);
    mCore->UseSpecialOutputFolder();
    mCore->ObserveConversionQueue();
  }

  // Gives the only row a voxel size and converts it: its one job succeeds
  // with `warnings`. The extents of the output's full level, empty when it
  // cannot be read.
  std::vector<hsize_t> ConvertOnlyRow(const kxVector3& voxel, const kxStringList& warnings)
  {
    mCore->SetVoxelSize(0, voxel.x, voxel.y, voxel.z);
    const kxString output = mCore->GetOutputPath(0);
    mCore->StartAll();
    EXPECT_TRUE(WaitForQueue());
    const std::vector<kxJobInfo> jobs = kxFileConversionQueue::GetInstance()->GetJobs();
    EXPECT_EQ(jobs.size(), 1u);
    for (const kxJobInfo& job : jobs)
    {
      EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
      EXPECT_EQ(job.mWarnings, warnings);
    }
    return ReadLevelZero(output).mExtents;
  }

  int64_t Row(const kxString& fileName) const
  {
    for (uint64_t i = 0; i < mCore->GetNumberOfFiles(); ++i)
      if (kxFileTools::GetFileName(mCore->GetInputPath(i)) == fileName)
        return static_cast<int64_t>(i);
    return -1;
  }

  kxString mTiff;
  kxString mOut;
};
} // namespace

TEST_F(kxRealConverterCoreTest, AnalysesConvertsAndReadsBack)
{
  const kxString odd = Input("odd.czi", kxImageLine("odd", 0.5f, 0.5f, 1.0f, "PLUGIN", "CZI"));
  mCore->AddFiles({mTiff + "basic/minisblack-1c-8b.tiff", mTiff + "multipage", odd});
  mCore->AddFiles({mTiff + "MANIFEST.md", mTiff + "basic/minisblack-1c-8b.tiff"});

  const int64_t gray = Row("minisblack-1c-8b.tiff");
  const int64_t plugin = Row("odd.czi");
  const int64_t manifest = Row("MANIFEST.md");
  ASSERT_GE(gray, 0);
  ASSERT_GE(plugin, 0);
  ASSERT_GE(manifest, 0);
  ASSERT_GE(Row("multipage.tif"), 0);
  EXPECT_EQ(mCore->GetOutputPath(gray), mOut + "minisblack-1c-8b.vxf");
  EXPECT_EQ(mCore->GetInputInfoText(gray).substr(0, 14), "File is ready.");
  EXPECT_NE(mCore->GetOutputInfoText(gray).find("Detected file format is TIFF."), kxString::npos);
  EXPECT_EQ(kxVoxelSize::Aggregate(mCore->GetVoxelSizes(gray)).GetX().ToString(), "?");
  EXPECT_EQ(kxFileTools::GetBaseName(mCore->GetFileConverter(plugin)), "VoximaConvertBioformats");
  EXPECT_EQ(kxVoxelSize::Aggregate(mCore->GetVoxelSizes(plugin)).GetZ().ToString(), "1.00");
  EXPECT_EQ(mCore->GetOutputPath(manifest), "Unknown input file type!");
  EXPECT_FALSE(mCore->AreAllVoxelSizesValid());

  mCore->RemoveFile(static_cast<uint64_t>(manifest));
  for (uint64_t i = 0; i < mCore->GetNumberOfFiles(); ++i)
    if (!mCore->IsVoxelSizeValid(i))
      mCore->SetVoxelSize(i, 0.25f, 0.25f, 1.0f);
  ASSERT_TRUE(mCore->AreAllVoxelSizesValid());

  std::vector<std::pair<kxString, std::vector<kxJobInfo::cImageSize>>> expected;
  for (uint64_t i = 0; i < mCore->GetNumberOfFiles(); ++i)
    if (kxFileTools::GetBaseName(mCore->GetFileConverter(i)) == "VoximaConvert")
    {
      const kxStringList outputs = mCore->GetOutputFiles(i);
      const std::vector<kxJobInfo::cImageSize> sizes = mCore->GetImageSizes(i);
      ASSERT_EQ(outputs.size(), sizes.size());
      for (size_t image = 0; image < outputs.size(); ++image)
        expected.push_back({outputs[image], {sizes[image]}});
    }
  mCore->StartAll();
  EXPECT_TRUE(mCore->mErrors.empty());
  ASSERT_TRUE(WaitForQueue());
  for (const kxJobInfo& job : kxFileConversionQueue::GetInstance()->GetJobs())
    EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mInputPath << ": " << job.mErrorText;
  for (const auto& [output, sizes] : expected)
  {
    const std::vector<hsize_t> extents = ReadLevelZero(output).mExtents;
    ASSERT_EQ(extents.size(), 5u) << output;
    EXPECT_EQ(extents[4], static_cast<hsize_t>(sizes[0].mX)) << output;
    EXPECT_EQ(extents[3], static_cast<hsize_t>(sizes[0].mY)) << output;
  }
  // The running subject says "no longer running" after the last job's end.
  EXPECT_TRUE(kxWaitUntil([&] { return mCore->mHidden > 0; }));
}

// A damaged TIFF fails with the converter's reason: one whose data lie
// outside the file as one whose first directory does.
TEST_F(kxRealConverterCoreTest, ADamagedTiffFailsWithTheConverterReason)
{
  const kxString damaged = mTiff + "malformed/crash-0e16d3bfb83be87356d026d66919deaefca44dac.tif";
  mCore->AddFiles({damaged, mTiff + "malformed/seek_too_large.tif"});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 2u);

  const int64_t row = Row(kxFileTools::GetFileName(damaged));
  ASSERT_GE(row, 0);
  EXPECT_EQ(mCore->GetOutputPath(row), "File failed!");
  EXPECT_EQ(mCore->GetOutputInfoText(row),
            "File failed.\nimage 1 left out: part of page 1's pixels lie beyond the end of the file: "
            "strip or tile 0 lies outside the file");
  // The input's text gives the reason too.
  const int64_t cut = Row("seek_too_large.tif");
  EXPECT_EQ(mCore->GetOutputPath(cut), "File failed!");
  for (const kxString& text : {mCore->GetInputInfoText(cut), mCore->GetOutputInfoText(cut)})
    EXPECT_EQ(text, "File failed.\nno page can be found: the first directory's offset "
                    "9295429630892703743 lies past the end of the file (16 bytes)");
}

// Copies of files cut short, as a broken copy leaves them, are marked before
// Start: a stack that still holds its first pages converts them with the
// warning (amber), a hyperstack that holds no whole slice fails (red).
TEST_F(kxRealConverterCoreTest, AFileThatEndsEarlyIsMarkedBeforeStart)
{
  const kxString folder = kxTestSandbox::MakeFolder("cut");
  std::vector<std::pair<kxString, kxString>> cuts = {{"multipage/volume--C00--T1.tif", "stack.tif"},
                                                     {"imagej/multi_m.tiff", "hyperstack.tif"}};
  for (const auto& [sample, name] : cuts)
  {
    kxString bytes;
    kxFileTools::ReadBinaryFileIntoString(mTiff + sample, bytes);
    kxFileTools::WriteStringIntoFile(folder + name, bytes.substr(0, bytes.size() / 2));
  }
  mCore->AddFiles({folder + "stack.tif", folder + "hyperstack.tif"});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 2u);

  const int64_t hyperstack = Row("hyperstack.tif");
  ASSERT_GE(hyperstack, 0);
  EXPECT_EQ(mCore->GetOutputPath(hyperstack), "File failed!");
  EXPECT_EQ(mCore->GetOutputInfoText(hyperstack),
            "File failed.\nImage incomplete: plane z=1, c=2, t=1 is missing (the file ends early: no "
            "page after page 1 can be read).");

  const int64_t stack = Row("stack.tif");
  ASSERT_GE(stack, 0);
  const auto pages = static_cast<uint64_t>(mCore->GetImageSizes(stack).at(0).mZ);
  ASSERT_GT(pages, 1u);
  ASSERT_LT(pages, 58u);
  const kxString warning = kxConverterProtocol::FormatEndsEarlyText(pages);
  EXPECT_EQ(mCore->GetInputWarnings(stack), kxStringList{warning});
  EXPECT_TRUE(mCore->HasImagesToCheck(stack));
  EXPECT_TRUE(mCore->GetIncompleteImages(stack).empty());

  mCore->RemoveFile(static_cast<uint64_t>(hyperstack));
  const std::vector<hsize_t> extents = ConvertOnlyRow({0.25, 0.25, 1.0}, {warning});
  ASSERT_EQ(extents.size(), 5u);
  EXPECT_EQ(extents[2], pages);
}

// An electron-microscopy map of 0.45 Å voxels: extents of a few thousandths
// of a micrometre, which three decimals would change by percents.
TEST_F(kxRealConverterCoreTest, SmallVoxelSizesReachTheVxfWhole)
{
  const kxString map = kxTestSandbox::GetTestDataFolder() + "mrc/EMD-3001.map";
  if (!kxFileTools::Exists(map))
    GTEST_SKIP() << "no test data at " << map;
  mCore->AddFiles({map});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 1u);
  // Cell lengths in Å over the samples along X, Y and Z.
  const double file[3] = {double(17.93f) / 40e4, double(4.71f) / 12e4, double(33.03f) / 72e4};
  const std::vector<kxVector3> shown = mCore->GetVoxelSizes(0);
  ASSERT_EQ(shown.size(), 1u);
  // The answer's extents carry nine digits.
  EXPECT_NEAR(shown[0].x, file[0], file[0] * 1e-8);
  EXPECT_NEAR(shown[0].y, file[1], file[1] * 1e-8);
  EXPECT_NEAR(shown[0].z, file[2], file[2] * 1e-8);
  ASSERT_TRUE(mCore->AreAllVoxelSizesValid());

  // The user's X of 0.5 Å is no rounding of the file's 0.448 Å: it is sent.
  mCore->SetVoxelSize(0, 5e-5, 0, 0);
  const kxString output = mCore->GetOutputPath(0);
  mCore->StartAll();
  ASSERT_TRUE(WaitForQueue());
  for (const kxJobInfo& job : kxFileConversionQueue::GetInstance()->GetJobs())
    EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
  const std::vector<double> written = ReadLevelZero(output).mVoxelSize;
  ASSERT_EQ(written.size(), 3u) << output;
  EXPECT_EQ(written[2], 5e-5);
  // Without an override the converter keeps the file's own, every digit.
  EXPECT_DOUBLE_EQ(written[1], file[1]);
  EXPECT_DOUBLE_EQ(written[0], file[2]);
}

TEST_F(kxRealConverterCoreTest, CancelAllListsTheUnconvertedJobsAgain)
{
  mCore->SetPreference("Graphics", "NumberOfThreads", "1");
  mCore->ApplyPreferences();
  const kxString slow = Input("slow.czi", "SLOW\n" + kxImageLine("slow", 1, 1, 1, "PLUGIN", "CZI"));
  mCore->AddFiles({slow, mTiff + "basic/rgb-3c-8b.tiff"});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 2u);
  for (uint64_t i = 0; i < mCore->GetNumberOfFiles(); ++i)
    mCore->SetVoxelSize(i, 1.0f, 1.0f, 1.0f);
  const kxStringList outputs = {mCore->GetOutputPath(0), mCore->GetOutputPath(1)};
  mCore->StartAll();
  ASSERT_TRUE(kxWaitUntil([&] { return mCore->mShown > 0; }));

  mCore->CancelAll();
  ASSERT_EQ(mCore->GetNumberOfFiles(), 2u);
  EXPECT_EQ(mCore->GetOutputPath(0), outputs[0]);
  EXPECT_EQ(mCore->GetOutputPath(1), outputs[1]);
  EXPECT_TRUE(mCore->AreAllVoxelSizesValid());
  EXPECT_FALSE(kxFileTools::Exists(outputs[0]));
  EXPECT_FALSE(kxFileTools::Exists(outputs[1]));
  EXPECT_TRUE(kxFileConversionQueue::GetInstance()->GetJobs().empty());
}

TEST_F(kxRealConverterCoreTest, AnAcceptedSeriesAdjustmentReachesTheJob)
{
  kxFileReaderSeriesAdjustable2Dialog::SetInstance(new cAcceptingSeriesView());
  mCore->AddFiles({mTiff + "series/mouse_Sequence_z001_c001.tif"});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 1u);
  mCore->SetCurrentIndex(0);
  ASSERT_TRUE(mCore->IsCurrentSeriesAdjustable());
  const int updates = mCore->mUpdates;

  mCore->ApplyCurrentFileSeriesSettings();
  kxFileReaderSeriesAdjustable2Dialog::DeleteInstance();

  EXPECT_GT(mCore->mUpdates, updates);
  ASSERT_NE(mCore->GetInputFile(0), nullptr);
  EXPECT_EQ(mCore->GetInputFile(0)->GetJob().mFileSeriesLayouts.size(), 1u);
  mCore->SetVoxelSize(0, 0.5f, 0.5f, 2.0f);
  const kxString output = mCore->GetOutputPath(0);
  mCore->StartAll();
  ASSERT_TRUE(WaitForQueue());
  const std::vector<hsize_t> extents = ReadLevelZero(output).mExtents;
  ASSERT_EQ(extents.size(), 5u) << output;
  EXPECT_EQ(extents[1], 2u);
  EXPECT_EQ(extents[2], 3u);
}

TEST_F(kxRealConverterCoreTest, SeriesAdjustmentOutsideTheListDoesNothing)
{
  const int updates = mCore->mUpdates;
  mCore->ApplyFileSeriesSettings(3);
  EXPECT_EQ(mCore->mUpdates, updates);
}

// A series found by listing its folder is named after its first member,
// however the file system orders the folder.
TEST_F(kxRealConverterCoreTest, AListedSeriesIsNamedAfterItsFirstMember)
{
  const kxString folder = kxTestSandbox::MakeFolder("series");
  for (const char* plane : {"z002_c002", "z003_c001", "z001_c002", "z003_c002", "z001_c001", "z002_c001"})
  {
    const kxString name = kxString("mouse_Sequence_") + plane + ".tif";
    ASSERT_TRUE(kxFileTools::CopyFile(mTiff + "series/" + name, folder + name));
  }
  mCore->UseSameFolderOutput();
  mCore->AddFiles({folder});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 1u);
  EXPECT_EQ(mCore->GetInputPath(0), folder + "mouse_Sequence_z001_c001.tif");
  EXPECT_EQ(mCore->GetOutputPath(0), folder + "mouse_Sequence_z001_c001.vxf");
}

// A series without one of its files keeps every other plane in its place,
// the gap empty and reported, with the layout converted as detected and as
// the series window opens on it.
TEST_F(kxRealConverterCoreTest, ASeriesWithoutOneFileKeepsItsPlanesInPlace)
{
  const kxString folder = kxTestSandbox::MakeFolder("gap");
  for (const char* plane : {"z001_c001", "z001_c002", "z002_c001", "z003_c001", "z003_c002"})
  {
    const kxString name = kxString("mouse_Sequence_") + plane + ".tif";
    ASSERT_TRUE(kxFileTools::CopyFile(mTiff + "series/" + name, folder + name));
  }
  mCore->AddFiles({folder});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 1u);
  const kxString gap = kxConverterProtocol::FormatEmptyPositionsText(1);
  EXPECT_EQ(mCore->GetInputWarnings(0), kxStringList{gap});

  kxFileReaderSeriesAdjustable2Dialog model;
  model.SetInputFileAndSeries(mCore->GetInputPath(0), {folder + "mouse_Sequence_z001_c001.tif",
                                                       folder + "mouse_Sequence_z001_c002.tif",
                                                       folder + "mouse_Sequence_z002_c001.tif",
                                                       folder + "mouse_Sequence_z003_c001.tif",
                                                       folder + "mouse_Sequence_z003_c002.tif"});
  EXPECT_TRUE(model.IsLayoutWithDelimiter());
  ASSERT_EQ(model.GetFileSeriesLayouts().size(), 1u);
  EXPECT_EQ(model.GetFileSeriesLayouts()[0],
            mCore->GetInputFile(0)->GetJob().mImageDescriptors[0].mFileSeriesLayout);

  // (T, C, Z, Y, X): the C counter stays C.
  const std::vector<hsize_t> extents = ConvertOnlyRow({0.5, 0.5, 2.0}, {gap});
  ASSERT_EQ(extents.size(), 5u);
  EXPECT_EQ(extents[0], 1u);
  EXPECT_EQ(extents[1], 2u);
  EXPECT_EQ(extents[2], 3u);
}

// The names a user meets DeltaVision and ICS files by: ".r3d" is in the Add
// Files filter and a folder's .r3d file is listed; a chosen .ids stands for
// the .ics beside it, whose row it becomes.
TEST_F(kxRealConverterCoreTest, DeltaVisionByR3dAndIcsByItsDataFile)
{
  const kxString data = kxTestSandbox::GetTestDataFolder();
  if (!kxFileTools::Exists(data + "dv/toxo.dv") || !kxFileTools::Exists(data + "ics/chromo3d.ids"))
    GTEST_SKIP() << "no test data in " << data;
  EXPECT_THAT(kxVoximaFileConverterApplication::MakeInputFileDialogFilter(kxGetFileFormatExtensions()),
              testing::HasSubstr(" *.r3d"));
  const kxString folder = kxTestSandbox::MakeFolder("r3d");
  ASSERT_EQ(::symlink((data + "dv/toxo.dv").c_str(), (folder + "cells.r3d").c_str()), 0);

  mCore->AddFiles({folder, data + "ics/chromo3d.ids"});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 2u);
  EXPECT_EQ(mCore->GetInputPath(0), folder + "cells.r3d");
  EXPECT_NE(mCore->GetOutputInfoText(0).find("Detected file format is DeltaVision."), kxString::npos)
    << mCore->GetOutputInfoText(0);
  // Listed by its real folder: the data folder is named with a "..".
  EXPECT_EQ(mCore->GetInputPath(1), kxFileTools::GetCanonicalPath(data + "ics") + "/chromo3d.ics");
  EXPECT_EQ(mCore->GetOutputPath(1), mOut + "chromo3d.vxf");

  // Chosen again, the .ids finds its image listed already.
  mCore->AddFiles({data + "ics/chromo3d.ids"});
  EXPECT_EQ(mCore->GetNumberOfFiles(), 2u);
}
