#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxEnvUtils.h"
#include "kxFileConversionQueue.h"
#include "kxFileConverterInstallations.h"
#include "kxFileTestSupport.h"
#include "kxMockEnv.h"
#include "kxMockEnvUtils.h"
#include "kxPreferencesApplication.h"
#include "kxTestSandbox.h"
#include "kxTestSysInfo.h"
#include "kxTestWait.h"
#include "kxUsageDataEventRegistry.h"
#include "kxUsageDataStore.h"
#include "kxVoximaFileConverterApplication.h"

// A converter script for the core's tests. Describe mode answers every input
// from the input's own text: each line "TAG name SX SY SZ EX EY EZ [format]"
// is one image (TAG is IMAGE for the default converter, PLUGIN for the
// plug-in one); anything without such lines, and anything but a readable
// regular file, is unreadable; an input holding a line HANG makes it fall
// silent when it comes to that input. Conversion mode writes the output
// through its temporary name, never replacing an existing file, and speaks
// the progress protocol; an input holding a line SLOW converts until it is
// ended, one holding "WAIT path" until that path exists. --fileformats
// lists TIFF and PNG.
inline kxString kxWriteFakeConverter(const kxString& folder, const kxString& name, const kxString& tag)
{
  const kxString path = folder + name;
  std::ofstream script(path);
  script
    << "#!/bin/sh\n"
       "self=\"$0\"\n"
       "if [ \"$1\" = --fileformats ]; then\n"
       "  printf '<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<FileFormats>\\n"
       "<FileFormat Format=\"Png\" Description=\"PNG\">\\n<Extensions>\\n<Extension value=\"png\"/>\\n"
       "</Extensions>\\n</FileFormat>\\n<FileFormat Format=\"Tiff\" Description=\"TIFF (series)\">\\n"
       "<Extensions>\\n<Extension value=\"tif\"/>\\n</Extensions>\\n</FileFormat>\\n</FileFormats>\\n'\n"
       "  exit 0\n"
       "fi\n"
       "if [ \"$1\" = --convert ]; then\n"
       "  out=''; inp=''; image=0; voxel='0 0 0'\n"
       "  while [ $# -gt 0 ]; do\n"
       "    case \"$1\" in\n"
       "      -o) out=\"$2\"; shift 2 ;;\n"
       "      -i) inp=\"$2\"; shift 2 ;;\n"
       "      --image) image=\"$2\"; shift 2 ;;\n"
       "      --voxel-size) voxel=\"$2 $3 $4\"; shift 4 ;;\n"
       "      *) shift ;;\n"
       "    esac\n"
       "  done\n"
       "  tmp=\"$out.part-$$\"\n"
       "  echo 'progress read=0 write=0'\n"
       "  echo \"converted $inp image $image voxel $voxel\" > \"$tmp\"\n"
       "  if grep -q '^SLOW' \"$inp\"; then\n"
       "    while :; do echo 'progress read=10 write=5'; sleep 0.05; done\n"
       "  fi\n"
       "  wait=$(sed -n 's/^WAIT //p' \"$inp\")\n"
       "  if [ -n \"$wait\" ]; then\n"
       "    while [ ! -e \"$wait\" ]; do echo 'progress read=10 write=5'; sleep 0.02; done\n"
       "  fi\n"
       "  if ! ln \"$tmp\" \"$out\" 2>/dev/null; then\n"
       "    rm -f \"$tmp\"; echo \"error output exists: $out\"; exit 1\n"
       "  fi\n"
       "  rm -f \"$tmp\"\n"
       "  echo 'progress read=100 write=100'\n"
       "  echo done\n"
       "  exit 0\n"
       "fi\n"
       "describe() {\n"
       "  if [ -f \"$1\" ] && grep -q '^HANG' \"$1\"; then exec sleep 60; fi\n"
       "  printf '<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<Images>\\n<File path=\"%s\"/>\\n' "
       "\"$1\"\n"
       "  if [ -f \"$1\" ] && [ -r \"$1\" ]; then\n"
       "    i=0\n"
       "    while read -r t n sx sy sz ex ey ez f; do\n"
       "      [ \"$t\" = "
    << tag
    << " ] || continue\n"
       "      printf '<Image path=\"%s\" baseFileName=\"%s\" dataSetName=\"%s\" imageIndex=\"%d\" "
       "isNative=\"false\" fileformat=\"%s\" fileconverter=\"%s\" isSeriesConfigurable=\"false\" "
       "isSceneConfigurable=\"false\" DimensionSequence=\"0 1 2 3 4\" DataSizeV=\"%s %s %s 1 1\" "
       "ExtentMin=\"0 0 0\" ExtentMax=\"%s %s %s\" ForcedVoxelSize=\"0 0 0\">\\n<FilesDependencies>\\n"
       "<Dependency value=\"%s\"/>\\n</FilesDependencies>\\n</Image>\\n' \"$1\" \"$1\" \"$n\" $i "
       "\"${f:-TIFF}\" \"$self\" $sx $sy $sz $ex $ey $ez \"$1\"\n"
       "      i=$((i+1))\n"
       "    done < \"$1\"\n"
       "  fi\n"
       "  printf '</Images>\\n'\n"
       "}\n"
       "while [ $# -gt 0 ] && [ \"$1\" != -i ]; do shift; done\n"
       "[ $# -gt 0 ] && shift\n"
       "if [ $# -eq 2 ] && [ \"$2\" = -mi ]; then\n"
       "  while IFS= read -r p; do describe \"$p\"; done < \"$1\"\n"
       "else\n"
       "  for p in \"$@\"; do describe \"$p\"; done\n"
       "fi\n"
       "exit 0\n";
  script.close();
  ::chmod(path.c_str(), 0755);
  return path;
}

