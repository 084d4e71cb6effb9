/*
 * Installs the toolkit's factory, keeps what it makes in one cState, and passes environment calls
 * on to those objects or to a message display made for the call. Setting the factory has to come
 * first, because progress, trace and dialog calls have nothing to act on before it. Busy displays
 * form a stack, while progress suspensions are a count under a mutex. Help and animation files
 * become percent-encoded file URLs before the desktop gets them, and a failed help page is
 * reported back through kxEnv.
 */
#include "kxEnvImplBase.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "kxBusyDisplay.h"
#include "kxDebugInfo.h"
#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxEnvUtils.h"
#include "kxEventLogger.h"
#include "kxFileTools.h"
#include "kxInfoDisplay.h"
#include "kxMutex.h"
#include "kxProgress.h"
#include "kxProgressDisplay.h"

namespace
{
// The pointers are read without a lock, which relies on their being set once before other threads
// start. The busy stack has no lock either and has to stay with the GUI thread.
struct cState
{
  kxEnvFactory* mFactory = nullptr;
  // Made by the factory and kept for the run.
  kxProgressDisplay* mProgressDisplay = nullptr;
  // Owned.
  kxDebugInfo* mDebugInfo = nullptr;
  // Handed out as opaque pointers and not deleted here.
  void* mFileReaderFactory = nullptr;
  void* mFileWriterFactory = nullptr;
  // Stays null after SetFactoryNoMovieWriter, because a later SetFactory then returns early.
  void* mFileWriterMovieFactory = nullptr;
  // Newest at the back; an entry may be null when the factory made nothing.
  std::deque<std::unique_ptr<kxBusyDisplay>> mBusyDisplays;
  // Guards the two members below.
  kxMutex mSuspensionMutex;
  int64_t mSuspensions = 0;
  // Whether the display was hidden when the outermost suspension began.
  bool mWasHidden = true;
};

// Made with the first use and never destroyed: busy displays still running
// at exit are windows of a toolkit that is gone by then.
cState& State()
{
  // The language runs this initialiser once even when several threads make the first call
  // together.
  static cState* state = new cState();
  return *state;
}

// "file://" and the absolute path, every byte other than a letter, a digit,
// "-", ".", "_", "~" and "/" percent-encoded, so that the desktop receives
// the very file whatever its name holds.
kxString MakeFileUrl(const kxString& path)
{
  kxString url = "file://";
  for (const char character : kxFileTools::GetAbsolutePath(path))
  {
    // Where char is signed, the byte 0xC3 would be negative and widen to FFFFFFC3 when printed;
    // the cast keeps it at two hex digits.
    const unsigned char byte = static_cast<unsigned char>(character);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/')
    {
      url += character;
      continue;
    }
    // Room for "%", two hex digits and the terminating zero. A two-byte UTF-8 character is encoded
    // byte by byte, so C3 A4 gives "%C3%A4".
    char encoded[4];
    std::snprintf(encoded, sizeof(encoded), "%%%02X", byte);
    url += encoded;
  }
  return url;
}

} // namespace

kxEnvImplBase* kxEnvImplBase::Instance()
{
  static kxEnvImplBase* instance = new kxEnvImplBase();
  return instance;
}

kxEnvImplBase::kxEnvImplBase()
{
  // Builds the shared state now instead of in whichever operation happens to come first.
  State();
}

kxEnvImplBase::~kxEnvImplBase()
{
  cState& state = State();
  delete state.mDebugInfo;
  // Other instances read the same pointer; null keeps their traces, and a second destructor, away
  // from the deleted panel.
  state.mDebugInfo = nullptr;
}

kxEnvFactory* kxEnvImplBase::GetFactory()
{
  return State().mFactory;
}

void kxEnvImplBase::SetFactory(kxEnvFactory* factory)
{
  cState& state = State();
  // SetFactoryNoMovieWriter makes the same test, but without this one a refused second factory
  // would still replace the movie-writer factory below.
  if (state.mFactory || !factory)
    return;
  SetFactoryNoMovieWriter(factory);
  state.mFileWriterMovieFactory = factory->CreateFileWriterMovieFactory();
}

void kxEnvImplBase::SetFactoryNoMovieWriter(kxEnvFactory* factory)
{
  cState& state = State();
  if (state.mFactory || !factory)
    return;
  // Stored before anything is made, so code that a create call runs already finds the factory
  // through GetFactory.
  state.mFactory = factory;
  state.mProgressDisplay = factory->CreateProgressDisplaySubject();
  kxProgress::SetCurrentDisplay(state.mProgressDisplay);
  state.mDebugInfo = factory->CreateDebugInfo();
  state.mFileReaderFactory = factory->CreateFileReaderFactory();
  state.mFileWriterFactory = factory->CreateFileWriterFactory();
}

