#include "kxDebugInfo.h"

#include <cstdlib>
#include <iostream>

#include "kxBasicStreamBuf.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

kxDebugInfo::kxDebugInfo()
{
  for (uint32_t i = 0; i < kNumberOfDebugButtons; ++i)
    mButtonNames[i] = "Button " + kxToString(i);
  if (const char* trace = std::getenv("KX_TRACE"))
  {
    mShowTrace = true;
    if (*trace)
      kxFromString(kxString(trace), mTraceLevel);
  }
  mStreamBuf = std::make_unique<kxBasicStreamBuf<char>>(this);
}

kxDebugInfo::~kxDebugInfo()
{
  if (std::cout.rdbuf() == mStreamBuf.get() && mSavedStdOutput)
    std::cout.rdbuf(mSavedStdOutput);
}

void kxDebugInfo::AppendStdOutput(const kxString& text)
{
  if (!mShowStdOutput)
    return;
  Show();
  AppendText(kxTrim(text, "\n\r"), mStdOutputColor);
}

void kxDebugInfo::DebugMessage(const kxString& text)
{
  if (!mShowDebug)
    return;
  Show();
  AppendText(text, mDebugColor);
}

void kxDebugInfo::TraceMessage(int32_t level, const kxString& text)
{
  if (!mShowTrace || level > mTraceLevel)
    return;
  Show();
  AppendText(text, level == 0 ? mTraceColor0 : level == 1 ? mTraceColor1 : mTraceColorOther);
}

void kxDebugInfo::SetDebugButton(uint32_t index, const kxString& name, kxDebugArgumentAction action,
                                 void* argument)
{
  if (index >= kNumberOfDebugButtons)
    return;
  mButtonNames[index] = name;
  mActions[index] = nullptr;
  mArgumentActions[index] = action;
  mArguments[index] = argument;
  UpdateControls();
}

void kxDebugInfo::SetDebugButton(uint32_t index, const kxString& name, kxDebugAction action)
{
  if (index >= kNumberOfDebugButtons)
    return;
  mButtonNames[index] = name;
  mActions[index] = action;
  mArgumentActions[index] = nullptr;
  mArguments[index] = nullptr;
  UpdateControls();
}

void kxDebugInfo::Show()
{
}

void kxDebugInfo::Hide()
{
}

bool kxDebugInfo::IsVisible()
{
  return true;
}

void kxDebugInfo::UpdateControls()
{
}

void kxDebugInfo::AppendText(const kxString&, const kxColorRGB&)
{
}

bool kxDebugInfo::GetShowStdOutput() const
{
  return mShowStdOutput;
}

bool kxDebugInfo::GetShowDebug() const
{
  return mShowDebug;
}

bool kxDebugInfo::GetShowTrace() const
{
  return mShowTrace;
}

int32_t kxDebugInfo::GetTraceLevel() const
{
  return mTraceLevel;
}

uint32_t kxDebugInfo::GetNumberOfDebugButtons() const
{
  return kNumberOfDebugButtons;
}

kxString kxDebugInfo::GetDebugButtonName(uint32_t index) const
{
  return index < kNumberOfDebugButtons ? mButtonNames[index] : kxString();
}

bool kxDebugInfo::HasDebugAction(uint32_t index) const
{
  return index < kNumberOfDebugButtons && (mActions[index] || mArgumentActions[index]);
}

void kxDebugInfo::SetShowStdOutput(bool show)
{
  mShowStdOutput = show;
  if (show)
  {
    if (std::cout.rdbuf() != mStreamBuf.get())
      mSavedStdOutput = std::cout.rdbuf(mStreamBuf.get());
  }
  else if (std::cout.rdbuf() == mStreamBuf.get())
  {
    std::cout.rdbuf(mSavedStdOutput);
    mSavedStdOutput = nullptr;
  }
  UpdateControls();
}

void kxDebugInfo::SetShowDebug(bool show)
{
  mShowDebug = show;
  UpdateControls();
}

void kxDebugInfo::SetShowTrace(bool show)
{
  mShowTrace = show;
  UpdateControls();
}

void kxDebugInfo::SetTraceLevel(int32_t level)
{
  mTraceLevel = level;
}

void kxDebugInfo::RunDebugAction(uint32_t index)
{
  if (index >= kNumberOfDebugButtons)
    return;
  if (mActions[index])
    mActions[index]();
  if (mArgumentActions[index])
    mArgumentActions[index](mArguments[index]);
}
