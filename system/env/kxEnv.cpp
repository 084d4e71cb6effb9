#include "kxEnv.h"

#include "kxInstalledImpl.h"
#include "kxNotSupportedException.h"

namespace
{
kxInstalledImpl<kxEnvImpl> gImpl("kxEnv::", "void kxEnv::SetEnvImpl");
} // namespace

void kxEnv::SetEnvImpl(kxEnvImpl* impl)
{
  gImpl.Install(impl);
}

float kxEnv::GetFloatEpsilon()
{
  return 1.0f / 8388608.0f;
}

kxEnvFactory* kxEnv::GetFactory()
{
  return gImpl.Get("GetFactory").GetFactory();
}

void kxEnv::SetFactory(kxEnvFactory* factory)
{
  gImpl.Get("SetFactory").SetFactory(factory);
}

void kxEnv::SetFactoryNoMovieWriter(kxEnvFactory* factory)
{
  gImpl.Get("SetFactoryNoMovieWriter").SetFactoryNoMovieWriter(factory);
}

void kxEnv::ProgressShow()
{
  gImpl.Get("ProgressShow").ProgressShow();
}

void kxEnv::ProgressHide()
{
  gImpl.Get("ProgressHide").ProgressHide();
}

bool kxEnv::ProgressIsVisible()
{
  return gImpl.Get("ProgressIsVisible").ProgressIsVisible();
}

void kxEnv::BusyStart(const kxString& text)
{
  gImpl.Get("BusyStart").BusyStart(text);
}

void kxEnv::BusyStop()
{
  gImpl.Get("BusyStop").BusyStop();
}

void kxEnv::DisplayError(const kxString& message, const kxString& title)
{
  gImpl.Get("DisplayError").DisplayError(message, title);
}

void kxEnv::DisplayDelayedError(const kxString& message, const kxString& title)
{
  gImpl.Get("DisplayDelayedError").DisplayDelayedError(message, title);
}

bool kxEnv::DisplayQuestion(const kxString& message, const kxString& title)
{
  return gImpl.Get("DisplayQuestion").DisplayQuestion(message, title);
}

bool kxEnv::DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                    const kxString& section, const kxString& key,
                                    kxSectionContainer& container, const kxString& title)
{
  return gImpl.Get("DisplayCheckBoxQuestion")
    .DisplayCheckBoxQuestion(message, checkBoxText, section, key, container, title);
}

int32_t kxEnv::DisplayQuestionWithCancel(const kxString& message, const kxString& title)
{
  return gImpl.Get("DisplayQuestionWithCancel").DisplayQuestionWithCancel(message, title);
}

void kxEnv::DisplayWarning(const kxString& message, const kxString& title)
{
  gImpl.Get("DisplayWarning").DisplayWarning(message, title);
}

bool kxEnv::DisplayPreCrashWarning(int32_t warningId, uint64_t value)
{
  return gImpl.Get("DisplayPreCrashWarning").DisplayPreCrashWarning(warningId, value);
}

void kxEnv::DisplayInformation(const kxString& message, const kxString& title)
{
  gImpl.Get("DisplayInformation").DisplayInformation(message, title);
}

bool kxEnv::DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText,
                                       bool checked, const kxString& title)
{
  return gImpl.Get("DisplayCheckBoxInformation")
    .DisplayCheckBoxInformation(message, checkBoxText, checked, title);
}

void kxEnv::DebugMessage(const kxString& text)
{
  kxEnvImpl* impl = nullptr;
  try
  {
    impl = &gImpl.Get("DebugMessage");
  }
  catch (const kxNotSupportedException& e)
  {
    // The message would be lost otherwise: carry it in the error.
    throw kxNotSupportedException(e.GetDescription() + "\nMessage: " + text);
  }
  impl->DebugMessage(text);
}

void kxEnv::DebugButton(uint32_t index, const kxString& label, kxDebugArgumentAction action,
                        void* context)
{
  gImpl.Get("DebugButton").DebugButton(index, label, action, context);
}

void kxEnv::DebugButton(uint32_t index, const kxString& label, kxDebugAction action)
{
  gImpl.Get("DebugButton").DebugButton(index, label, action);
}

void kxEnv::TraceMessage(int32_t level, const kxString& text)
{
  gImpl.Get("TraceMessage").TraceMessage(level, text);
}

kxDlgEditBox* kxEnv::CreateDlgEditBox(const kxString& title, int32_t rows)
{
  return gImpl.Get("CreateDlgEditBox").CreateDlgEditBox(title, rows);
}

kxDlgSelectBox* kxEnv::CreateDlgSelectBox(const kxString& title)
{
  return gImpl.Get("CreateDlgSelectBox").CreateDlgSelectBox(title);
}

void* kxEnv::GetFileReaderFactory()
{
  return gImpl.Get("GetFileReaderFactory").GetFileReaderFactory();
}

void* kxEnv::GetFileWriterFactory()
{
  return gImpl.Get("GetFileWriterFactory").GetFileWriterFactory();
}

void* kxEnv::GetFileWriterMovieFactory()
{
  return gImpl.Get("GetFileWriterMovieFactory").GetFileWriterMovieFactory();
}

kxDebugInfo* kxEnv::GetDebugInfo()
{
  return gImpl.Get("GetDebugInfo").GetDebugInfo();
}

kxProgressDisplay* kxEnv::GetProgressDisplay()
{
  return gImpl.Get("GetProgressDisplay").GetProgressDisplay();
}

void kxEnv::SuspendProgress()
{
  gImpl.Get("SuspendProgress").SuspendProgress();
}

void kxEnv::ResumeProgress()
{
  gImpl.Get("ResumeProgress").ResumeProgress();
}

void kxEnv::PlayAnimationFile(const kxString& path)
{
  gImpl.Get("PlayAnimationFile").PlayAnimationFile(path);
}

bool kxEnv::OpenHtmlFile(const kxString& name)
{
  return gImpl.Get("OpenHtmlFile").OpenHtmlFile(name);
}

void kxEnv::WriteDebugFile(const kxString& path, const kxString& text, bool append)
{
  gImpl.Get("WriteDebugFile").WriteDebugFile(path, text, append);
}

void kxEnv::Sleep(int32_t milliseconds)
{
  gImpl.Get("Sleep").Sleep(milliseconds);
}
