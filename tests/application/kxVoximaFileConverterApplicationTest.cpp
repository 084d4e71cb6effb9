// The core over a fake converter and the real conversion queue: inputs,
// analysis passes, output names, Start, Cancel All and the Start-time
// folder test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "kxCoreTestSupport.h"
#include "kxFileFormatConverterChoice.h"
#include "kxFileTools.h"
#include "kxProgress.h"
#include "kxProgressDisplay.h"
#include "kxTemporaryOutputPath.h"
#include "kxTestRowName.h"

namespace
{
using cCore = kxVoximaFileConverterApplication;
} // namespace

TEST_F(kxCoreTest, AddFilesListsReadableAndUnreadableInputsWithTheirTexts)
{
  const kxString tif = Input("cells.tif", kxImageLine("cells", 0.5f, 0.5f, 2.0f));
  const kxString text = Input("notes.txt", "nothing to see\n");
  mCore->AddFiles({tif, text, mData + "missing.tif"});

  ASSERT_EQ(mCore->GetNumberOfFiles(), 2u);
  EXPECT_EQ(mCore->GetInputPath(0), tif);
  EXPECT_EQ(mCore->GetOutputPath(0), mData + "cells.vxf");
  EXPECT_EQ(mCore->GetOutputFiles(0), kxStringList{mData + "cells.vxf"});
  EXPECT_EQ(mCore->GetFileConverter(0), mConverter);
  EXPECT_EQ(mCore->GetOutputInfoText(0), "File is ready.\nDetected file format is TIFF.\nUsing " +
                                           mConverter + " for file conversion.");
  EXPECT_TRUE(mCore->IsVoxelSizeValid(0));
  const std::vector<kxVector3> voxels = mCore->GetVoxelSizes(0);
  ASSERT_EQ(voxels.size(), 1u);
  EXPECT_FLOAT_EQ(voxels[0].z, 2.0f);

  // The failed row sorts after the ready ones (no plug-in to try it).
  EXPECT_EQ(mCore->GetInputPath(1), text);
  EXPECT_EQ(mCore->GetOutputPath(1), "Unknown input file type!");
  EXPECT_EQ(mCore->GetInputInfoText(1), "File failed.\nUnknown input file type!");
  EXPECT_EQ(mCore->GetOutputInfoText(1), "File failed.\nUnknown input file type!");
  EXPECT_FALSE(mCore->AreAllVoxelSizesValid());
  EXPECT_EQ(mCore->GetInputFolder(), kxFileTools::GetParentPath(mData + "missing.tif"));
  EXPECT_GE(mCore->mUpdates, 1);
}

TEST_F(kxCoreTest, AConverterHangingOnOneInputFailsOnlyThatInput)
{
  mCore->SetPreference("FileConverter", "SilenceTimeout", "2000");
  mCore->ApplyPreferences();
  kxStringList paths;
  for (int i = 0; i < 30; ++i)
    paths.push_back(Input("in" + std::to_string(i) + ".tif", i == 17 ? "HANG\n" : kxImageLine("in")));
  mCore->AddFiles(paths);

  ASSERT_EQ(mCore->GetNumberOfFiles(), 30u);
  std::map<kxString, uint64_t> rows;
  for (uint64_t row = 0; row < 30; ++row)
    rows[mCore->GetInputPath(row)] = row;
  for (int i = 0; i < 30; ++i)
  {
    const uint64_t row = rows.at(paths[static_cast<size_t>(i)]);
    if (i == 17)
    {
      EXPECT_EQ(mCore->GetOutputPath(row), "File failed!");
      // The row gives one reason, in the input's text too.
      for (const kxString& text : {mCore->GetInputInfoText(row), mCore->GetOutputInfoText(row)})
        EXPECT_EQ(text, "File failed.\nthe converter stopped answering after 2 s");
    }
    else
      EXPECT_EQ(mCore->GetOutputPath(row), mData + "in" + std::to_string(i) + ".vxf") << i;
  }
}

TEST_F(kxCoreTest, OutputNamesNeverCollideAcrossCallsAndListedInputsAreSkipped)
{
  const kxString a = Input("a.tif", kxImageLine("a"));
  const kxString png = Input("a.png", kxImageLine("a"));
  const kxString upper = Input("A.tif", kxImageLine("A"));
  kxWriteTestFile(mData + "b.vxf", "someone else's");
  const kxString b = Input("b.tif", kxImageLine("b"));

  mCore->AddFiles({a});
  mCore->AddFiles({png, a, a});
  mCore->AddFiles({upper, b});

  ASSERT_EQ(mCore->GetNumberOfFiles(), 4u);
  EXPECT_EQ(mCore->GetOutputPath(0), mData + "a.vxf");
  EXPECT_EQ(mCore->GetOutputPath(1), mData + "a_1.vxf");
  EXPECT_EQ(mCore->GetInputPath(2), upper); // names differ in case: two files
  EXPECT_EQ(mCore->GetOutputPath(2), mData + "A.vxf");
  EXPECT_EQ(mCore->GetOutputPath(3), mData + "b_1.vxf");

  // A removed entry frees its input and its name.
  mCore->RemoveFile(0);
  mCore->AddFiles({a});
  EXPECT_EQ(mCore->GetNumberOfFiles(), 4u);
  EXPECT_EQ(mCore->GetOutputPath(3), mData + "a.vxf");
}

