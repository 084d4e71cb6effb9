#include "kxSAXExpat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <expat.h>

#include "kxXmlTools.h"

namespace
{
const char* GetEncodingName(kxSAXExpat::cEncoding encoding)
{
  return encoding == kxSAXExpat::cEncoding::IsoLatin1 ? "ISO-8859-1" : "UTF-8";
}
} // namespace

kxSAXExpat::kxSAXExpat() : kxSAXExpat(cEncoding::Utf8)
{
}

kxSAXExpat::kxSAXExpat(cEncoding encoding)
{
  CreateParser(encoding);
}

kxSAXExpat::~kxSAXExpat()
{
  XML_ParserFree(mParser);
}

void kxSAXExpat::Reset(cEncoding encoding)
{
  // Freeing the parser that is calling us back would pull the ground from
  // under expat.
  if (mParsing)
    return;
  XML_ParserFree(mParser);
  mParser = nullptr;
  CreateParser(encoding);
  mFailed = 0;
  mErrorText.clear();
}

void kxSAXExpat::Reset()
{
  Reset(cEncoding::Utf8);
}

void kxSAXExpat::Parse(const char* data, size_t size)
{
  Feed(data, size, false);
}

void kxSAXExpat::ParseDocument(const char* data, size_t size)
{
  Feed(data, size, true);
}

kxSAXExpat& kxSAXExpat::operator<<(const kxString& text)
{
  Parse(text.data(), text.size());
  return *this;
}

kxSAXExpat& kxSAXExpat::operator<<(const char* text)
{
  Parse(text, std::strlen(text));
  return *this;
}

int32_t kxSAXExpat::GetErrorState() const
{
  return mFailed;
}

kxString kxSAXExpat::GetErrorText() const
{
  return mErrorText;
}

void kxSAXExpat::SetErrorState(int32_t failed)
{
  mFailed = failed;
}

void kxSAXExpat::SetErrorText(const kxString& text)
{
  mErrorText = text;
}

bool kxSAXExpat::IsParsing() const
{
  return mParsing;
}

int64_t kxSAXExpat::GetTextByteIndex() const
{
  return mTextByteIndex;
}

const std::vector<kxXmlTagStr>& kxSAXExpat::GetTagStack() const
{
  return mTagStack;
}

kxString kxSAXExpat::FindAttribute(const std::vector<kxString>& attributes, const kxString& name)
{
  return kxXmlFindAttribute(attributes, name);
}

void kxSAXExpat::StartElement(const char* name, const char** attributes)
{
  std::vector<kxString> list;
  for (const char** entry = attributes; *entry != nullptr; ++entry)
    list.emplace_back(*entry);
  mTagStack.emplace_back(name, list);
  OnStartElement(name, list);
  mAtBoundary = true;
}

void kxSAXExpat::EndElement(const char* name)
{
  // The entry stays on the stack while the hook runs.
  OnEndElement(name, mTagStack.empty() ? kxString() : mTagStack.back().mValue);
  if (!mTagStack.empty())
    mTagStack.pop_back();
  mAtBoundary = true;
}

void kxSAXExpat::CharacterData(const char* text, int size)
{
  if (mAtBoundary)
  {
    mTextByteIndex = XML_GetCurrentByteIndex(mParser);
    mAtBoundary = false;
  }
  if (!mTagStack.empty())
    mTagStack.back().mValue.append(text, static_cast<size_t>(size));
}

template <class TCall>
void kxSAXExpat::RunHandler(void* userData, const TCall& call)
{
  auto* self = static_cast<kxSAXExpat*>(userData);
  // expat may still deliver an event or two after a stop (the end of an
  // empty element): they are skipped.
  if (self->mHookException)
    return;
  try
  {
    call(*self);
  }
  catch (...)
  {
    // Exceptions must not unwind through the C library: keep it for the
    // caller of Parse and stop expat.
    self->mHookException = std::current_exception();
    XML_StopParser(self->mParser, XML_FALSE);
  }
}

void kxSAXExpat::StartElementHandler(void* userData, const char* name, const char** attributes)
{
  RunHandler(
    userData, [&](kxSAXExpat& self) { self.StartElement(name, attributes); });
}

void kxSAXExpat::EndElementHandler(void* userData, const char* name)
{
  RunHandler(
    userData, [&](kxSAXExpat& self) { self.EndElement(name); });
}

void kxSAXExpat::CharacterDataHandler(void* userData, const char* text, int size)
{
  RunHandler(
    userData, [&](kxSAXExpat& self) { self.CharacterData(text, size); });
}

void kxSAXExpat::CreateParser(cEncoding encoding)
{
  mParser = XML_ParserCreate(GetEncodingName(encoding));
  if (mParser == nullptr)
    throw std::bad_alloc();
  // Deferring the reparse of an unfinished token would hold back events of a
  // streamed document past the call that completes them.
  XML_SetReparseDeferralEnabled(mParser, XML_FALSE);
  XML_SetUserData(mParser, this);
  XML_SetElementHandler(mParser, &kxSAXExpat::StartElementHandler, &kxSAXExpat::EndElementHandler);
  XML_SetCharacterDataHandler(mParser, &kxSAXExpat::CharacterDataHandler);
}

void kxSAXExpat::Feed(const char* data, size_t size, bool isFinal)
{
  if (mParsing)
    return;
  mParsing = true;
  // expat takes an int count: feed longer input in pieces.
  bool failed = false;
  do
  {
    size_t piece = std::min(size, static_cast<size_t>(INT_MAX));
    bool last = piece == size;
    if (XML_Parse(mParser, data, static_cast<int>(piece), isFinal && last) == XML_STATUS_ERROR)
    {
      failed = true;
      break;
    }
    data += piece;
    size -= piece;
  } while (size > 0);
  mParsing = false;
  if (mHookException)
  {
    std::exception_ptr exception = mHookException;
    mHookException = nullptr;
    std::rethrow_exception(exception);
  }
  if (failed)
  {
    mFailed = 1;
    const char* text = XML_ErrorString(XML_GetErrorCode(mParser));
    mErrorText = text != nullptr ? text : "";
  }
}
