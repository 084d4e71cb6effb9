/*
 * Builds job records by hand, passes them to the conversion queue's table model and checks what a
 * view would get back: texts, icons, colours, tool tips, progress and change signals. Status text,
 * icon path and tool tip come from static functions that need only a job, so some tests call them
 * with no model at all, while others also compare them with what the cells return. Tests with a
 * model create it, add jobs, then update or drop them by id; rows keep the order in which the jobs
 * were added. Signal spies are attached just before the step under test, because a spy records
 * only what is emitted after its creation. Column 0 is the input and column 1 the output, even
 * when the input column is switched off.
 */
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "kxEventLogger.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxProgressItemDelegateQt.h"
#include "kxTestRowName.h"

namespace
{
// Both paths are derived from the id, so expected texts can be written out in full: id 1 gives
// /data/in1.tif and /data/out1.vxf. The image progress list stays empty even when outputs are
// passed; a test that needs the state of single images fills it itself, one entry per output and
// in the same order.
kxJobInfo kxMakeJob(int64_t id, int32_t status, const kxStringList& outputs = {})
{
  kxJobInfo job;
  job.mJobId = id;
  job.mStatus = status;
  job.mInputPath = "/data/in" + std::to_string(id) + ".tif";
  job.mOutputPath = "/data/out" + std::to_string(id) + ".vxf";
  job.mOutputFiles = outputs;
  return job;
}

// One job state and what the queue must show for it. Rows are filled by position, so a new field
// belongs at the end with a default value, or the existing rows would shift or stop compiling.
struct cStatusCase
{
  // PrintTo streams this pointer, so a row must not leave it null.
  const char* mName;
  int32_t mStatus;
  kxStringList mWarnings;
  const char* mText;
  // File name only; the test puts the resource folder in front of it.
  const char* mIcon;
  // An invalid QVariant means that the model sets no colour of its own and the view keeps its
  // palette. The ready and processing rows expect that for both colours.
  QVariant mBackground;
  QVariant mForeground;
  // The status of each image; none for a job no child of started.
  std::vector<int32_t> mImages = {};
  // Status 3 alone does not tell a failure from a cancellation: with the same image list {3}, this
  // flag turns "File failed." into "File was cancelled."
  bool mCancelled = false;
  bool mWaitingForSpace = false;
};

// By name: gtest would print the bytes, padding included, which are unset.
void PrintTo(const cStatusCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxQueueStatusTest : public testing::TestWithParam<cStatusCase>
{
};
} // namespace

// Runs each row through both routes: the static functions with the bare job, and the roles of the
// Output cell after the job was added to a model.
TEST_P(kxQueueStatusTest, ShowsTextIconAndColoursOfTheStatus)
{
  const cStatusCase& row = GetParam();
  kxJobInfo job = kxMakeJob(7, row.mStatus);
  job.mWarnings = row.mWarnings;
  job.mCancelled = row.mCancelled;
  job.mWaitingForSpace = row.mWaitingForSpace;
  for (const int32_t image : row.mImages)
  {
    // The size is read before the push, so numbering starts at 0: the first image gets /o/0.vxf,
    // the second /o/1.vxf. Output and progress entry are added together to keep both lists the
    // same length.
    job.mOutputFiles.push_back("/o/" + std::to_string(job.mOutputFiles.size()) + ".vxf");
    job.mImageProgress.push_back({0, 0, image, ""});
  }
  // The first argument says whether the input column is shown.
  kxFileConversionQueueModelQt model(1, nullptr, false);
  model.AddConversionJobs({job});
  const QModelIndex cell = model.index(0, 1);
  EXPECT_EQ(kxFileConversionQueueModel::GetStatusText(job), row.mText);
  EXPECT_EQ(kxFileConversionQueueModel::GetStatusIcon(job),
            kxString(":/qt/fileconversionqueue/res/kxFileConversionQueueQt/") + row.mIcon);
  EXPECT_EQ(model.data(cell, Qt::BackgroundRole), row.mBackground);
  EXPECT_EQ(model.data(cell, Qt::ForegroundRole), row.mForeground);
  // Only contained, not equal: the tip also has the input and output lines around the status.
  EXPECT_TRUE(model.data(cell, Qt::ToolTipRole).toString().contains(row.mText));
  // The path check above compares strings only. This one checks that the cell hands over an icon,
  // as value() returns a null QIcon when the variant holds nothing that converts to one.
  EXPECT_FALSE(model.data(cell, Qt::DecorationRole).value<QIcon>().isNull());
}

// Status 3 is split further by the image list. With {2, 3, 2} two of three images have status 2,
// which gives "2 of 3 images written." in amber; with {3} nothing was written and an image did
// run, so it is a plain failure in red; with {0, 0} no image left the ready state, so the job was
// refused before start. The cancelled flag changes the wording of the last two, but not of a
// partly written job: {2, 3, 0} still reads "1 of 3 images written."
INSTANTIATE_TEST_SUITE_P(
  Statuses, kxQueueStatusTest,
  testing::Values(
    cStatusCase{"Ready", 0, {}, "File is ready.", "kxIconReady024Colored.png", QVariant(), QVariant()},
    cStatusCase{"Processing",
                1,
                {},
                "File is being processed.",
                "kxIconProcessing024Colored.png",
                QVariant(),
                QVariant()},
    // Held until other conversions to its disk have ended.
    cStatusCase{"WaitingForSpace",
                1,
                {},
                "File waits for free space.",
                "kxIconProcessing024Colored.png",
                QVariant(),
                QVariant(),
                {1},
                false,
                true},
    cStatusCase{"Succeeded",
                2,
                {},
                "File succeeded.",
                "kxIconSuccess024Colored.png",
                QColor::fromRgbF(0.519, 0.6, 0.0),
                QColor(Qt::black)},
    // Written, but not whole: told apart from a clean success at a glance.
    cStatusCase{"SucceededWithWarnings",
                2,
                {"voxel size unknown on Z"},
                "File succeeded with warnings.",
                "kxIconWarning024Colored.png",
                QColor::fromRgbF(0.95f, 0.7f, 0.1f),
                QColor(Qt::black)},
    cStatusCase{"Failed",
                3,
                {},
                "File failed.",
                "kxIconFail024Colored.png",
                QColor::fromRgbF(0.7929, 0.293, 0.086),
                QColor(Qt::white),
                {3}},
    // Images written are kept: amber, not red, saying how many.
    cStatusCase{"PartlyWritten",
                3,
                {},
                "2 of 3 images written.",
                "kxIconWarning024Colored.png",
                QColor::fromRgbF(0.95f, 0.7f, 0.1f),
                QColor(Qt::black),
                {2, 3, 2}},
    cStatusCase{"CancelledAfterAnImage",
                3,
                {},
                "1 of 3 images written.",
                "kxIconWarning024Colored.png",
                QColor::fromRgbF(0.95f, 0.7f, 0.1f),
                QColor(Qt::black),
                {2, 3, 0},
                true},
    cStatusCase{"Cancelled",
                3,
                {},
                "File was cancelled.",
                "kxIconFail024Colored.png",
                QColor::fromRgbF(0.7929, 0.293, 0.086),
                QColor(Qt::white),
                {3},
                true},
    // Nothing ran: no child of the job started.
    cStatusCase{"RefusedBeforeStart",
                3,
                {},
                "Refused before start.",
                "kxIconFail024Colored.png",
                QColor::fromRgbF(0.7929, 0.293, 0.086),
                QColor(Qt::white),
                {0, 0}},
    cStatusCase{"CancelledBeforeStart",
                3,
                {},
                "Cancelled before start.",
                "kxIconFail024Colored.png",
                QColor::fromRgbF(0.7929, 0.293, 0.086),
                QColor(Qt::white),
                {0, 0},
                true}),
  kxTestRowName());

// An empty output path stands for no file: it is neither counted nor listed, so three entries with
// an empty one in the middle make a series of 2.
TEST(kxFileConversionQueueModelQtTest, ToolTipListsTheNonEmptyOutputsOfASeries)
{
  const kxString head = "Input: /data/in1.tif\nOutput: /data/out1.vxf\nFile succeeded.";
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(kxMakeJob(1, 2, {"/o/a.vxf", "", "/o/c.vxf"})),
            head + "\nSeries of 2 Files:\n\"a.vxf\"\n\"c.vxf\"");
  // With a single non-empty output the count line remains, but no name follows it.
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(kxMakeJob(1, 2, {"/o/a.vxf", ""})),
            head + "\nSeries of 1 Files:");
  kxStringList twelve;
  for (int i = 0; i < 12; ++i)
    twelve.push_back("/o/f" + std::to_string(i) + ".vxf");
  const kxString tip = kxFileConversionQueueModel::GetToolTip(kxMakeJob(1, 2, twelve));
  // The names f0 to f9 fill the limit of ten, then a line of dots stands for f10 and f11.
  EXPECT_NE(tip.find("\"f9.vxf\"\n..."), kxString::npos);
  EXPECT_EQ(tip.find("f10.vxf"), kxString::npos);
}