// Sub-folders are expanded at every depth, each once, and their own outputs
// and empty folders are left out there as at the top, and said so.
TEST_F(kxCoreTest, FoldersAreExpandedAtEveryDepthAndOddEntriesDoNotStopTheRest)
{
  const kxString folder = kxTestSandbox::MakeFolder("folder");
  kxWriteTestFile(folder + "one.tif", kxImageLine("one"));
  kxWriteTestFile(folder + "two.tif", kxImageLine("two"));
  ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
  kxWriteTestFile(folder + "sub/deep.tif", kxImageLine("deep"));
  kxWriteTestFile(folder + "sub/deep.vxf", "converted");
  ASSERT_EQ(::mkdir((folder + "sub/empty").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((folder + "sub/lower").c_str(), 0755), 0);
  kxWriteTestFile(folder + "sub/lower/deeper.tif", kxImageLine("deeper"));
  // A link back up would expand the folder without end.
  ASSERT_EQ(::symlink(folder.c_str(), (folder + "sub/lower/up").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder + "pipe.tif").c_str(), 0644), 0); // not a regular file: not listed
  ASSERT_EQ(::symlink((folder + "gone.tif").c_str(), (folder + "dangling.tif").c_str()), 0);
  ASSERT_EQ(::symlink((folder + "one.tif").c_str(), (folder + "link.tif").c_str()), 0);

  ASSERT_EQ(::mkfifo((mData + "given.tif").c_str(), 0644), 0);
  mCore->AddFiles({folder, mData + "vanished.tif", mData + "given.tif"});

  std::map<kxString, kxString> outputs;
  for (uint64_t i = 0; i < mCore->GetNumberOfFiles(); ++i)
    outputs[kxFileTools::GetFileName(mCore->GetInputPath(i))] = mCore->GetOutputPath(i);
  EXPECT_EQ(outputs, (std::map<kxString, kxString>{{"one.tif", folder + "one.vxf"},
                                                   {"two.tif", folder + "two.vxf"},
                                                   {"link.tif", folder + "link.vxf"},
                                                   {"deep.tif", folder + "sub/deep_1.vxf"},
                                                   {"deeper.tif", folder + "sub/lower/deeper.vxf"},
                                                   {"given.tif", "Unknown input file type!"}}));
  EXPECT_EQ(mCore->mNotice, "1 converted file and 1 folder without files were not added");
}

TEST_F(kxCoreTest, MultiImageInputsGetOneNamePerImage)
{
  const kxString path =
    Input("multi.tif", kxImageLine("first") + kxImageLine("sec:ond?") + kxImageLine("third"));
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "false");
  mCore->SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "false");
  mCore->AddFiles({path});
  EXPECT_EQ(mCore->GetOutputPath(0), mData + "multi_1.vxf");
  const kxStringList numbered = {mData + "multi_1.vxf", mData + "multi_2.vxf", mData + "multi_3.vxf"};
  EXPECT_EQ(mCore->GetOutputFiles(0), numbered);

  // Made again (preferences applied, another output folder) from the
  // input's name, never from the first image's file, which stays the
  // output path.
  mCore->RefreshOutputPaths();
  EXPECT_EQ(mCore->GetOutputFiles(0), numbered);
  EXPECT_EQ(mCore->GetOutputPath(0), numbered[0]);
  const kxString out = kxTestSandbox::MakeFolder("multi-out");
  mCore->SetSpecialOutputFolder(out);
  mCore->UseSpecialOutputFolder();
  EXPECT_EQ(mCore->GetOutputFiles(0),
            (kxStringList{out + "multi_1.vxf", out + "multi_2.vxf", out + "multi_3.vxf"}));
  EXPECT_EQ(mCore->GetOutputPath(0), out + "multi_1.vxf");
  mCore->UseSameFolderOutput();
  EXPECT_EQ(mCore->GetOutputFiles(0), numbered);
  EXPECT_EQ(mCore->GetOutputPath(0), numbered[0]);

  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "true");
  mCore->SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "true");
  mCore->SetOutputPath(0, mData + "multi.vxf");
  EXPECT_EQ(mCore->GetOutputFiles(0),
            (kxStringList{mData + "multi_a_first.vxf", mData + "multi_b_sec ond .vxf",
                          mData + "multi_c_third.vxf"}));
}

// An observer of the preferences subject, a window drawing the list, finds
// the names of the new preferences when it is called, whichever observer
// comes first.
TEST_F(kxCoreTest, ObserversOfThePreferencesFindTheNewNames)
{
  class cNameReader : public kxObserver
  {
  public:
    explicit cNameReader(const cCore& core) : mCore(core) {}
    void OnUpdate(kxSubject*) override { mSeen = mCore.GetOutputFiles(0); }

    const cCore& mCore;
    kxStringList mSeen;
  };
  const kxString path = Input("multi.tif", kxImageLine("first") + kxImageLine("second"));
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "false");
  mCore->SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "false");
  mCore->AddFiles({path});
  auto onHeap = std::make_unique<cNameReader>(*mCore);
  cNameReader onStack(*mCore);
  mCore->GetPreferencesSubject().Attach(onHeap.get());
  mCore->GetPreferencesSubject().Attach(&onStack);

  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "true");
  mCore->GetPreferencesSubject().Notify(nullptr);
  const kxStringList lettered = {mData + "multi_a.vxf", mData + "multi_b.vxf"};
  EXPECT_EQ(onHeap->mSeen, lettered);
  EXPECT_EQ(onStack.mSeen, lettered);
}

// The output path of several images is the first image's file, also when
// the name was taken and the listing moved it to a free one.
TEST_F(kxCoreTest, TheOutputPathOfSeveralImagesIsTheFirstImagesFile)
{
  kxWriteTestFile(mData + "multi_1.vxf", "someone else's");
  const kxString path = Input("multi.tif", kxImageLine("first") + kxImageLine("second"));
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "false");
  mCore->SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "false");
  mCore->AddFiles({path});
  EXPECT_EQ(mCore->GetOutputFiles(0), (kxStringList{mData + "multi_1_1.vxf", mData + "multi_2.vxf"}));
  EXPECT_EQ(mCore->GetOutputPath(0), mData + "multi_1_1.vxf");
  mCore->RefreshOutputPaths();
  EXPECT_EQ(mCore->GetOutputPath(0), mData + "multi_1_1.vxf");
}

TEST_F(kxCoreTest, RetargetingMovesCollidingNamesToFreeOnes)
{
  const kxString left = kxTestSandbox::MakeFolder("left");
  const kxString right = kxTestSandbox::MakeFolder("right");
  const kxString out = kxTestSandbox::MakeFolder("out");
  kxWriteTestFile(left + "x.tif", kxImageLine("x"));
  kxWriteTestFile(right + "x.tif", kxImageLine("x"));
  kxWriteTestFile(out + "x.vxf", "foreign");
  mCore->AddFiles({left + "x.tif", right + "x.tif"});
  ASSERT_EQ(mCore->GetOutputPath(1), right + "x.vxf");

  mCore->SetSpecialOutputFolder(out);
  mCore->UseSpecialOutputFolder();
  EXPECT_EQ(mCore->GetOutputPath(0), out + "x_1.vxf");
  EXPECT_EQ(mCore->GetOutputPath(1), out + "x_2.vxf");
  mCore->RefreshOutputPaths();
  EXPECT_EQ(mCore->GetOutputFiles(0), kxStringList{out + "x_1.vxf"});
  EXPECT_EQ(mCore->GetOutputFiles(1), kxStringList{out + "x_2.vxf"});

  mCore->UseSameFolderOutput();
  EXPECT_EQ(mCore->GetOutputPath(0), left + "x_1.vxf");
  EXPECT_EQ(mCore->GetOutputPath(1), right + "x_2.vxf");
}

