// Output names as the user meets them in the window: an input listed while
// another of its name converts, a file made at a listed name, and a second
// program window writing the same name. No output is replaced or lost.
#include <signal.h>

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
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
const std::string kSmallTiff = kxTestSandbox::GetTestDataFolder() + "tiff/basic/minisblack-1c-8b.tiff";

bool kxIsVxfFile(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89HDF\r\n\x1a\n", 8);
}

// An uncompressed 8-bit stack, large enough that its conversion takes a
// while: little-endian TIFF, one strip per page.
void kxWriteStack(const std::string& path, uint32_t width, uint32_t height, uint32_t pages)
{
  std::ofstream file(path, std::ios::binary);
  const auto put16 = [&](uint16_t value) { file.put(char(value & 0xFF)).put(char(value >> 8)); };
  const auto put32 = [&](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      file.put(char((value >> shift) & 0xFF));
  };
  const uint32_t pixels = width * height;
  const uint16_t entries = 9;
  const uint32_t ifdSize = 2 + entries * 12 + 4;
  file << "II";
  put16(42);
  put32(8);
  for (uint32_t page = 0; page < pages; ++page)
  {
    const uint32_t ifd = 8 + page * (ifdSize + pixels);
    const uint32_t data = ifd + ifdSize;
    const uint32_t next = page + 1 < pages ? data + pixels : 0;
    put16(entries);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
      put16(tag);
      put16(type);
      put32(1);
      if (type == 3)
      {
        put16(static_cast<uint16_t>(value));
        put16(0);
      }
      else
        put32(value);
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, pixels);
    put32(next);
    for (uint32_t i = 0; i < pixels; ++i)
      file.put(char((i * 7 + (i / width) * 13 + page * 31) % 251));
  }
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
          (tip.contains("File succeeded.") || tip.contains("File failed.")))
        return tip;
    }
    return "";
  }

  QString WaitForRow(const std::string& input) const
  {
    QString tip;
    kxWaitFor([&] { return !(tip = FinishedRow(input)).isEmpty(); }, 120000);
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
  ASSERT_TRUE(kxWaitFor([&] { return gate.IsHolding(); }, 30000));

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

  const QString tip = WaitForRow(a);
  EXPECT_TRUE(tip.contains("File failed.")) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QString::fromStdString("output exists: " + output))) << tip.toStdString();
  std::ifstream kept(output);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's");
}

// A second program window listed the same name before either started and
// starts while this window's converter writes it. Its converter refuses at
// once, and its row says why; this window's file goes in place. (The other
// window is a queue of its own, as in another process.)
TEST_F(kxOutputNamesTest, ASecondWindowWritingANameBeingWrittenFailsAtOnce)
{
  const std::string a = kxTestSandbox::MakeFolder("A") + "cells.tif";
  kxWriteStack(a, 1024, 1024, 48);
  const std::string b = Cells("B");
  List(a);
  const std::string output = mApplication.GetOutputPath(0);
  ASSERT_EQ(output, mOut + "cells.vxf");
  kxJobInfo theirs;
  theirs.mInputPath = b;
  theirs.mFileConverter = mApplication.GetFileConverter(0);
  theirs.mOutputPath = output;
  theirs.mOutputFiles = {output};
  theirs.mVoxelSize = {0.5f, 0.5f, 1.0f};

  // The window's child is stopped while its temporary exists, until the
  // other window's job has ended: that one fails before it reads anything,
  // saying why, and the window's own conversion goes on to its end.
  Start();
  pid_t child = 0;
  ASSERT_TRUE(kxWaitFor(
    [&] {
      for (const QString& name : QDir(QString::fromStdString(mOut)).entryList(QDir::Files))
        if (name.startsWith("cells.vxf.part-"))
          child = static_cast<pid_t>(name.mid(15).toLongLong());
      return child > 0;
    },
    60000));
  struct cStopped
  {
    ~cStopped() { ::kill(mChild, SIGCONT); }
    pid_t mChild;
  } stopped{child};
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  {
    kxFileConversionQueue other;
    other.Add(theirs);
    ASSERT_TRUE(kxWaitFor(
      [&] {
        const int32_t status = other.GetJobs()[0].mStatus;
        return status == kxJobInfo::StatusSucceeded || status == kxJobInfo::StatusFailed;
      },
      60000));
    const kxJobInfo job = other.GetJobs()[0];
    EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
    EXPECT_EQ(job.mErrorText, "output is being written by another conversion: " + output);
    EXPECT_EQ(job.mReadProgress.GetProgress(), 0);
  }
  ::kill(child, SIGCONT);

  const QString tip = WaitForRow(a);
  EXPECT_TRUE(tip.contains("File succeeded.")) << tip.toStdString();
  EXPECT_TRUE(kxIsVxfFile(QString::fromStdString(output)));
  EXPECT_EQ(QDir(QString::fromStdString(mOut)).entryList(QDir::Files), QStringList{"cells.vxf"});
}