// The Output line must say that nothing was written although the job has both an output path and
// an output file set: the state of the images decides, not the presence of a path.
TEST(kxFileConversionQueueModelQtTest, ToolTipOfAFailedJobGivesTheReasonUnderTheStatus)
{
  kxJobInfo job = kxMakeJob(1, kxJobInfo::StatusFailed, {"/o/a.vxf"});
  // The same reason is set on the image and on the job, yet the expected tip has it once. It is
  // shown as it stands, without the capital and full stop that warnings get.
  job.mImageProgress = {{0, 0, kxJobInfo::StatusFailed, "no space left on device: /o/a.vxf"}};
  job.mErrorText = "no space left on device: /o/a.vxf";
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(job),
            "Input: /data/in1.tif\nOutput: nothing written\nFile failed.\n"
            "no space left on device: /o/a.vxf");
  // Refused before any child started: what happened, and why.
  job.mImageProgress = {{0, 0, kxJobInfo::StatusReady, "output exists: /o/a.vxf"}};
  // The job is still failed, but its only image is now in the ready state, and that alone changes
  // the status line from failed to refused.
  job.mErrorText = "output exists: /o/a.vxf";
  EXPECT_EQ(
    kxFileConversionQueueModel::GetToolTip(job),
    "Input: /data/in1.tif\nOutput: nothing written\nRefused before start.\noutput exists: /o/a.vxf");
}

