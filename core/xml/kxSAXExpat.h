#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "kxString.h"
#include "kxXmlTagStr.h"

struct XML_ParserStruct;

// Event-driven XML parser over expat. Keeps the open elements with the text
// directly inside each and hands a subclass two events: an element started
// (with its attributes, each name followed by its value) and an element ended
// (with the character data directly inside it, decoded, CDATA included).
// Malformed input is recorded, not thrown (GetErrorState, GetErrorText);
// exceptions thrown by the hooks reach the caller of Parse. A new document
// needs Reset. One thread per object.
class kxSAXExpat
{
public:
  // The input encoding; the values are the stored selectors.
  enum class cEncoding : int32_t
  {
    IsoLatin1 = 0,
    Utf8 = 1,
  };

  kxSAXExpat();
  explicit kxSAXExpat(cEncoding encoding);
  kxSAXExpat(const kxSAXExpat&) = delete;
  kxSAXExpat& operator=(const kxSAXExpat&) = delete;
  virtual ~kxSAXExpat();

  // A fresh parser for a new document; clears the error state. Refused (does
  // nothing) while Parse runs, that is from inside a hook.
  virtual void Reset(cEncoding encoding);
  virtual void Reset();

  // Feeds the next piece of a document; events reach the hooks inside the
  // call. The input is never declared complete, so an empty or unfinished
  // document is no error. Does nothing when called from inside a hook.
  void Parse(const char* data, size_t size);
  // Feeds the last piece and declares the document complete: an empty or
  // unfinished document is then an error. Reset before the next document.
  void ParseDocument(const char* data, size_t size);
  kxSAXExpat& operator<<(const kxString& text);
  kxSAXExpat& operator<<(const char* text);

  int32_t GetErrorState() const;
  kxString GetErrorText() const;
  void SetErrorState(int32_t failed);
  void SetErrorText(const kxString& text);
  bool IsParsing() const;
  // Byte offset in the whole input where the current run of text began.
  int64_t GetTextByteIndex() const;
  const std::vector<kxXmlTagStr>& GetTagStack() const;

  // The value after the first name equal to `name` (names at even positions
  // only), or '' when there is none.
  static kxString FindAttribute(const std::vector<kxString>& attributes, const kxString& name);

protected:
  virtual void StartElement(const char* name, const char** attributes);
  virtual void EndElement(const char* name);
  virtual void CharacterData(const char* text, int size);
  // The subclass hooks; the return value tells whether the hook took the
  // element and is not used here.
  virtual bool OnStartElement(const kxString& name, const std::vector<kxString>& attributes) = 0;
  virtual bool OnEndElement(const kxString& name, const kxString& text) = 0;

private:
  static void StartElementHandler(void* userData, const char* name, const char** attributes);
  static void EndElementHandler(void* userData, const char* name);
  static void CharacterDataHandler(void* userData, const char* text, int size);

  // Calls `call` with the parser object behind `userData`.
  template <class TCall>
  static void RunHandler(void* userData, const TCall& call);

  void CreateParser(cEncoding encoding);
  void Feed(const char* data, size_t size, bool isFinal);

  bool mAtBoundary = false;
  int64_t mTextByteIndex = 0;
  XML_ParserStruct* mParser = nullptr;
  bool mParsing = false;
  int32_t mFailed = 0;
  kxString mErrorText;
  std::vector<kxXmlTagStr> mTagStack;
  std::exception_ptr mHookException;
};
