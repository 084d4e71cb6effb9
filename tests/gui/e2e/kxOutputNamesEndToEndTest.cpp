// Output names as the user meets them in the window: an input listed while
// another of its name converts, a file made at a listed name, and a second
// program window writing the same name. No output is replaced or lost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxGuiTestSupport.h"
#include "kxObserver.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
// How long a test waits for a converter to reach a point: a conversion of
// the small sample takes a second or two, but a converter starved by other
// work of a higher priority took over a minute. The waits so bound a hang,
// not the machine's speed; ctest's limit of 300 s ends the test first when
// several run long.
constexpr int kConverterWait = 240000;

const std::string kSmallTiff = kxTestSandbox::GetTestDataFolder() + "tiff/basic/minisblack-1c-8b.tiff";

bool kxIsVxfFile(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89HDF\r\n\x1a\n", 8);
}

// Holds the job of one input when the queue starts it, before its child
// runs, until released: the job is the queue's and nothing is on disk.
class cStartGate : public kxObserver
{
public:
  cStartGate(kxFileConversionQueue& queue, std::string input) : mQueue(queue), mInput(std::move(input))
  {
    AttachSubject(queue.GetSubjectProgress());
  }
  ~cStartGate() override
  {
    Release();
    DetachAll();
  }

  void OnUpdate(kxSubject*) override
  {
    const kxJobInfo job = mQueue.GetSubjectProgress()->GetJobInfo();
    if (job.mInputPath != mInput || job.mStatus != kxJobInfo::StatusProcessing ||
        job.mReadProgress.GetProgress() != 0)
      return;
    std::unique_lock<std::mutex> lock(mMutex);
    mHeld = true;
    mReleased.wait(lock, [&] { return mOpen; });
  }

  bool IsHolding()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mHeld && !mOpen;
  }

  void Release()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mReleased.notify_all();
  }

private:
  kxFileConversionQueue& mQueue;
  const std::string mInput;
  std::mutex mMutex;
  std::condition_variable mReleased;
  bool mHeld = false;
  bool mOpen = false;
};

// The FIFO a converter started with kxRenameGate preloaded waits on before it
// renames its temporary into place; open once the test no longer needs the
// temporary, at the latest when it ends.
class cRenameGate
{
public:
  explicit cRenameGate(std::string path) : mPath(std::move(path))
  {
    EXPECT_EQ(::mkfifo(mPath.c_str(), 0600), 0);
  }
  ~cRenameGate() { Open(); }

  const std::string& GetPath() const { return mPath; }

  // Lets a converter that waits go on, and one yet to come pass: opening for
  // reading and writing never blocks and ends the converter's open; its read
  // ends with the close, and a later open finds no FIFO.
  void Open()
  {
    if (mOpen)
      return;
    mOpen = true;
    const int end = ::open(mPath.c_str(), O_RDWR | O_CLOEXEC);
    ::unlink(mPath.c_str());
    if (end >= 0)
      ::close(end);
  }

private:
  const std::string mPath;
  bool mOpen = false;
};

class kxOutputNamesTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!QFile::exists(QString::fromStdString(kSmallTiff)))
      GTEST_SKIP() << "no test images";
    static int counter = 0;
    mOut = kxTestSandbox::MakeFolder("names" + std::to_string(++counter));
    mApplication.RemoveAllFiles();
    mApplication.UseSpecialOutputFolder();
    mApplication.SetSpecialOutputFolder(mOut);
  }

  void TearDown() override { mApplication.RemoveAllFiles(); }

  // A copy of the small test image as FOLDER/cells.tif.
  std::string Cells(const std::string& folder)
  {
    const std::string path = kxTestSandbox::MakeFolder(folder) + "cells.tif";
    EXPECT_TRUE(QFile::copy(QString::fromStdString(kSmallTiff), QString::fromStdString(path)));
    return path;
  }

  // Lists the input with a valid voxel size; its row's index.
  uint64_t List(const std::string& input)
  {
    mApplication.AddFilesLocked({input});
    const uint64_t row = mApplication.GetNumberOfFiles() - 1;
    EXPECT_EQ(mApplication.GetInputPath(row), input);
    mApplication.SetVoxelSize(row, 0.5f, 0.5f, 1.0f);
    mWindow.RequestUserInterfaceUpdate();
    return row;
  }

  void Start()
  {
    ASSERT_TRUE(mForm.mStartPushButton->isEnabled());
    mForm.mStartPushButton->click();
  }

  // The queue row's tooltip of the input once its job ended; "" while none.
  QString FinishedRow(const std::string& input) const
  {
    kxFileConversionQueueModelQt* model = mWindow.GetQueueView()->GetModel();
    for (int row = 0; row < model->rowCount(); ++row)
    {
      const QString tip = model->data(model->index(row, 1), Qt::ToolTipRole).toString();
      if (tip.startsWith(QString::fromStdString("Input: " + input + "\n")) &&
          (tip.contains("File succeeded.") || tip.contains("File failed.") ||
           tip.contains("Refused before start.")))
        return tip;
    }
    return "";
  }

  QString WaitForRow(const std::string& input) const
  {
    QString tip;
    kxWaitFor([&] { return !(tip = FinishedRow(input)).isEmpty(); }, kConverterWait);
    return tip;
  }

  kxVoximaFileConverterApplicationQt& mApplication = kxTestApplication();
  kxVoximaFileConverterMainWindowQt& mWindow = *mApplication.GetMainWindow();
  Ui::kxVoximaFileConverterMainWindowQtClass& mForm = mWindow.GetForm();
  kxFileConversionQueue& mQueue = *kxFileConversionQueue::GetInstance();
  std::string mOut;
};
} // namespace