// A job whose image ran out of room beside other conversions and ran once
// more says so under its status, whichever way it ended.
TEST(kxFileConversionQueueModelQtTest, ToolTipSaysTheJobWaitedForFreeSpace)
{
  kxJobInfo job = kxMakeJob(1, kxJobInfo::StatusSucceeded, {"/o/a.vxf"});
  // Concerns a wait that is over and adds a line below the status. The separate mWaitingForSpace
  // flag is for a job still being held and replaces the status text itself.
  job.mWaitedForSpace = true;
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(job),
            "Input: /data/in1.tif\nOutput: /data/out1.vxf\nFile "
            "succeeded.\nWaited for free space, then converted.");
  // After a failure the line says "ran once more" instead of "converted", and it comes before the
  // reason, so that the reason reads as the result of the second run.
  job.mStatus = kxJobInfo::StatusFailed;
  job.mImageProgress = {{0, 0, kxJobInfo::StatusFailed, "not enough free space in /o: 0 B are free"}};
  job.mErrorText = "not enough free space in /o: 0 B are free";
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(job),
            "Input: /data/in1.tif\nOutput: nothing written\nFile failed.\n"
            "Waited for free space, then ran once more.\nnot enough free space in /o: 0 B are free");
}

// A job that wrote some of its images names where each output is and why
// each other image is not written, each reason and path once (a file in the
// Output line's folder by its name); the written ones are listed ten at most.
TEST(kxFileConversionQueueModelQtTest, ToolTipOfAPartlyWrittenJobTellsEachImage)
{
  // The outputs lie in /moved while the job's own path is still /data/out1.vxf. The Output line
  // must follow the first written image, and the other images in that folder are then given by
  // file name only.
  kxJobInfo job = kxMakeJob(1, kxJobInfo::StatusFailed, {"/moved/a.vxf", "/moved/b.vxf", "/moved/c.vxf"});
  job.mImageProgress = {{100, 100, kxJobInfo::StatusSucceeded, ""},
                        {100, 100, kxJobInfo::StatusSucceeded, ""},
                        {40, 10, kxJobInfo::StatusFailed, "no space left on device"}};
  // This text repeats the third image's reason with a prefix. The expected tip leaves it out,
  // since the line of image 3 already carries the reason; the warning goes between the status and
  // the image lines.
  job.mErrorText = "image 3 of 3: no space left on device";
  job.mWarnings = {"voxel size unknown on Z"};
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(job),
            "Input: /data/in1.tif\nOutput: /moved/a.vxf\n2 of 3 images written.\n"
            "Voxel size unknown on Z.\nImage 1 of 3 written: a.vxf\nImage 2 of 3 written: b.vxf\n"
            "Image 3 of 3 not written: no space left on device");

  kxStringList outputs;
  for (int i = 0; i < 13; ++i)
    outputs.push_back("/o/f" + std::to_string(i) + ".vxf");
  job = kxMakeJob(1, kxJobInfo::StatusFailed, outputs);
  job.mImageProgress.assign(13, {100, 100, kxJobInfo::StatusSucceeded, ""});
  // Index 12 is image 13, as the tip counts from 1. Twelve images are now written: f0 to f9 are
  // listed, f10 and f11 become "... 2 more written". The limit does not apply to unwritten images,
  // so image 13 keeps its line, placed before that count.
  job.mImageProgress[12] = {0, 0, kxJobInfo::StatusReady, "cancelled before it started"};
  const kxString tip = kxFileConversionQueueModel::GetToolTip(job);
  EXPECT_NE(tip.find("Image 10 of 13 written: f9.vxf\nImage 13 of 13 not written: cancelled before it "
                     "started\n... 2 more written"),
            kxString::npos)
    << tip;
  EXPECT_EQ(tip.find("f10.vxf"), kxString::npos) << tip;
}