TEST_F(kxCoreTest, ThePlugInConverterReadsWhatTheDefaultOneCannotOrIsChosenFor)
{
  const kxString plugin = InstallPlugin();
  kxFileFormatConverterChoice choice(*mCore->GetPreferences());
  choice.Add("Png", "VoximaConvertBioformats");
  choice.SaveConverterChoice();
  const kxString onlyPlugin = Input("odd.czi", kxImageLine("odd", 1, 1, 1, "PLUGIN", "CZI"));
  const kxString png = Input("pic.png", kxImageLine("pic", 1, 1, 1, "IMAGE", "PNG") +
                                          kxImageLine("pic", 1, 1, 1, "PLUGIN", "PNG"));
  const kxString pngPluginFails = Input("bad.png", kxImageLine("bad", 1, 1, 1, "IMAGE", "PNG"));
  const kxString tif = Input("plain.tif", kxImageLine("plain"));
  const kxString none = Input("none.bin", "x\n");

  mCore->AddFiles({onlyPlugin, png, pngPluginFails, tif, none});

  std::map<kxString, std::pair<kxString, kxString>> rows;
  for (uint64_t i = 0; i < mCore->GetNumberOfFiles(); ++i)
    rows[kxFileTools::GetFileName(mCore->GetInputPath(i))] = {
      kxFileTools::GetBaseName(mCore->GetFileConverter(i)), mCore->GetOutputPath(i)};
  EXPECT_EQ(rows["plain.tif"], std::make_pair(kxString("VoximaConvert"), mData + "plain.vxf"));
  EXPECT_EQ(rows["odd.czi"], std::make_pair(kxString("VoximaConvertBioformats"), mData + "odd.vxf"));
  EXPECT_EQ(rows["pic.png"], std::make_pair(kxString("VoximaConvertBioformats"), mData + "pic.vxf"));
  EXPECT_EQ(rows["bad.png"], std::make_pair(kxString("VoximaConvert"), mData + "bad.vxf"));
  EXPECT_EQ(rows["none.bin"], std::make_pair(kxString(""), kxString("Unknown input file type!")));
  EXPECT_EQ(mCore->GetNumberOfFiles(), 5u);
  EXPECT_EQ(mCore->GetPluginConverterPath(), plugin);
  EXPECT_FALSE(mCore->ShowPluginButton());
}

TEST_F(kxCoreTest, StartConvertsTheReadyEntriesAndCancelAllReturnsTheUnconverted)
{
  mCore->ObserveConversionQueue();
  const kxString fast = Input("fast.tif", kxImageLine("fast"));
  const kxString slow = Input("slow.tif", "SLOW\n" + kxImageLine("slow"));
  const kxString slower = Input("slower.tif", "SLOW\n" + kxImageLine("slower"));
  const kxString text = Input("notes.txt", "nothing\n");
  mCore->SetPreference("Graphics", "NumberOfThreads", "1");
  mCore->GetPreferencesSubject().Notify(nullptr);
  mCore->AddFiles({fast, slow, slower, text});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 4u);

  mCore->StartAll();
  EXPECT_EQ(mCore->GetNumberOfFiles(), 0u);
  EXPECT_TRUE(mCore->mErrors.empty());
  ASSERT_TRUE(kxWaitUntil([&] {
    for (const kxJobInfo& job : kxFileConversionQueue::GetInstance()->GetJobs())
      if (job.mStatus == kxJobInfo::StatusSucceeded)
        return true;
    return false;
  }));
  EXPECT_EQ(kxReadTestFile(mData + "fast.vxf"), "converted " + fast + " image 0 voxel 0 0 0\n");
  ASSERT_TRUE(kxWaitUntil([&] { return mCore->mShown > 0; }));

  mCore->CancelAll();
  ASSERT_EQ(mCore->GetNumberOfFiles(), 2u);
  EXPECT_EQ(mCore->GetInputPath(0), slow);
  EXPECT_EQ(mCore->GetOutputPath(0), mData + "slow.vxf");
  EXPECT_EQ(mCore->GetInputPath(1), slower);
  EXPECT_EQ(mCore->GetOutputInfoText(1).substr(0, 14), "File is ready.");
  EXPECT_NE(mCore->GetInputFile(1)->GetReader(), nullptr);
  EXPECT_FALSE(kxFileTools::Exists(mData + "slow.vxf"));
  EXPECT_TRUE(kxWaitUntil([&] { return mCore->mHidden > 0; }));
}

struct cTakenNameRow
{
  const char* mName;
  // What holds the name in the output folder when B is listed.
  enum cHolder
  {
    QueuedJob,
    AnotherProgramsChild,
    // A converter killed outright: nobody holds its temporary's lock, whatever
    // process its id names now.
    KilledConverter,
  } mHolder;
  const char* mListedAs;
};

class kxCoreTakenNameTest : public kxCoreTest, public testing::WithParamInterface<cTakenNameRow>
{
};

