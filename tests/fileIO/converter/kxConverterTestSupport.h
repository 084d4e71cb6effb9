#pragma once

#include <sys/stat.h>

#include <sstream>

#include <gmock/gmock.h>

#include "kxEnvUtils.h"
#include "kxFileTools.h"
#include "kxImageInspector.h"
#include "kxMockEnv.h"
#include "kxMockEnvUtils.h"
#include "kxTestSandbox.h"
#include "kxTestSysInfo.h"
#include "kxValueText.h"
#include "kxXmlTools.h"

// System information whose temporary folder lies in the sandbox.
class kxSandboxSysInfo : public kxTestSysInfo
{
public:
  explicit kxSandboxSysInfo(kxString tempFolder)
    : kxTestSysInfo(static_cast<uint32_t>(getpid()), {}), mTempFolder(std::move(tempFolder))
  {
  }
  kxString GetTempPath() const override { return mTempFolder; }

private:
  kxString mTempFolder;
};

// The environment's system information names list files in `tempFolder`.
inline void kxInstallSandboxSysInfo(const kxString& tempFolder)
{
  ON_CALL(kxInstallMockEnvFactory(), CreateSysInfo()).WillByDefault([tempFolder] {
    return new kxSandboxSysInfo(tempFolder);
  });
}

// A fake "VoximaConvert" in the folder of the (pretended) running program.
// Call n records its arguments (NUL-separated) in call.n and its process id
// in pid.n, copies a list file given with -mi to list.n (and its mode to
// mode.n), prints answer.n (else answer) and errors.n on standard error, then
// crashes, hangs or floods when crash.n, hang.n or flood.n exists.
class kxFakeConverter
{
public:
  kxFakeConverter()
    : mFolder(kxTestSandbox::MakeFolder("converter")), mTemp(kxTestSandbox::MakeFolder("temp"))
  {
    static testing::NiceMock<kxMockEnvUtilsImpl>* const utils = [] {
      auto* made = new testing::NiceMock<kxMockEnvUtilsImpl>();
      testing::Mock::AllowLeak(made);
      kxEnvUtils::SetEnvUtilsImpl(made);
      return made;
    }();
    ON_CALL(*utils, GetExecutablePath()).WillByDefault(testing::Return(mFolder));
    kxInstallSandboxSysInfo(mTemp);
    mProgram = mFolder + "VoximaConvert";
  }

  void Install() const
  {
    Write(mProgram, "#!/bin/sh\n"
                    "D='" +
                      mFolder +
                      "'\n"
                      "n=0; while [ -e \"$D/call.$n\" ]; do n=$((n+1)); done\n"
                      "printf '%s\\0' \"$@\" > \"$D/call.$n\"\n"
                      "echo $$ > \"$D/pid.$n\"\n"
                      "prev=''\n"
                      "for a in \"$@\"; do\n"
                      "  if [ \"$a\" = -mi ]; then cp \"$prev\" \"$D/list.$n\"; "
                      "stat -c %a \"$prev\" > \"$D/mode.$n\"; fi\n"
                      "  prev=$a\n"
                      "done\n"
                      "if [ -e \"$D/answer.$n\" ]; then cat \"$D/answer.$n\"; "
                      "elif [ -e \"$D/answer\" ]; then cat \"$D/answer\"; fi\n"
                      "[ -e \"$D/errors.$n\" ] && cat \"$D/errors.$n\" >&2\n"
                      "[ -e \"$D/crash.$n\" ] && kill -SEGV $$\n"
                      "[ -e \"$D/hang.$n\" ] && exec sleep 60\n"
                      "[ -e \"$D/flood.$n\" ] && exec yes "
                      "'<Image path=\"flood flood flood flood flood flood flood flood flood flood\"/>'\n"
                      "exit 0\n");
    chmod(mProgram.c_str(), 0755);
  }

  // Output of every call, or of call `call` only.
  void SetAnswer(const kxString& text) const { Write(mFolder + "answer", text); }
  void SetAnswer(int call, const kxString& text) const
  {
    Write(mFolder + "answer." + std::to_string(call), text);
  }
  void SetErrors(int call, const kxString& text) const
  {
    Write(mFolder + "errors." + std::to_string(call), text);
  }
  void SetBehaviour(int call, const char* what) const
  {
    Write(mFolder + what + "." + std::to_string(call), "");
  }

  int GetCallCount() const
  {
    int count = 0;
    while (kxFileTools::Exists(mFolder + "call." + std::to_string(count)))
      ++count;
    return count;
  }
  std::vector<kxString> GetArguments(int call) const
  {
    const kxString text = Read(mFolder + "call." + std::to_string(call));
    std::vector<kxString> arguments;
    std::istringstream stream(text);
    for (kxString argument; std::getline(stream, argument, '\0');)
      arguments.push_back(argument);
    return arguments;
  }
  kxString GetListFile(int call) const { return Read(mFolder + "list." + std::to_string(call)); }
  kxString GetListFileMode(int call) const { return Read(mFolder + "mode." + std::to_string(call)); }
  pid_t GetProcessId(int call) const
  {
    return static_cast<pid_t>(std::stol(Read(mFolder + "pid." + std::to_string(call))));
  }
  const kxString& GetProgram() const { return mProgram; }
  const kxString& GetFolder() const { return mFolder; }
  const kxString& GetTempFolder() const { return mTemp; }

  static void Write(const kxString& path, const kxString& text)
  {
    kxFileTools::WriteStringIntoFile(path, text);
  }
  // Every byte: the recorded arguments are NUL-separated.
  static kxString Read(const kxString& path)
  {
    kxString text;
    kxFileTools::ReadBinaryFileIntoString(path, text);
    return text;
  }

private:
  kxString mFolder;
  kxString mTemp;
  kxString mProgram;
};

// One answer document for `path` with one image per data-set name, each
// tag on a line of its own.
inline kxString kxAnswer(const kxString& path, const std::vector<kxString>& dataSets = {"one"})
{
  kxString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Images>\n<File path=\"" +
                  kxXmlEscapeAttribute(path) + "\"/>\n";
  int index = 0;
  for (const kxString& name : dataSets)
    text += "<Image path=\"" + kxXmlEscapeAttribute(path) + "\" dataSetName=\"" + name +
            "\" imageIndex=\"" + std::to_string(index++) +
            "\" fileformat=\"TIFF\" fileconverter=\"/elsewhere/VoximaConvert\" "
            "DimensionSequence=\"0 1 2 3 4\" DataSizeV=\"4 3 2 1 1\" ExtentMin=\"0 0 0\" "
            "ExtentMax=\"4 3 0\" ForcedVoxelSize=\"0 0 0\">\n<FilesDependencies>\n"
            "<Dependency value=\"" +
            kxXmlEscapeAttribute(path) + "\"/>\n</FilesDependencies>\n</Image>\n";
  return text + "</Images>\n";
}