// An image written into a folder that has gone since is said so once, on
// the Output line, and no place there is named, neither of the image nor
// of the job's output.
TEST(kxFileConversionQueueModelQtTest, ToolTipSaysWhatBecameOfAnImageWhoseFolderWent)
{
  // Both outputs and the job's path point into the lost folder, so a path to a file there could
  // slip into the tip from any of them.
  kxJobInfo job = kxMakeJob(1, kxJobInfo::StatusFailed, {"/gone/a.vxf", "/gone/b.vxf"});
  job.mOutputPath = "/gone/a.vxf";
  job.mOutputFolderGone = true;
  const kxString gone = "the output folder /gone was removed or moved to another disk while converting";
  // Image 1 succeeded and still carries a message, so a message does not imply a failure. Image 2
  // has the folder's loss as its reason, which the Output line already tells, so its line ends at
  // "not written".
  job.mImageProgress = {
    {100, 100, kxJobInfo::StatusSucceeded, "its folder was removed or moved to another disk"},
    {0, 0, kxJobInfo::StatusReady, gone}};
  job.mErrorText = gone + "; image 1 of 2 was written before that";
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(job),
            "Input: /data/in1.tif\nOutput: its folder /gone was removed or moved to another disk\n"
            "1 of 2 images written.\nImage 1 of 2 written before that\nImage 2 of 2 not written");
}

// One job state and the text expected for its output. The same text must appear in the cell and on
// the tip's Output line, so the two cannot drift apart.
struct cOutputCellRow
{
  const char* mName;
  int32_t mStatus;
  // The status of each image, whose outputs are /o/0.vxf, /o/1.vxf, ...
  std::vector<int32_t> mImages;
  // Takes precedence over the images: in the FolderGone row image 1 is written, yet the folder's
  // loss is shown instead of /o/0.vxf.
  bool mFolderGone;
  const char* mShown;
};