// A name is taken while something is to write it, though no file has it
// yet: a job this program queued, or another program's running converter
// (seen by its temporary).
TEST_P(kxCoreTakenNameTest, ANameBeingWrittenIsNotHandedOutAgain)
{
  const kxString out = kxTestSandbox::MakeFolder("out");
  mCore->SetSpecialOutputFolder(out);
  mCore->UseSpecialOutputFolder();
  const kxString a = kxTestSandbox::MakeFolder("A") + "cells.tif";
  const kxString b = kxTestSandbox::MakeFolder("B") + "cells.tif";
  kxWriteTestFile(a, kxImageLine("a"));
  kxWriteTestFile(b, kxImageLine("b"));
  // The running converter's open of its temporary, with its lock.
  int writer = -1;
  if (GetParam().mHolder == cTakenNameRow::QueuedJob)
  {
    ASSERT_NO_FATAL_FAILURE(QueueBehindABusyJob(a, out + "cells.vxf"));
  }
  else
  {
    const kxString temporary = kxGetTemporaryOutputPath(out + "cells.vxf", ::getppid());
    kxWriteTestFile(temporary, "another program's");
    if (GetParam().mHolder == cTakenNameRow::AnotherProgramsChild)
    {
      writer = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_TRUE(kxLockTemporary(writer));
    }
  }

  mCore->AddFiles({b});
  if (writer >= 0)
    ::close(writer);
  ASSERT_EQ(mCore->GetNumberOfFiles(), 1u);
  EXPECT_EQ(mCore->GetOutputPath(0), out + GetParam().mListedAs);
  EXPECT_FALSE(kxFileTools::Exists(out + "cells.vxf"));
}

INSTANTIATE_TEST_SUITE_P(
  Holders, kxCoreTakenNameTest,
  testing::Values(
    cTakenNameRow{"queued_job", cTakenNameRow::QueuedJob, "cells_1.vxf"},
    cTakenNameRow{"another_programs_child", cTakenNameRow::AnotherProgramsChild, "cells_1.vxf"},
    cTakenNameRow{"killed_converters_leftover", cTakenNameRow::KilledConverter, "cells.vxf"}),
  kxTestRowName());

struct cRelativeInputRow
{
  const char* mName;
  // As given, from the working folder: "work" in the test's data folder.
  const char* mGiven;
  // The folder it lies in, within the data folder.
  const char* mFolder;
};

// Works in the data folder's "work", which holds a folder "x".
class kxCoreWorkingFolderTest : public kxCoreTest
{
protected:
  void SetUp() override
  {
    kxCoreTest::SetUp();
    mFormer = kxFileTools::GetCurrentPath();
    // The working folder reads back with its links resolved.
    mData = kxFileTools::AddTrailingSeparator(kxFileTools::GetCanonicalPath(mData));
    kxFileTools::MakePath(mData + "work/x");
    kxFileTools::SetCurrentPath(mData + "work");
  }

  void TearDown() override
  {
    kxFileTools::SetCurrentPath(mFormer);
    kxCoreTest::TearDown();
  }

  kxString mFormer;
};

class kxCoreRelativeInputTest : public kxCoreWorkingFolderTest,
                                public testing::WithParamInterface<cRelativeInputRow>
{
};

// An input named from the working folder is listed by its absolute path:
// its outputs stay beside it through a naming change, a folder toggle and
// Start (they went to the root folder).
TEST_P(kxCoreRelativeInputTest, ARelativeInputIsListedAndConvertedBesideItself)
{
  const kxString folder = mData + GetParam().mFolder;
  const kxString input = folder + "multi.tif";
  kxWriteTestFile(input, kxImageLine("first") + kxImageLine("second"));
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "false");
  mCore->SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "false");
  mCore->AddFiles({GetParam().mGiven});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 1u);
  EXPECT_EQ(mCore->GetInputPath(0), input);
  EXPECT_EQ(mCore->GetOutputFiles(0), (kxStringList{folder + "multi_1.vxf", folder + "multi_2.vxf"}));

  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "true");
  mCore->GetPreferencesSubject().Notify(nullptr);
  const kxStringList lettered = {folder + "multi_a.vxf", folder + "multi_b.vxf"};
  EXPECT_EQ(mCore->GetOutputFiles(0), lettered);
  mCore->SetSpecialOutputFolder(kxTestSandbox::MakeFolder("out"));
  mCore->UseSpecialOutputFolder();
  mCore->UseSameFolderOutput();
  EXPECT_EQ(mCore->GetOutputPath(0), lettered[0]);
  // Never started elsewhere: it would write into whatever folder that is.
  ASSERT_EQ(mCore->GetOutputFiles(0), lettered);

  mCore->StartAll();
  ASSERT_TRUE(WaitForQueue());
  for (const kxString& output : lettered)
    EXPECT_TRUE(kxFileTools::IsRegularFile(output)) << output;
}

INSTANTIATE_TEST_SUITE_P(Spellings, kxCoreRelativeInputTest,
                         testing::Values(cRelativeInputRow{"bare", "multi.tif", "work/"},
                                         cRelativeInputRow{"dotted", "./x/multi.tif", "work/x/"},
                                         cRelativeInputRow{"parent", "../multi.tif", ""},
                                         cRelativeInputRow{"back_and_forth", "x/.././x//multi.tif",
                                                           "work/x/"}),
                         kxTestRowName());

// Without a folder named, the specific folder is the working one, and the
// names of several images say so whatever remakes them.
TEST_F(kxCoreWorkingFolderTest, AnEmptySpecificFolderIsTheWorkingFolderByName)
{
  const kxString input = mData + "multi.tif";
  kxWriteTestFile(input, kxImageLine("first") + kxImageLine("second"));
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "true");
  mCore->SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "false");
  mCore->SetSpecialOutputFolder("");
  mCore->UseSpecialOutputFolder();
  mCore->AddFiles({input});
  const kxStringList named = {mData + "work/multi_a.vxf", mData + "work/multi_b.vxf"};
  EXPECT_EQ(mCore->GetOutputFiles(0), named);
  mCore->RefreshOutputPaths();
  EXPECT_EQ(mCore->GetOutputFiles(0), named);
  mCore->UseSpecialOutputFolder();
  ASSERT_EQ(mCore->GetOutputFiles(0), named);

  mCore->StartAll();
  ASSERT_TRUE(WaitForQueue());
  for (const kxString& output : named)
    EXPECT_TRUE(kxFileTools::IsRegularFile(output)) << output;
}

struct cRelativeFolderRow
{
  const char* mName;
  // The specific folder as typed, from the working folder ("work").
  const char* mTyped;
};

class kxCoreRelativeFolderTest : public kxCoreWorkingFolderTest,
                                 public testing::WithParamInterface<cRelativeFolderRow>
{
};

