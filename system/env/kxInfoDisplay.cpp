/*
 * Forwards each message-box call to a toolkit object that the environment's factory makes in the
 * constructor. That object is owned here and may be missing, so each method tests the pointer
 * before using it. Without it the plain messages are dropped silently, and the calls that return
 * an answer supply a fixed one.
 */
#include "kxInfoDisplay.h"

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxInfoDisplayImpl.h"

namespace
{
// The answer to a question that no one could be asked.
constexpr int32_t kCancel = 2;
} // namespace

kxInfoDisplay::kxInfoDisplay()
{
  // The factory is asked just once, so one installed later does not help an object that already
  // exists. A null result from CreateInfoDisplay leaves mImpl empty, the same state as having no
  // factory.
  if (kxEnvFactory* factory = kxEnv::GetFactory())
    mImpl.reset(factory->CreateInfoDisplay());
}

// Defined here because the unique_ptr needs the complete kxInfoDisplayImpl to delete it; the
// header only forward-declares that class.
kxInfoDisplay::~kxInfoDisplay() = default;

void kxInfoDisplay::DisplayError(const kxString& message, const kxString& title)
{
  if (mImpl)
    mImpl->DisplayError(message, title);
}

void kxInfoDisplay::DisplayDelayedError(const kxString& message, const kxString& title)
{
  if (mImpl)
    mImpl->DisplayDelayedError(message, title);
}

bool kxInfoDisplay::DisplayQuestion(const kxString& message, const kxString& title)
{
  return mImpl && mImpl->DisplayQuestion(message, title);
}

bool kxInfoDisplay::DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                            const kxString& section, const kxString& key,
                                            kxSectionContainer& container, const kxString& title)
{
  return mImpl && mImpl->DisplayCheckBoxQuestion(message, checkBoxText, section, key, container, title);
}

int32_t kxInfoDisplay::DisplayQuestionWithCancel(const kxString& message, const kxString& title)
{
  return mImpl ? mImpl->DisplayQuestionWithCancel(message, title) : kCancel;
}

void kxInfoDisplay::DisplayWarning(const kxString& message, const kxString& title)
{
  if (mImpl)
    mImpl->DisplayWarning(message, title);
}

bool kxInfoDisplay::DisplayPreCrashWarning(int32_t warningId, uint64_t value)
{
  return mImpl && mImpl->DisplayPreCrashWarning(warningId, value);
}

void kxInfoDisplay::DisplayInformation(const kxString& message, const kxString& title)
{
  if (mImpl)
    mImpl->DisplayInformation(message, title);
}

bool kxInfoDisplay::DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText,
                                               bool checked, const kxString& title)
{
  return mImpl ? mImpl->DisplayCheckBoxInformation(message, checkBoxText, checked, title) : checked;
}