class kxQueueOutputCellTest : public testing::TestWithParam<cOutputCellRow>
{
};

// The Output cell and its tip name what was written, or that nothing was:
// never the file of an image that failed.
TEST_P(kxQueueOutputCellTest, NamesWhatWasWritten)
{
  const cOutputCellRow& row = GetParam();
  kxJobInfo job = kxMakeJob(1, row.mStatus);
  // Same path as the first image's output. In the FirstImageFailed row, {3, 2}, a cell that simply
  // showed the job's path would give /o/0.vxf, whereas the written file is /o/1.vxf.
  job.mOutputPath = "/o/0.vxf";
  job.mOutputFolderGone = row.mFolderGone;
  for (const int32_t image : row.mImages)
  {
    job.mOutputFiles.push_back("/o/" + std::to_string(job.mOutputFiles.size()) + ".vxf");
    job.mImageProgress.push_back({0, 0, image, image == kxJobInfo::StatusSucceeded ? "" : "why"});
  }
  kxFileConversionQueueModelQt model(1, nullptr, false);
  model.AddConversionJobs({job});
  EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString().toStdString(), row.mShown);
  // The line breaks on both sides make the whole Output line match; without the last one, a longer
  // text that merely starts with the expected one would pass.
  EXPECT_NE(kxFileConversionQueueModel::GetToolTip(job).find(kxString("\nOutput: ") + row.mShown + "\n"),
            kxString::npos);
}

INSTANTIATE_TEST_SUITE_P(
  Jobs, kxQueueOutputCellTest,
  testing::Values(
    cOutputCellRow{
      "Processing", kxJobInfo::StatusProcessing, {kxJobInfo::StatusProcessing}, false, "/o/0.vxf"},
    cOutputCellRow{"Succeeded", kxJobInfo::StatusSucceeded, {2, 2}, false, "/o/0.vxf"},
    cOutputCellRow{"FirstImageFailed", kxJobInfo::StatusFailed, {3, 2}, false, "/o/1.vxf"},
    cOutputCellRow{"NothingWritten", kxJobInfo::StatusFailed, {3, 3}, false, "nothing written"},
    cOutputCellRow{"RefusedBeforeStart", kxJobInfo::StatusFailed, {0}, false, "nothing written"},
    cOutputCellRow{"FolderGone",
                   kxJobInfo::StatusFailed,
                   {2, 0},
                   true,
                   "its folder /o was removed or moved to another disk"}),
  kxTestRowName());

TEST(kxFileConversionQueueModelQtTest, ToolTipOfAJobWithWarningsListsThemUnderTheStatus)
{
  // No image progress is set here: the warnings alone change the status line. They keep their
  // order, and each gets a capital first letter and a full stop.
  kxJobInfo job = kxMakeJob(1, kxJobInfo::StatusSucceeded);
  job.mWarnings = {"the file ends early: no page after page 19 can be read", "voxel size unknown on Z"};
  EXPECT_EQ(kxFileConversionQueueModel::GetToolTip(job),
            "Input: /data/in1.tif\nOutput: /data/out1.vxf\nFile succeeded with warnings.\n"
            "The file ends early: no page after page 19 can be read.\nVoxel size unknown on Z.");
}

// With the input column shown, reading and writing each have their own bar, 40 and 10. Without it
// the output bar stands for both halves of the work and shows their mean, (40 + 10) / 2 = 25.
TEST(kxFileConversionQueueModelQtTest, ProgressFollowsTheInputColumnSetting)
{
  kxJobInfo job = kxMakeJob(1, 1);
  job.mReadProgress = kxJobProgress(40);
  job.mWriteProgress = kxJobProgress(10);
  kxFileConversionQueueModelQt both(1, nullptr, false);
  both.AddConversionJobs({job});
  EXPECT_EQ(both.data(both.index(0, 0), kxFileConversionQueueModelQt::ProgressRole).toInt(), 40);
  EXPECT_EQ(both.data(both.index(0, 1), kxFileConversionQueueModelQt::ProgressRole).toInt(), 10);
  EXPECT_TRUE(both.data(both.index(0, 1), kxFileConversionQueueModelQt::ProcessingRole).toBool());
  kxFileConversionQueueModelQt outputOnly(0, nullptr, false);
  outputOnly.AddConversionJobs({job});
  EXPECT_EQ(outputOnly.data(outputOnly.index(0, 1), kxFileConversionQueueModelQt::ProgressRole).toInt(),
            25);
}