// A specific folder typed from the working folder names absolute outputs,
// whether it was typed before the inputs were added or after: a relative
// name would be written wherever the converter happens to work.
TEST_P(kxCoreRelativeFolderTest, ARelativeSpecificFolderNamesAbsoluteOutputs)
{
  const kxString out = mData + "work/out/";
  kxFileTools::MakePath(out);
  const kxString input = Input("cells.tif", kxImageLine("cells"));
  mCore->SetSpecialOutputFolder(GetParam().mTyped);
  mCore->UseSpecialOutputFolder();
  mCore->AddFiles({input});
  ASSERT_EQ(mCore->GetNumberOfFiles(), 1u);
  EXPECT_EQ(mCore->GetOutputPath(0), out + "cells.vxf");
  mCore->UseSameFolderOutput();
  mCore->UseSpecialOutputFolder();
  ASSERT_EQ(mCore->GetOutputPath(0), out + "cells.vxf");

  mCore->StartAll();
  ASSERT_TRUE(WaitForQueue());
  EXPECT_TRUE(kxFileTools::IsRegularFile(out + "cells.vxf"));
}

INSTANTIATE_TEST_SUITE_P(Spellings, kxCoreRelativeFolderTest,
                         testing::Values(cRelativeFolderRow{"bare", "out"},
                                         cRelativeFolderRow{"dotted", "./out/"},
                                         cRelativeFolderRow{"back_and_forth", "x/../out"}),
                         kxTestRowName());

struct cSpelledFolderRow
{
  std::string mName;
  // Another spelling of the output folder (given without its trailing "/").
  kxString (*mSpell)(const kxString& folder);
  // What holds "cells.vxf" there when the other entry asks for the name:
  // another listed entry, or a job waiting in the queue.
  bool mQueued;
};

std::ostream& operator<<(std::ostream& stream, const cSpelledFolderRow& row)
{
  return stream << row.mName;
}

std::vector<cSpelledFolderRow> kxSpelledFolderRows()
{
  const std::pair<const char*, kxString (*)(const kxString&)> spellings[] = {
    {"symlink", [](const kxString& folder) { return folder + "-link"; }},
    {"dot_dot",
     [](const kxString& folder) { return folder + "/../" + kxFileTools::GetFileName(folder); }},
    {"trailing_slash", [](const kxString& folder) { return folder + "/"; }},
  };
  std::vector<cSpelledFolderRow> rows;
  for (const auto& [name, spell] : spellings)
  {
    rows.push_back({std::string(name) + "_listed", spell, false});
    rows.push_back({std::string(name) + "_queued", spell, true});
  }
  return rows;
}

class kxCoreSpelledFolderTest : public kxCoreTest, public testing::WithParamInterface<cSpelledFolderRow>
{
};

// The list and the queue take one name for one file: a name held in the
// output folder is taken under every spelling of that folder, so it is
// never handed out twice (the later job would fail "output exists").
TEST_P(kxCoreSpelledFolderTest, ANameIsTakenUnderEverySpellingOfItsFolder)
{
  const kxString out = kxTestSandbox::MakeFolder("out");
  const kxString folder = out.substr(0, out.size() - 1);
  ASSERT_EQ(::symlink(folder.c_str(), (folder + "-link").c_str()), 0);
  mCore->SetSpecialOutputFolder(out);
  mCore->UseSpecialOutputFolder();
  const kxString a = kxTestSandbox::MakeFolder("A") + "cells.tif";
  const kxString b = kxTestSandbox::MakeFolder("B") + "cells.tif";
  kxWriteTestFile(a, kxImageLine("a"));
  kxWriteTestFile(b, kxImageLine("b"));
  if (GetParam().mQueued)
    ASSERT_NO_FATAL_FAILURE(QueueBehindABusyJob(a, out + "cells.vxf"));
  else
    mCore->AddFiles({a});

  mCore->AddFiles({b});
  const uint64_t row = mCore->GetNumberOfFiles() - 1;
  ASSERT_EQ(mCore->GetInputPath(row), b);
  const kxString spelled = GetParam().mSpell(folder);
  mCore->SetOutputPath(row, spelled + "/cells.vxf");
  EXPECT_EQ(mCore->GetOutputPath(row), spelled + "/cells_1.vxf");
}

INSTANTIATE_TEST_SUITE_P(Spellings, kxCoreSpelledFolderTest, testing::ValuesIn(kxSpelledFolderRows()),
                         kxTestRowName());

// Two program windows that listed one name before either started: the
// converter refuses to replace what the other put in place, and the job
// fails with that reason; the other's file stays.
TEST_F(kxCoreTest, OfTwoProgramsWritingOneNameOneFailsAndTheOthersFileStays)
{
  const kxString out = kxTestSandbox::MakeFolder("out");
  mCore->SetSpecialOutputFolder(out);
  mCore->UseSpecialOutputFolder();
  const kxString release = mData + "release";
  const kxString a = kxTestSandbox::MakeFolder("A") + "cells.tif";
  kxWriteTestFile(a, "WAIT " + release + "\n" + kxImageLine("a"));
  mCore->AddFiles({a});
  ASSERT_EQ(mCore->GetOutputPath(0), out + "cells.vxf");
  // The other window, a queue of its own, named its input alike.
  kxFileConversionQueue other;
  kxJobInfo theirs;
  theirs.mInputPath = Input("cells.tif", kxImageLine("b"));
  theirs.mFileConverter = mConverter;
  theirs.mOutputPath = out + "cells.vxf";
  theirs.mOutputFiles = {theirs.mOutputPath};

  mCore->StartAll();
  // Our child writes its temporary and waits; theirs then finishes first.
  ASSERT_TRUE(kxWaitUntil([&] {
    for (const kxString& name : kxFileTools::GetFiles(out))
      if (name.rfind("cells.vxf.part-", 0) == 0)
        return true;
    return false;
  }));
  other.Add(theirs);
  ASSERT_TRUE(kxWaitUntil([&] { return other.GetJobs()[0].mStatus == kxJobInfo::StatusSucceeded; }));
  kxWriteTestFile(release, "");
  ASSERT_TRUE(WaitForQueue());

  const kxJobInfo ours = kxFileConversionQueue::GetInstance()->GetJobs()[0];
  EXPECT_EQ(ours.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(ours.mErrorText, "output exists: " + out + "cells.vxf");
  EXPECT_EQ(kxReadTestFile(out + "cells.vxf"),
            "converted " + theirs.mInputPath + " image 0 voxel 0 0 0\n");
}

TEST_F(kxCoreTest, TheUsersVoxelSizeReachesTheQueueOnlyWhereItChangesTheFiles)
{
  const kxString path = Input("v.tif", "SLOW\n" + kxImageLine("v", 0.2005f, 1.0f, 0.0f));
  mCore->AddFiles({path});
  EXPECT_FALSE(mCore->IsVoxelSizeValid(0));
  mCore->SetVoxelSize(0, 0.2f, 1.5f, 0.0005f);
  EXPECT_TRUE(mCore->AreAllVoxelSizesValid());
  mCore->StartAll();

  const std::vector<kxJobInfo> jobs = kxFileConversionQueue::GetInstance()->GetJobs();
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].mVoxelSizes.size(), 1u);
  EXPECT_FLOAT_EQ(jobs[0].mVoxelSizes[0].x, 0.0f);
  EXPECT_FLOAT_EQ(jobs[0].mVoxelSizes[0].y, 1.5f);
  EXPECT_FLOAT_EQ(jobs[0].mVoxelSizes[0].z, 0.0005f);
  ASSERT_EQ(jobs[0].mImageSizes.size(), 1u);
  EXPECT_FLOAT_EQ(jobs[0].mImageSizes[0].mZ, 2.0f);
  EXPECT_EQ(jobs[0].mCompression, 2);
  EXPECT_EQ(jobs[0].mFileSeriesDelimiters.at(0), "_X;-X");
}