void kxEnvImplBase::ProgressShow()
{
  if (kxProgressDisplay* display = State().mProgressDisplay)
    display->Show();
}

void kxEnvImplBase::ProgressHide()
{
  if (kxProgressDisplay* display = State().mProgressDisplay)
    display->Hide();
}

bool kxEnvImplBase::ProgressIsVisible()
{
  const kxProgressDisplay* display = State().mProgressDisplay;
  return display && display->IsShown();
}

void kxEnvImplBase::BusyStart(const kxString& text)
{
  cState& state = State();
  // An entry even without a display, so that every stop ends its own start.
  std::unique_ptr<kxBusyDisplay> display(state.mFactory ? state.mFactory->CreateBusyDisplay() : nullptr);
  // The move below empties `display`, so the plain pointer is taken first. The deque then owns the
  // object, whose address does not change as entries come and go.
  kxBusyDisplay* started = display.get();
  // Entered before Start, so a stop that arrives while Start is still running finds this entry.
  state.mBusyDisplays.push_back(std::move(display));
  if (started)
    started->Start(text);
}

void kxEnvImplBase::BusyStop()
{
  cState& state = State();
  if (state.mBusyDisplays.empty())
    return;
  // Taken off the stack before Stop runs, and deleted when this method returns. After starts A and
  // B, the first stop ends B and the second ends A.
  const std::unique_ptr<kxBusyDisplay> display = std::move(state.mBusyDisplays.back());
  state.mBusyDisplays.pop_back();
  if (display)
    display->Stop();
}

void kxEnvImplBase::DisplayError(const kxString& message, const kxString& title)
{
  // This and the message methods below each use a temporary kxInfoDisplay that lasts for one
  // statement, so no message leaves state behind here.
  kxInfoDisplay().DisplayError(message, title);
}

void kxEnvImplBase::DisplayDelayedError(const kxString& message, const kxString& title)
{
  // The temporary is gone before the box opens from the event loop.
  kxInfoDisplay().DisplayDelayedError(message, title);
}

bool kxEnvImplBase::DisplayQuestion(const kxString& message, const kxString& title)
{
  return kxInfoDisplay().DisplayQuestion(message, title);
}

bool kxEnvImplBase::DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                            const kxString& section, const kxString& key,
                                            kxSectionContainer& container, const kxString& title)
{
  return kxInfoDisplay().DisplayCheckBoxQuestion(message, checkBoxText, section, key, container, title);
}

int32_t kxEnvImplBase::DisplayQuestionWithCancel(const kxString& message, const kxString& title)
{
  return kxInfoDisplay().DisplayQuestionWithCancel(message, title);
}

void kxEnvImplBase::DisplayWarning(const kxString& message, const kxString& title)
{
  kxInfoDisplay().DisplayWarning(message, title);
}

bool kxEnvImplBase::DisplayPreCrashWarning(int32_t warningId, uint64_t value)
{
  return kxInfoDisplay().DisplayPreCrashWarning(warningId, value);
}

void kxEnvImplBase::DisplayInformation(const kxString& message, const kxString& title)
{
  kxInfoDisplay().DisplayInformation(message, title);
}

bool kxEnvImplBase::DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText,
                                               bool checked, const kxString& title)
{
  return kxInfoDisplay().DisplayCheckBoxInformation(message, checkBoxText, checked, title);
}

// The text is dropped even when a debug panel exists; the two DebugButton overloads likewise
// ignore their action and never call it.
void kxEnvImplBase::DebugMessage(const kxString& text)
{
}

void kxEnvImplBase::DebugButton(uint32_t index, const kxString& label, kxDebugArgumentAction action,
                                void* context)
{
}

void kxEnvImplBase::DebugButton(uint32_t index, const kxString& label, kxDebugAction action)
{
}

void kxEnvImplBase::TraceMessage(int32_t level, const kxString& text)
{
  // The level goes along as given; nothing is filtered here.
  if (kxDebugInfo* panel = State().mDebugInfo)
    panel->TraceMessage(level, text);
}

kxDlgEditBox* kxEnvImplBase::CreateDlgEditBox(const kxString& title, int32_t rows)
{
  kxEnvFactory* factory = State().mFactory;
  // The new dialog is passed straight to the caller and no pointer to it is kept.
  return factory ? factory->CreateDlgEditBox(title, rows) : nullptr;
}

kxDlgSelectBox* kxEnvImplBase::CreateDlgSelectBox(const kxString& title)
{
  kxEnvFactory* factory = State().mFactory;
  return factory ? factory->CreateDlgSelectBox(title) : nullptr;
}