// One image line of a fake input: size 4 x 3 x 2, extents giving the voxel
// size (0 on an axis means unknown).
inline kxString kxImageLine(const kxString& name, float vx = 1, float vy = 1, float vz = 1,
                            const kxString& tag = "IMAGE", const kxString& format = "TIFF")
{
  std::ostringstream line;
  line << tag << ' ' << name << " 4 3 2 " << 4 * vx << ' ' << 3 * vy << ' ' << 2 * vz << ' ' << format
       << '\n';
  return line.str();
}

// Persistent usage counters kept in memory.
class kxMemoryEventRegistry : public kxUsageDataEventRegistry
{
public:
  int32_t GetCounter(const kxString& name) override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCounters[name];
  }
  void SetCounter(const kxString& name, int32_t value) override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCounters[name] = value;
  }
  void Load() override {}
  void Save() override {}

private:
  std::mutex mMutex;
  std::map<kxString, int32_t> mCounters;
};

class kxSandboxTempSysInfo : public kxTestSysInfo
{
public:
  explicit kxSandboxTempSysInfo(kxString temp)
    : kxTestSysInfo(static_cast<uint32_t>(getpid()), {}), mTemp(std::move(temp))
  {
  }
  kxString GetTempPath() const override { return mTemp; }

private:
  kxString mTemp;
};

// A core that remembers what its hooks were told.
class kxRecordingCore : public kxVoximaFileConverterApplication
{
public:
  void UpdateUserInterface() override { ++mUpdates; }
  void DisplayErrorMessage(const kxString& message, const kxString& title) override
  {
    mErrors.push_back(title + ": " + message);
  }
  void ShowModal() override { ++mShown; }
  void HideModal() override { ++mHidden; }
  void ShowNotice(const kxString& text) override { mNotice = text; }

  int mUpdates = 0;
  std::vector<kxString> mErrors;
  kxString mNotice;
  std::atomic<int> mShown{0};
  std::atomic<int> mHidden{0};
};

// Every test: empty live preferences with the defaults, a converter folder
// with a fake "VoximaConvert" (the program's folder), the process-wide
// queue, and a usage store over memory counters.
class kxCoreTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mSavedPreferences = *kxPreferencesApplication::GetInstance()->GetSectionContainer();
    kxPreferencesApplication::GetInstance()->GetSectionContainer()->Clear();
    mProgramFolder = kxTestSandbox::MakeFolder("program");
    mData = kxTestSandbox::MakeFolder("data");
    const kxString temp = kxTestSandbox::MakeFolder("temp");
    static testing::NiceMock<kxMockEnvUtilsImpl>* const utils = [] {
      auto* made = new testing::NiceMock<kxMockEnvUtilsImpl>();
      testing::Mock::AllowLeak(made);
      kxEnvUtils::SetEnvUtilsImpl(made);
      return made;
    }();
    ON_CALL(*utils, GetExecutablePath()).WillByDefault(testing::Return(mProgramFolder));
    ON_CALL(*utils, GetResourcesPath()).WillByDefault(testing::Return(mProgramFolder + "res files/"));
    ON_CALL(kxInstallMockEnvFactory(), CreateSysInfo()).WillByDefault([temp] {
      return new kxSandboxTempSysInfo(temp);
    });
    mConverter = kxWriteFakeConverter(mProgramFolder, "VoximaConvert", "IMAGE");
    kxFileConversionQueue::Init(nullptr, nullptr);
    mRegistry = std::make_shared<kxMemoryEventRegistry>();
    kxUsageDataStore::Init("host", "version", mRegistry);
    mCore = std::make_unique<kxRecordingCore>();
    mCore->SetPreference("Graphics", "NumberOfThreads", "2");
    mCore->ApplyPreferences();
  }

  void TearDown() override
  {
    kxFileConversionQueue::GetInstance()->CancelRunningAndRemoveQueued();
    kxFileConversionQueue::GetInstance()->RemoveProcessed();
    mCore.reset();
    *kxPreferencesApplication::GetInstance()->GetSectionContainer() = mSavedPreferences;
  }

  // A fake plug-in converter, installed and usable.
  kxString InstallPlugin()
  {
    const kxString plugin = kxWriteFakeConverter(mProgramFolder, "VoximaConvertBioformats", "PLUGIN");
    kxFileConverterInstallations installations(*mCore->GetPreferences());
    installations.SetPluginPath(plugin);
    installations.SetPluginEnabled(true);
    return plugin;
  }

  kxString Input(const kxString& name, const kxString& text)
  {
    kxWriteTestFile(mData + name, text);
    return mData + name;
  }

  // Lists `input` and starts it behind a slow job on the only worker, so
  // that its job waits in the queue to write `output`.
  void QueueBehindABusyJob(const kxString& input, const kxString& output)
  {
    mCore->SetPreference("Graphics", "NumberOfThreads", "1");
    mCore->ApplyPreferences();
    mCore->AddFiles({Input("busy.tif", "SLOW\n" + kxImageLine("busy")), input});
    ASSERT_EQ(mCore->GetOutputPath(1), output);
    mCore->StartAll();
  }

  // Waits until the queue holds no job that is still to finish.
  static bool WaitForQueue()
  {
    return kxWaitUntil([] {
      for (const kxJobInfo& job : kxFileConversionQueue::GetInstance()->GetJobs())
        if (job.mStatus != kxJobInfo::StatusSucceeded && job.mStatus != kxJobInfo::StatusFailed)
          return false;
      return true;
    });
  }

  kxSectionContainer mSavedPreferences;
  kxString mProgramFolder;
  kxString mData;
  kxString mConverter;
  std::shared_ptr<kxMemoryEventRegistry> mRegistry;
  std::unique_ptr<kxRecordingCore> mCore;
};