// A third of 50 is 16.67, taken as 17. The cell covers pixel rows 100 to 149 and the bar 132 to
// 148, so one row stays free below it; left edge and width are those of the cell.
TEST(kxFileConversionQueueModelQtTest, BarTakesTheLowerThirdOfTheCell)
{
  EXPECT_EQ(kxProgressItemDelegateQt::GetBarRect(QRect(0, 100, 200, 50)), QRect(0, 132, 200, 17));
}

// Views keep their selection and scroll position across inserted rows but lose them on a reset, so
// adding jobs must not be done by resetting the model.
TEST(kxFileConversionQueueModelQtTest, AddsRowsWithTheInsertProtocolOnly)
{
  kxFileConversionQueueModelQt model(1, nullptr, false);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.AddConversionJobs({kxMakeJob(1, 0), kxMakeJob(2, 0)});
  model.AddConversionJobs({kxMakeJob(3, 0)});
  // Stops the test here on a wrong count, as the next lines index into the recorded signals. One
  // call gives one signal, however many jobs it adds.
  ASSERT_EQ(inserted.count(), 2);
  // Skips the parent index, leaving the first and last new row: two jobs give 0 to 1, the next one
  // 2 to 2.
  EXPECT_EQ(inserted[0].mid(1), QVariantList({0, 1}));
  EXPECT_EQ(inserted[1].mid(1), QVariantList({2, 2}));
  EXPECT_EQ(layout.count() + reset.count(), 0);
  EXPECT_EQ(model.GetJobPath(model.index(2, 1)), "/data/out3.vxf");
}

// A job's change repaints its own cells only, each on its own, so that a
// view draws nothing for the rows it does not show.
TEST(kxFileConversionQueueModelQtTest, AChangeOfAJobSignalsTheCellsOfItsRowOnly)
{
  for (const int32_t showInputColumn : {1, 0})
  {
    kxFileConversionQueueModelQt model(showInputColumn, nullptr, false);
    model.AddConversionJobs({kxMakeJob(1, 0), kxMakeJob(2, 0), kxMakeJob(3, 0)});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    kxJobInfo job = kxMakeJob(2, kxJobInfo::StatusProcessing);
    job.mWriteProgress = kxJobProgress(30);
    model.UpdateConversionJob(job);
    // No row has id 99, so this update must signal nothing; a stray signal would show up in the
    // column list below.
    model.UpdateConversionJob(kxMakeJob(99, kxJobInfo::StatusSucceeded));
    QList<int> columns;
    for (const QList<QVariant>& signal : changed)
    {
      const QModelIndex first = signal[0].toModelIndex();
      // Top left equals bottom right: each signal covers one cell, not a range across the row.
      EXPECT_EQ(first, signal[1].toModelIndex());
      EXPECT_EQ(first.row(), 1);
      columns << first.column();
    }
    // Also catches an update that signals nothing, in which case the loop above would check
    // nothing. With the input column off, only the output cell may be signalled.
    EXPECT_EQ(columns, showInputColumn ? QList<int>({0, 1}) : QList<int>({1}));
    EXPECT_EQ(reset.count(), 0);
    // Read progress was never set and counts as 0, so the combined bar shows (0 + 30) / 2 = 15.
    EXPECT_EQ(model.data(model.index(1, 1), kxFileConversionQueueModelQt::ProgressRole).toInt(),
              showInputColumn ? 30 : 15);
    EXPECT_TRUE(model.data(model.index(0, 1), Qt::ToolTipRole).toString().endsWith("File is ready."));
  }
}