void* kxEnvImplBase::GetFileReaderFactory()
{
  return State().mFileReaderFactory;
}

void* kxEnvImplBase::GetFileWriterFactory()
{
  return State().mFileWriterFactory;
}

void* kxEnvImplBase::GetFileWriterMovieFactory()
{
  return State().mFileWriterMovieFactory;
}

kxDebugInfo* kxEnvImplBase::GetDebugInfo()
{
  return State().mDebugInfo;
}

kxProgressDisplay* kxEnvImplBase::GetProgressDisplay()
{
  return State().mProgressDisplay;
}

void kxEnvImplBase::SuspendProgress()
{
  cState& state = State();
  std::lock_guard<kxMutex> lock(state.mSuspensionMutex);
  // Only the step from 0 to 1 looks at the display. A nested suspension would find it already
  // hidden and overwrite the remembered state, and the last resumption would then leave it hidden.
  if (++state.mSuspensions != 1)
    return;
  // Has to be read before ProgressHide changes it. With a visible display, two suspensions and two
  // resumptions count 1, 2, 1, 0: it is hidden at the first 1 and shown again at 0.
  state.mWasHidden = !ProgressIsVisible();
  ProgressHide();
}

void kxEnvImplBase::ResumeProgress()
{
  cState& state = State();
  std::lock_guard<kxMutex> lock(state.mSuspensionMutex);
  // The count must not fall below zero: from -1 the next suspension would only reach 0 and hide
  // nothing.
  if (state.mSuspensions > 0)
    --state.mSuspensions;
  // Inner resumptions leave the count above zero and the display hidden. One that was hidden
  // before the outermost suspension stays hidden.
  if (state.mSuspensions == 0 && !state.mWasHidden)
    ProgressShow();
}

void kxEnvImplBase::PlayAnimationFile(const kxString& path)
{
  try
  {
    // The result is ignored and no failure callback is given, so a file that no program opens goes
    // unreported.
    kxEnvUtils::OpenUrl(MakeFileUrl(path));
  }
  catch (const std::exception&)
  {
  }
}

kxString kxEnvImplBase::FindHtmlFile(const kxString& name)
{
  const kxString resources = kxEnvUtils::GetResourcesPath();
  if (resources.empty())
    return kxString();
  // The resources folder wins when both hold the document. Both paths are fetched before the loop
  // starts, even if the first folder has it.
  for (const kxString& folder : {resources, kxEnvUtils::GetInstallationPath()})
  {
    // Folder and name are joined without a separator, so one of them has to supply it.
    const kxString path = kxFileTools::ToNativePath(folder + name);
    if (kxFileTools::Exists(path))
      return path;
  }
  return kxString();
}

bool kxEnvImplBase::OpenHtmlFile(const kxString& name)
{
  const kxString path = FindHtmlFile(name);
  if (path.empty())
  {
    kxEnv::DisplayInformation("Unable to show \"" + name + "\"", "Information");
    return false;
  }
  // Without a program for web pages, or when it fails (at once or later),
  // the user is told where the page is, to open it himself.
  const kxString shown = kxFileTools::GetAbsolutePath(path);
  // Captures the path by value, because the callback may run after this method has returned. It
  // shows the plain path, not the encoded URL, since the user has to read it.
  const auto tellWhere = [shown] {
    kxEnv::DisplayInformation(
      "No program could show the help page. Open it in a web browser:\n\n" + shown, "Information");
  };
  // False is an immediate failure, reported here. After true, a later failure still reaches the
  // user through the callback.
  if (!kxEnvUtils::OpenUrl(MakeFileUrl(path), tellWhere))
  {
    tellWhere();
    return false;
  }
  // Logged only once the desktop has accepted the page, and under the requested name instead of
  // the full path.
  kxEventLogger::LogEvent(name, kxEventLogger::EventCustom, "");
  return true;
}

void kxEnvImplBase::WriteDebugFile(const kxString& path, const kxString& text, bool append)
{
  try
  {
    // A stream that cannot open the file throws nothing by default and ignores the writes that
    // follow; the handler below is for exceptions, for example from the path conversion. Binary
    // mode keeps the line end a single byte on every platform.
    std::ofstream file(kxFileTools::ToFilesystemPath(path),
                       std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    file << text << '\n';
    file.flush();
  }
  catch (const std::exception&)
  {
  }
}

void kxEnvImplBase::Sleep(int32_t milliseconds)
{
  // Zero and negative times return at once; otherwise the calling thread is blocked for at least
  // the given time.
  if (milliseconds > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