// A size typed where some images of a file have none goes to those alone;
// one that replaces a size every image shows goes to every image, and an
// axis left as shown keeps each image's own.
TEST_F(kxCoreTest, ATypedSizeFillsOnlyTheImagesWithoutOne)
{
  mCore->AddFiles(
    {Input("mixed.lif", kxImageLine("flat", 0.2f, 0.2f, 0.0f) + kxImageLine("flat2", 0.2f, 0.2f, 0.0f) +
                          kxImageLine("stack", 0.2f, 0.3f, 0.5f))});
  EXPECT_FALSE(mCore->IsVoxelSizeValid(0));
  // Before anything is typed the row says that Z differs, "?" as it shows.
  EXPECT_EQ(mCore->GetVoxelSizeDifferenceText(0), "Y, Z differ by image");
  mCore->SetTypedVoxelSize({0}, {0.25, std::nullopt, 1.0});
  const std::vector<kxVector3> sizes = mCore->GetVoxelSizes(0);
  ASSERT_EQ(sizes.size(), 3u);
  const float expected[3][3] = {{0.25f, 0.2f, 1.0f}, {0.25f, 0.2f, 1.0f}, {0.25f, 0.3f, 0.5f}};
  for (size_t image = 0; image < 3; ++image)
  {
    EXPECT_FLOAT_EQ(sizes[image].x, expected[image][0]) << image;
    EXPECT_FLOAT_EQ(sizes[image].y, expected[image][1]) << image;
    EXPECT_FLOAT_EQ(sizes[image].z, expected[image][2]) << image;
  }
  ASSERT_TRUE(mCore->IsVoxelSizeValid(0));
  mCore->StartAll();

  const std::vector<kxJobInfo> jobs = kxFileConversionQueue::GetInstance()->GetJobs();
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].mVoxelSizes.size(), 3u);
  EXPECT_FLOAT_EQ(jobs[0].mVoxelSizes[0].z, 1.0f);
  EXPECT_FLOAT_EQ(jobs[0].mVoxelSizes[1].z, 1.0f);
  EXPECT_EQ(jobs[0].mVoxelSizes[2].z, 0.0f);
  EXPECT_FLOAT_EQ(jobs[0].mVoxelSizes[2].x, 0.25f);
  EXPECT_EQ(jobs[0].mVoxelSizes[2].y, 0.0f);
}

// The Start-time folder test: every folder the ready entries write into.
struct cFolderCase
{
  const char* mName;
  const char* mSpecialFolder; // below the sandbox; "" for the inputs' folder
  bool mOtherIsFile;          // the second folder turned into a file before Start
  const char* mError;         // "" when the jobs are queued
};

class kxCoreFolderTest : public kxCoreTest, public testing::WithParamInterface<cFolderCase>
{
};