// The rows of jobs the queue no longer holds go, a run of neighbours at
// once; the others stay and are still found by their jobs' ids.
TEST(kxFileConversionQueueModelQtTest, RemovesTheRowsOfTheJobsTheQueueLost)
{
  // Ids 1 to 7 sit in rows 0 to 6. Keeping 1, 4, 5 and 7 drops ids 2 and 3 (rows 1 and 2) and id 6
  // (row 5); id 42 has no row and must not create one.
  kxFileConversionQueueModelQt model(1, nullptr, false);
  std::vector<kxJobInfo> jobs;
  for (int64_t id = 1; id <= 7; ++id)
    jobs.push_back(kxMakeJob(id, 0));
  model.AddConversionJobs(jobs);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.KeepConversionJobs({1, 4, 5, 7, 42});
  ASSERT_EQ(removed.count(), 2);
  // The lowest run in the table goes first. Removing row 5 leaves rows 1 and 2 where they were, so
  // the row numbers worked out beforehand stay valid; from the top down they would shift by two.
  EXPECT_EQ(removed[0].mid(1), QVariantList({5, 5}));
  EXPECT_EQ(removed[1].mid(1), QVariantList({1, 2}));
  EXPECT_EQ(reset.count(), 0);
  QStringList outputs;
  for (int row = 0; row < model.rowCount(); ++row)
    outputs << QString::fromStdString(model.GetJobPath(model.index(row, 0)));
  EXPECT_EQ(outputs,
            QStringList({"/data/out1.vxf", "/data/out4.vxf", "/data/out5.vxf", "/data/out7.vxf"}));

  // Job 7 has moved from row 6 to row 3, so a lookup from id to row has to be renewed after a
  // removal. Job 2 is gone, and its late update must not touch the row that took its place.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.UpdateConversionJob(kxMakeJob(7, kxJobInfo::StatusSucceeded));
  model.UpdateConversionJob(kxMakeJob(2, kxJobInfo::StatusSucceeded));
  // Without any signal the loop below would pass without checking a thing.
  ASSERT_FALSE(changed.isEmpty());
  for (const QList<QVariant>& signal : changed)
    EXPECT_EQ(signal[0].toModelIndex().row(), 3);
  EXPECT_TRUE(model.data(model.index(3, 1), Qt::ToolTipRole).toString().endsWith("File succeeded."));
}

TEST(kxFileConversionQueueModelQtTest, NamesItsColumnsInTheHorizontalHeaderOnly)
{
  kxFileConversionQueueModelQt model(1, nullptr, false);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole), "Input");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole), "Output");
  // The default headerData of QAbstractItemModel returns section numbers, so the vertical header
  // has to be answered with an invalid value explicitly.
  EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
}

TEST(kxFileConversionQueueModelQtTest, LogsOneUsageLinePerFinishedJob)
{
  // The switch belongs to the logger as a whole, not to this model, so it is turned off again
  // before the first assertion that could leave the test early.
  kxEventLogger::SetEnabled(true);
  const kxString path = kxEventLogger::GetLogDirectory() + kxEventLogger::GetLogFileName();
  kxFileConversionQueueModelQt model(1, nullptr, false);
  kxJobInfo job = kxMakeJob(5, 2);
  job.mFileFormat = "tiff";
  job.mFileConverter = "/opt/bin/VoximaConvert";
  // The job is already finished when added and is then updated twice with the same status. These
  // three calls together may log one line only.
  model.AddConversionJobs({job});
  model.UpdateConversionJob(job);
  model.UpdateConversionJob(job);
  // Job 6 was never added and has no row, yet its failure is expected in the log: logging does not
  // depend on the job being shown.
  model.UpdateConversionJob(kxMakeJob(6, 3));
  kxEventLogger::SetEnabled(false);
  QFile log(QString::fromStdString(path));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  // The converter is logged by its file name, without the folder /opt/bin.
  EXPECT_EQ(text.count("File conversion complete, Status = Success, OriginalFormat = tiff, "
                       "Converter = VoximaConvert"),
            1);
  EXPECT_EQ(text.count("File conversion complete, Status = Fail"), 1);
}