// A started while B of the same name is listed: B gets a file of its own,
// though nothing of A is on disk yet.
TEST_F(kxOutputNamesTest, AnInputListedWhileItsNamesakeConvertsGetsAFileOfItsOwn)
{
  const std::string a = Cells("A");
  const std::string b = Cells("B");
  cStartGate gate(mQueue, a);
  List(a);
  Start();
  ASSERT_TRUE(kxWaitFor([&] { return gate.IsHolding(); }, kConverterWait));

  List(b);
  EXPECT_EQ(mApplication.GetOutputPath(0), mOut + "cells_1.vxf");
  gate.Release();
  Start();

  const QString first = WaitForRow(a);
  const QString second = WaitForRow(b);
  EXPECT_TRUE(first.contains("File succeeded.")) << first.toStdString();
  EXPECT_TRUE(second.contains("File succeeded.")) << second.toStdString();
  EXPECT_TRUE(kxIsVxfFile(QString::fromStdString(mOut + "cells.vxf")));
  EXPECT_TRUE(kxIsVxfFile(QString::fromStdString(mOut + "cells_1.vxf")));
}

// The user makes a file at the listed name before Start: it is kept, and the
// row says why nothing was written.
TEST_F(kxOutputNamesTest, AFileMadeAtTheListedNameIsKeptAndTheRowSaysWhy)
{
  const std::string a = Cells("A");
  List(a);
  const std::string output = mApplication.GetOutputPath(0);
  ASSERT_EQ(output, mOut + "cells.vxf");
  std::ofstream(output) << "the user's";
  Start();

  // No converter ran: the row says so, not that the file failed.
  const QString tip = WaitForRow(a);
  EXPECT_TRUE(tip.contains(QString::fromStdString("\nRefused before start.\noutput exists: " + output)))
    << tip.toStdString();
  std::ifstream kept(output);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's");
}

// A second program window listed the same name before either started and
// starts while this window's converter writes it. Its converter refuses at
// once, and its row says why; this window's file goes in place. (The other
// window is a queue of its own, as in another process.)
TEST_F(kxOutputNamesTest, ASecondWindowWritingANameBeingWrittenFailsAtOnce)
{
  const std::string a = Cells("A");
  const std::string b = Cells("B");
  List(a);
  const std::string output = mApplication.GetOutputPath(0);
  ASSERT_EQ(output, mOut + "cells.vxf");
  kxJobInfo theirs;
  theirs.mInputPath = b;
  theirs.mFileConverter = mApplication.GetFileConverter(0);
  theirs.mOutputPath = output;
  theirs.mOutputFiles = {output};
  theirs.mVoxelSizes = {{0.5f, 0.5f, 1.0f}};

  // The window's child waits at the gate before it renames its temporary
  // into place, until the other window's job has ended: that one fails
  // before it reads anything, saying why, and the window's own conversion
  // goes on to its end.
  cRenameGate gate(kxTestSandbox::MakeFolder("gate") + "rename");
  {
    const kxScopedEnvironmentVariable preload("LD_PRELOAD", KX_RENAME_GATE_LIBRARY);
    const kxScopedEnvironmentVariable named("KX_RENAME_GATE", gate.GetPath().c_str());
    Start();
    ASSERT_TRUE(kxWaitFor(
      [&] {
        const QStringList names = QDir(QString::fromStdString(mOut)).entryList(QDir::Files);
        return std::any_of(names.begin(), names.end(),
                           [](const QString& name) { return name.startsWith("cells.vxf.part-"); });
      },
      kConverterWait));
  }
  {
    kxFileConversionQueue other;
    other.Add(theirs);
    ASSERT_TRUE(kxWaitFor(
      [&] {
        const int32_t status = other.GetJobs()[0].mStatus;
        return status == kxJobInfo::StatusSucceeded || status == kxJobInfo::StatusFailed;
      },
      kConverterWait));
    const kxJobInfo job = other.GetJobs()[0];
    EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
    EXPECT_EQ(job.mErrorText, "output is being written by another conversion: " + output);
    EXPECT_EQ(job.mReadProgress.GetProgress(), 0);
  }
  gate.Open();

  const QString tip = WaitForRow(a);
  EXPECT_TRUE(tip.contains("File succeeded.")) << tip.toStdString();
  EXPECT_TRUE(kxIsVxfFile(QString::fromStdString(output)));
  EXPECT_EQ(QDir(QString::fromStdString(mOut)).entryList(QDir::Files), QStringList{"cells.vxf"});
}