TEST_P(kxCoreFolderTest, StartTestsOrCreatesEveryOutputFolder)
{
  const cFolderCase& param = GetParam();
  const kxString first = Input("first.tif", "SLOW\n" + kxImageLine("first"));
  const kxString other = kxTestSandbox::MakeFolder("other");
  kxWriteTestFile(other + "second.tif", "SLOW\n" + kxImageLine("second"));
  mCore->AddFiles({first, other + "second.tif"});
  if (kxString(param.mSpecialFolder) == "//")
  {
    mCore->SetSpecialOutputFolder("//");
    mCore->UseSpecialOutputFolder();
  }
  else if (*param.mSpecialFolder)
  {
    mCore->SetSpecialOutputFolder(kxTestSandbox::GetRoot() + param.mSpecialFolder);
    mCore->UseSpecialOutputFolder();
  }
  if (param.mOtherIsFile)
  {
    kxFileTools::RemoveAll(other);
    kxWriteTestFile(kxFileTools::RemoveTrailingSeparator(other), "not a folder");
  }

  mCore->StartAll();

  const size_t queued = kxFileConversionQueue::GetInstance()->GetJobs().size();
  if (*param.mError)
  {
    EXPECT_EQ(mCore->mErrors, kxStringList{kxString("Directory Error: ") + param.mError});
    EXPECT_EQ(queued, 0u);
    EXPECT_EQ(mCore->GetNumberOfFiles(), 2u);
  }
  else
  {
    EXPECT_TRUE(mCore->mErrors.empty());
    EXPECT_EQ(queued, 2u);
    EXPECT_EQ(mCore->GetNumberOfFiles(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Folders, kxCoreFolderTest,
  testing::Values(cFolderCase{"NextToInputs", "", false, ""},
                  cFolderCase{"MissingSpecialFolderIsCreated", "made/deeper", false, ""},
                  cFolderCase{"SecondFolderUnusable", "", true, "The entered directory is not writable!"},
                  cFolderCase{"DoubleSlash", "//", false, "The entered directory seems to be invalid!"}),
  kxTestRowName());

TEST_F(kxCoreTest, RemovingKeepsTheSelectionInsideTheList)
{
  for (const char* name : {"a", "b", "c", "d", "e"})
    Input(kxString(name) + ".tif", kxImageLine(name));
  mCore->AddFiles({mData + "a.tif", mData + "b.tif", mData + "c.tif", mData + "d.tif", mData + "e.tif"});
  const int updates = mCore->mUpdates;
  mCore->RemoveFiles({1, 3});
  // The window is rebuilt once for the whole removal.
  EXPECT_EQ(mCore->mUpdates, updates + 1);
  ASSERT_EQ(mCore->GetNumberOfFiles(), 3u);
  EXPECT_EQ(mCore->GetInputPath(1), mData + "c.tif");
  mCore->SetCurrentIndex(2);
  mCore->RemoveCurrentFile();
  EXPECT_EQ(mCore->GetCurrentIndex(), 1u);
  mCore->RemoveAllFiles();
  EXPECT_EQ(mCore->GetNumberOfFiles(), 0u);
  EXPECT_EQ(mCore->GetInputPath(0), "");
  EXPECT_FALSE(mCore->AreAllVoxelSizesValid());
}

TEST_F(kxCoreTest, TheLicenceUrlIsPercentEncoded)
{
  EXPECT_EQ(mCore->GetEulaUrl(),
            "file://" + mProgramFolder + "res%20files/Tarnhold%20Voxima%20File%20Converter%20EULA.pdf");
  EXPECT_EQ(cCore::MakeFileDialogFilter("Images", "tif;png"), "Images (*.tif *.png)");
}

TEST_F(kxCoreTest, TheInputDialogFiltersTheConvertersExtensions)
{
  EXPECT_EQ(cCore::MakeInputFileDialogFilter({"lsm", "oib", "tif"}),
            "Images (*.lsm *.oib *.tif);;All files (*)");
  EXPECT_EQ(cCore::MakeInputFileDialogFilter({}), "All files (*)");
}

TEST_F(kxCoreTest, AQueueNotificationAfterTheCoreIsGoneReachesNothing)
{
  mCore->ObserveConversionQueue();
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  EXPECT_TRUE(queue->GetSubjectProgress()->HasObservers());
  mCore.reset();
  EXPECT_FALSE(queue->GetSubjectProgress()->HasObservers());
  EXPECT_FALSE(queue->GetProgressRunningSubject()->HasObservers());
  mCore = std::make_unique<kxRecordingCore>();
}

TEST_F(kxCoreTest, AlphabeticSuffixesCountInBijectiveBase26)
{
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "true");
  const std::vector<std::pair<uint64_t, kxString>> cases = {
    {0, "a"}, {25, "z"}, {26, "aa"}, {27, "ab"}, {51, "az"}, {52, "ba"}, {701, "zz"}, {702, "aaa"}};
  for (const auto& [index, suffix] : cases)
    EXPECT_EQ(mCore->GetFileNameSuffix(index), suffix) << index;
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "false");
  EXPECT_EQ(mCore->GetFileNameSuffix(701), "702");
}

TEST_F(kxCoreTest, NotificationsReachTheirHooksAndThePreferencesTheQueue)
{
  mCore->ObserveConversionQueue();
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  queue->GetProgressRunningSubject()->SetValue(false);
  queue->GetProgressRunningSubject()->Notify(nullptr);
  EXPECT_EQ(mCore->mHidden, 1);
  EXPECT_EQ(mCore->mShown, 0);

  mCore->SetPreference("Graphics", "NumberOfThreads", "-3");
  mCore->SetPreference("Version", "Major", "9");
  mCore->GetPreferencesSubject().Notify(nullptr);
  EXPECT_EQ(queue->GetNumberOfThreads(), 3u);
  EXPECT_EQ(mCore->GetPreference("Version", "Major"), "10");
}

TEST_F(kxCoreTest, ASeriesImageWithoutFilesIsNamedLikeAnyOtherImage)
{
  kxImageDescriptor descriptor;
  descriptor.mImagePath = "/in/s_T1.tif";
  descriptor.mDataSetName = "s";
  descriptor.mImageIndex = 0;
  descriptor.mIsSeriesConfigurable = true;
  descriptor.mFileFormat = "TIFF (series)";
  descriptor.mDimensionSequence = {0, 1, 2, 3, 4};
  descriptor.mDataSizeV = {4, 3, 1, 1, 1};
  descriptor.mDependentFiles = {"/in/s_T1.tif", "/in/s_T2.tif"};
  kxVoximaConvertFileReader reader("/in/s_T1.tif", {descriptor});
  reader.GetImpl().SetFileSeriesLayouts(
    {{{"/in/s_T2.tif", {0, 0, 0, 0, 1}}, {"/in/s_T1.tif", {0, 0, 0, 0, 0}}}, {}});
  ASSERT_EQ(reader.GetNumberOfImages(), 2u);
  mCore->SetPreference("MultipleFilenamesSuffix", "Alphabetic", "false");
  mCore->SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "false");
  EXPECT_EQ(mCore->MakeOutputFileNames("/out/s_T1", &reader, "/in/s_T1.tif"),
            (kxStringList{"/out/s_T1", "/out/s_T1_2"}));
}

// The file system lists a folder in any order; the table lists it naturally.
TEST_F(kxCoreTest, AFolderIsListedInNaturalOrderWhateverTheOrderOfCreation)
{
  const kxString folder = kxTestSandbox::MakeFolder("scrambled");
  const std::vector<kxString> created = {"img10.tif", "img2.tif", "Img1.tif",
                                         "img1.tif",  "img9.tif", "img02.tif"};
  for (const kxString& name : created)
    kxWriteTestFile(folder + name, kxImageLine(name));
  mCore->AddFiles({folder});
  kxStringList listed;
  for (uint64_t i = 0; i < mCore->GetNumberOfFiles(); ++i)
    listed.push_back(kxFileTools::GetFileName(mCore->GetInputPath(i)));
  EXPECT_EQ(listed,
            (kxStringList{"Img1.tif", "img1.tif", "img02.tif", "img2.tif", "img9.tif", "img10.tif"}));
}

