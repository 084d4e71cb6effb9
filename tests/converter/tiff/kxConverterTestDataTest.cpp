// The real converter over every file of the shared TIFF collection: sizes,
// voxel sizes (or unknown) and format names as its manifest gives them.

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxTestSandbox.h"

namespace
{
// What one file of the collection should answer. The folder test uses mFile alone, the
// parameterised test uses the rest. A row with an empty format also has 0 images, so the loop over
// images compares none of its sizes or voxel sizes.
struct cDataRow
{
  // Relative to the tiff folder, with forward slashes. It must be spelled as ListFiles builds it,
  // since the two are compared as strings.
  const char* mFile;
  // "" for an unreadable input (File element only).
  const char* mFormat;
  // X, Y, Z, channels and time points, compared as text: "439 167 5 3 1" is 5 slices of 3 channels
  // at one time point.
  const char* mSizes;
  // Micrometres, 0 for unknown.
  double mVoxelX, mVoxelY, mVoxelZ;
  // Images in the file's one document: 2 for the multi-position sample, 0 for an unreadable input.
  int mImages;
  // Files that each image depends on, the input included: 5 for a member of the five-file OME set,
  // 6 for the series of 3 slices x 2 channels.
  int mDependencies;
};

// GoogleTest prints the parameter of a failed test with this. Without it the message would show
// the raw bytes of the row and not its file.
std::ostream& operator<<(std::ostream& stream, const cDataRow& row)
{
  return stream << row.mFile;
}

// A file added to the folder needs a row here, or EveryFileHasARow fails. Resolutions per inch are
// turned into micrometres with 25400 micrometres an inch, so 6.66667 pixels an inch become 3810.
const cDataRow kDataRows[] = {
  {"basic/10ct_32bit_128.tiff", "TIFF", "128 128 1 1 1", 0, 0, 0, 1, 1},
  {"basic/16bit.MM.cropped.tif", "TIFF", "64 64 1 1 1", 0, 0, 0, 1, 1},
  {"basic/minisblack-1c-16b.tiff", "TIFF", "157 151 1 1 1", 0, 0, 0, 1, 1},
  {"basic/minisblack-1c-8b.tiff", "TIFF", "157 151 1 1 1", 0, 0, 0, 1, 1},
  {"basic/rgb-3c-16b.tiff", "TIFF", "157 151 1 3 1", 0, 0, 0, 1, 1},
  {"basic/rgb-3c-8b.tiff", "TIFF", "157 151 1 3 1", 0, 0, 0, 1, 1},
  {"multipage/multipage.tif", "TIFF", "10 15 2 1 1", 0, 0, 0, 1, 1},
  {"multipage/volume--C00--T1.tif", "TIFF", "191 110 58 1 1", 0, 0, 0, 1, 1},
  {"bigtiff/BigTIFFMotorola.tif", "TIFF", "64 64 1 3 1", 0, 0, 0, 1, 1},
  {"bigtiff/hopper_bigtiff.tif", "TIFF", "128 128 1 3 1", 0, 0, 0, 1, 1},
  {"bigtiff/seq-1c-8b-tiled-bigtiff-20f3db0c.tiff", "TIFF", "16 16 1 1 1", 0, 0, 0, 1, 1},
  {"tiled/tiff_tiled_planar_lzw.tiff", "TIFF", "278 374 1 3 1", 352.858, 352.858, 0, 1, 1},
  {"tiled/tiled-oversize-gray-i8.tif", "TIFF", "499 374 1 1 1", 0, 0, 0, 1, 1},
  {"compressed/16bit.deflate.tif", "TIFF", "64 64 1 1 1", 0, 0, 0, 1, 1},
  {"compressed/hopper_lzw.tif", "TIFF", "128 128 1 3 1", 264.62, 264.62, 0, 1, 1},
  {"compressed/int16_zstd.tif", "TIFF", "64 64 1 1 1", 0, 0, 0, 1, 1},
  {"compressed/issue_69_packbits.tiff", "TIFF", "45 45 1 1 1", 0, 0, 0, 1, 1},
  {"compressed/predictor-3-gray-f32.tif", "TIFF", "200 200 1 1 1", 10000, 10000, 0, 1, 1},
  {"compressed/quad-lzw-compat.tiff", "TIFF", "512 384 1 3 1", 0, 0, 0, 1, 1},
  {"compressed/tiff_adobe_deflate.tif", "TIFF", "278 374 1 3 1", 0, 0, 0, 1, 1},
  {"resolution/16_bit_noise.tif", "TIFF", "32 32 1 1 1", 1.62522, 1.62522, 0, 1, 1},
  // No ResolutionUnit: the TIFF default, inch.
  {"resolution/custom_dir_EXIF_GPS.tiff", "TIFF", "1 1 1 3 1", 25400 / 5.45679, 25400 / 6.66667, 0, 1, 1},
  {"resolution/hopper_float_dpi_3.tif", "TIFF", "128 128 1 3 1", 137.363, 137.363, 0, 1, 1},
  {"ome/181003_multi_pos_time_course_1_MMStack.ome.tif", "OME-TIFF", "256 256 1 1 10", 5.2304, 5.2304, 0,
   2, 1},
  {"ome/2010-06-18x24y5z1t2c8b-text.ome.tiff", "OME-TIFF", "18 24 5 2 1", 0, 0, 0, 1, 1},
  {"ome/image--C00--T00000.ome.tif", "OME-TIFF", "50 50 50 1 1", 0, 0, 0, 1, 1},
  {"ome/multi-channel-time-series.ome.tif", "OME-TIFF", "439 167 1 3 7", 0, 0, 0, 1, 1},
  {"ome/multi-channel-z-series.ome.tif", "OME-TIFF", "439 167 5 3 1", 0, 0, 0, 1, 1},
  {"ome/multifile-master/multifile-Z1.ome.tiff", "OME-TIFF", "18 24 5 1 1", 0, 0, 0, 1, 5},
  {"ome/multifile-master/multifile-Z2.ome.tiff", "OME-TIFF", "18 24 5 1 1", 0, 0, 0, 1, 5},
  {"ome/multifile-master/multifile-Z3.ome.tiff", "OME-TIFF", "18 24 5 1 1", 0, 0, 0, 1, 5},
  {"ome/multifile-master/multifile-Z4.ome.tiff", "OME-TIFF", "18 24 5 1 1", 0, 0, 0, 1, 5},
  {"ome/multifile-master/multifile-Z5.ome.tiff", "OME-TIFF", "18 24 5 1 1", 0, 0, 0, 1, 5},
  {"imagej/_blobs_3d_fiji_skeleton.tif", "ImageJ TIFF", "32 32 30 1 1", 0, 0, 0, 1, 1},
  {"imagej/multi_m.tiff", "ImageJ TIFF", "169 169 3 2 2", 0.124242, 0.124242, 0.125, 1, 1},
  {"imagej/tensor_r.tif", "ImageJ TIFF", "139 100 1 3 1", 0, 0, 0, 1, 1},
  {"imagej/volume--C00--T00023.tif", "ImageJ TIFF", "172 172 19 1 1", 5, 5, 0, 1, 1},
  // Each member described alone starts the whole series.
  {"series/mouse_Sequence_z001_c001.tif", "ImageJ TIFF (series)", "674 573 3 2 1", 2, 2, 0, 1, 6},
  {"series/mouse_Sequence_z001_c002.tif", "ImageJ TIFF (series)", "674 573 3 2 1", 2, 2, 0, 1, 6},
  {"series/mouse_Sequence_z002_c001.tif", "ImageJ TIFF (series)", "674 573 3 2 1", 2, 2, 0, 1, 6},
  {"series/mouse_Sequence_z002_c002.tif", "ImageJ TIFF (series)", "674 573 3 2 1", 2, 2, 0, 1, 6},
  {"series/mouse_Sequence_z003_c001.tif", "ImageJ TIFF (series)", "674 573 3 2 1", 2, 2, 0, 1, 6},
  {"series/mouse_Sequence_z003_c002.tif", "ImageJ TIFF (series)", "674 573 3 2 1", 2, 2, 0, 1, 6},
  {"malformed/crash-0e16d3bfb83be87356d026d66919deaefca44dac.tif", "", "", 0, 0, 0, 0, 0},
  {"malformed/crash-2020-10-test.tif", "", "", 0, 0, 0, 0, 0},
  {"malformed/fuzz_divide_by_zero_000033.tif", "", "", 0, 0, 0, 0, 0},
  {"malformed/fuzz_sample-format-empty-vec.tif", "", "", 0, 0, 0, 0, 0},
  // The IFD loops to itself; its one page is intact.
  {"malformed/multipage_single_frame_loop.tiff", "TIFF", "10 10 1 1 1", 0, 0, 0, 1, 1},
  {"malformed/oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", "", "", 0, 0, 0, 0, 0},
  {"malformed/seek_too_large.tif", "", "", 0, 0, 0, 0, 0},
  {"malformed/separate_planar_extra_samples.tiff", "", "", 0, 0, 0, 0, 0},
};

// Ends in a slash, which ListFiles and the path of the parameterised test count on when they
// append a name directly.
std::string DataFolder()
{
  return kxTestSandbox::GetTestDataFolder() + "tiff/";
}

// Adds every file below `folder` + `prefix` to `files`, named relative to `folder`. `prefix` is
// empty or ends in a slash: for the folder "multifile-master" found under "ome/" the function
// calls itself with "ome/multifile-master/".
void ListFiles(const std::string& folder, const std::string& prefix, std::set<std::string>& files)
{
  DIR* directory = opendir((folder + prefix).c_str());
  // A folder that cannot be opened adds nothing. For the top folder that leaves the set empty,
  // which the caller takes as absent test data.
  if (!directory)
    return;
  while (dirent* entry = readdir(directory))
  {
    std::string name = entry->d_name;
    // Following "." or ".." would recurse without end. The manifest describes the collection and
    // so has no row.
    if (name == "." || name == ".." || name == "MANIFEST.md")
      continue;
    struct stat info;
    std::string relative = prefix + name;
    // An entry that stat cannot read, such as a dangling link, is listed as a file, so it shows up
    // in the comparison instead of vanishing.
    if (stat((folder + relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      ListFiles(folder, relative + "/", files);
    else
      files.insert(relative);
  }
  closedir(directory);
}

class kxConverterTestDataTest : public testing::TestWithParam<cDataRow>
{
};
} // namespace

// The sets must be equal, so both a file without a row and a row whose file is gone fail the test.
TEST(kxConverterTestDataFolderTest, EveryFileHasARow)
{
  std::set<std::string> files;
  ListFiles(DataFolder(), "", files);
  // Only a wholly absent collection skips. One that lacks some files fails below.
  if (files.empty())
    GTEST_SKIP() << "no test data at " << DataFolder();
  std::set<std::string> rows;
  for (const cDataRow& row : kDataRows)
    rows.insert(row.mFile);
  EXPECT_EQ(files, rows);
}

// Describes one file with the converter as its own process and checks the exit status, the notes
// on standard error and the parsed answer, in that order. The ASSERTs stop the test where later
// lines would index or compare something that is not there.
TEST_P(kxConverterTestDataTest, AnswersManifestValues)
{
  const cDataRow& row = GetParam();
  std::string path = DataFolder() + row.mFile;
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    GTEST_SKIP() << "no test data at " << path;
  kxConverterRun run = kxConverterRun::Run({"-d", "-l", "warning", "-i", path}, 20);
  // Checked before the exit code, so that a malformed file that hangs the converter is reported as
  // a time-out.
  ASSERT_FALSE(run.mTimedOut);
  // Holds for the unreadable inputs too: they are answered by a document without images, not by a
  // failing status.
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  // What the user reads of the file names none of libtiff's routines,
  // constants or fields.
  static const std::regex kInternalName("_?TIFF[A-Za-z_]+|[A-Za-z]+_[A-Za-z_]+|writecount|passcount");
  std::istringstream notes(run.mError);
  for (std::string note; std::getline(notes, note);)
  {
    // Every line on standard error must be a warning that names the input by the path it was
    // given.
    const std::string prefix = "warning: " + path + ": ";
    EXPECT_EQ(note.rfind(prefix, 0), 0u) << note;
    // The pattern is tried on the text after the prefix, because a path such as
    // "compressed/hopper_lzw.tif" would match it by itself. The minimum keeps substr from throwing
    // when a note is shorter than the prefix.
    EXPECT_FALSE(std::regex_search(note.substr(std::min(note.size(), prefix.size())), kInternalName))
      << note;
  }
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u) << run.mOutput;
  const kxAnswerReader::cDocument& document = documents[0];
  ASSERT_TRUE(document.mParsed) << run.mOutput;
  EXPECT_EQ(document.mFilePath, path);
  ASSERT_EQ(static_cast<int>(document.mImages.size()), row.mImages) << run.mOutput;
  for (size_t i = 0; i < document.mImages.size(); ++i)
  {
    // A copy, because operator[] inserts an empty string for a missing name. A missing attribute
    // then fails its comparison and the rest are still checked.
    auto attributes = document.mImages[i].mAttributes;
    EXPECT_EQ(attributes["imageIndex"], std::to_string(i));
    EXPECT_EQ(attributes["fileformat"], row.mFormat);
    EXPECT_EQ(attributes["DataSizeV"], row.mSizes);
    EXPECT_EQ(attributes["baseFileName"], path);
    EXPECT_EQ(attributes["fileconverter"], kxConverterRun::GetConverterPath());
    EXPECT_EQ(attributes["ExtentMin"], "0 0 0");
    EXPECT_EQ(attributes["ForcedVoxelSize"], "0 0 0");
    EXPECT_FALSE(attributes["dataSetName"].empty());
    double expected[3] = {row.mVoxelX, row.mVoxelY, row.mVoxelZ};
    for (int axis = 0; axis < 3; ++axis)
    {
      double voxel = kxAnswerReader::GetVoxelSize(document.mImages[i], axis);
      // Unknown must be answered as exactly 0. Known sizes get a relative tolerance, as the table
      // holds rounded figures: 352.858 may be off by about 0.035.
      if (expected[axis] == 0)
        EXPECT_EQ(voxel, 0) << "axis " << axis;
      else
        EXPECT_NEAR(voxel, expected[axis], expected[axis] * 1e-4) << "axis " << axis;
    }
    EXPECT_EQ(static_cast<int>(document.mImages[i].mDependencies.size()), row.mDependencies);
  }
}

// No name generator is given, so the tests are numbered by their row's position and a row put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Manifest, kxConverterTestDataTest, testing::ValuesIn(kDataRows));