namespace
{
// Shown, so that it reports; remembers the value and text of every update.
class kxAnalysisProgressRecorder : public kxProgressDisplay
{
public:
  kxAnalysisProgressRecorder() : kxProgressDisplay(0, 1000) { Show(); }

  std::vector<std::pair<int32_t, kxString>> mUpdates;

protected:
  void OnUpdate() override { mUpdates.emplace_back(GetValue(), GetText()); }
};
} // namespace

// Folders are analysed inside the pass over the paths the user gave: the bar
// stays short of full until the last path is done, and the label names the
// analysis once.
TEST_F(kxCoreTest, AnalysisProgressIsFullOnlyAtTheEnd)
{
  kxStringList paths;
  for (const char* name : {"first", "second"})
  {
    const kxString folder = kxTestSandbox::MakeFolder(name);
    for (const char* file : {"a.tif", "b.tif"})
      kxWriteTestFile(folder + file, kxImageLine(file));
    paths.push_back(folder);
  }
  paths.push_back(Input("last.tif", kxImageLine("last")));
  kxAnalysisProgressRecorder recorder;
  kxProgressDisplay* previous = kxProgress::GetCurrentDisplay();
  kxProgress::SetCurrentDisplay(&recorder);
  mCore->AddFiles(paths);
  kxProgress::SetCurrentDisplay(previous);

  ASSERT_EQ(mCore->GetNumberOfFiles(), 5u);
  ASSERT_FALSE(recorder.mUpdates.empty());
  EXPECT_EQ(recorder.mUpdates.back().first, 1000);
  int32_t last = 0;
  for (const auto& [value, text] : recorder.mUpdates)
  {
    EXPECT_GE(value, last) << text;
    last = value;
    // A folder's own analysis is part of the step that names the converter.
    EXPECT_TRUE(text == "..." || text == "Analyzing using Voxima..." || text == "Listing the files...")
      << text;
  }
}

namespace
{
// Refreshes at every step (its clock moves a second a read) and cancels at
// the first refresh that `mWhen` accepts, as the status bar's Cancel does.
// The clock keeps its time outside the display: the base reads it while it
// is being made, before this class's members exist.
class kxCancellingDisplay : public kxProgressDisplay
{
public:
  explicit kxCancellingDisplay(std::function<bool(int32_t value)> when)
    : kxProgressDisplay(0, 1000, [now = std::make_shared<int64_t>(0)] { return *now += 1000000000; }),
      mWhen(std::move(when))
  {
    Show();
  }

  std::function<bool(int32_t value)> mWhen;
  std::optional<int32_t> mCancelledAt;

protected:
  void OnIdle() override
  {
    if (!mCancelledAt && mWhen(GetValue()))
    {
      mCancelledAt = GetValue();
      Cancel();
    }
  }
};

struct cCancelCase
{
  const char* mName;
  // The converter falls silent on the first input.
  bool mSilent;
  std::function<bool(int32_t value)> mWhen;
  bool mCancelled;
  uint64_t mListed;
};

class kxAnalysisCancelTest : public kxCoreTest, public testing::WithParamInterface<cCancelCase>
{
};
} // namespace

// Thirty inputs: the converter's answers fill the bar to 480, their rows to
// 600, drawing the table the rest. Cancel ends the analysis in every phase of
// it, also while the converter says nothing; the core draws the table at
// once, so a Cancel once it is drawn leaves out nothing.
TEST_P(kxAnalysisCancelTest, CancelEndsEveryPhaseOfTheAnalysis)
{
  mCore->SetPreference("FileConverter", "SilenceTimeout", "60000");
  mCore->ApplyPreferences();
  kxStringList paths;
  for (int i = 0; i < 30; ++i)
    paths.push_back(Input("in" + std::to_string(i) + ".tif",
                          i == 0 && GetParam().mSilent ? "HANG\n" : kxImageLine("in")));
  kxCancellingDisplay display(GetParam().mWhen);
  kxProgressDisplay* previous = kxProgress::GetCurrentDisplay();
  kxProgress::SetCurrentDisplay(&display);
  const auto start = std::chrono::steady_clock::now();
  mCore->AddFiles(paths);
  kxProgress::SetCurrentDisplay(previous);

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(display.mCancelledAt.has_value(), GetParam().mCancelled);
  EXPECT_EQ(mCore->GetNumberOfFiles(), GetParam().mListed);
  // The table is drawn also after a cancel, with what was listed.
  EXPECT_EQ(mCore->mUpdates, 1);
}

INSTANTIATE_TEST_SUITE_P(
  Phases, kxAnalysisCancelTest,
  testing::Values(
    cCancelCase{"WhileTheConverterIsSilent", true, [](int32_t value) { return value == 0; }, true, 0},
    cCancelCase{"WhileAnswersArrive", false, [](int32_t value) { return value > 100 && value < 480; },
                true, 0},
    cCancelCase{"WhileRowsAreMade", false, [](int32_t value) { return value > 500 && value < 600; }, true,
                0},
    cCancelCase{"WhileTheTableIsDrawn", false, [](int32_t value) { return value > 600; }, true, 30}),
  kxTestRowName());

namespace
{
// The state values are stored and shared with the queue's job status codes.
struct cStateCase
{
  const char* mName;
  int32_t mState;
  int32_t mPublished;
  const char* mText;
};

using kxCoreStateTextTest = testing::TestWithParam<cStateCase>;
} // namespace

TEST_P(kxCoreStateTextTest, KeepsItsValueAndText)
{
  EXPECT_EQ(GetParam().mState, GetParam().mPublished);
  EXPECT_EQ(cCore::GetStateText(GetParam().mState), GetParam().mText);
}

INSTANTIATE_TEST_SUITE_P(
  States, kxCoreStateTextTest,
  testing::Values(cStateCase{"Ready", cCore::cFileInfo::StateReady, 0, "File is ready."},
                  cStateCase{"Processing", cCore::cFileInfo::StateProcessing, 1,
                             "File is being processed."},
                  cStateCase{"Succeeded", cCore::cFileInfo::StateSucceeded, 2, "File succeeded."},
                  cStateCase{"Failed", cCore::cFileInfo::StateFailed, 3, "File failed."},
                  cStateCase{"Unknown", 7, 7, ""}),
  kxTestRowName());
