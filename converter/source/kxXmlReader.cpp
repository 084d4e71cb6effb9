/*
 * Runs expat over a whole document in one call and passes its events to a handler. The callbacks
 * reach the handler through a cParse on Parse's stack, which also records why a parse was stopped.
 * Parse frees the expat parser first and only then turns that record, or expat's own error, into
 * an exception.
 */
#include "kxXmlReader.h"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include <expat.h>

namespace
{
struct cParse
{
  XML_Parser mExpat = nullptr;
  kxXmlReader::cHandler* mHandler = nullptr;
  uint32_t mDepth = 0;
  // Why the parse was stopped: a refusal of ours or a handler's exception.
  std::string mRefusal;
  std::exception_ptr mFailure;

  void Refuse(const std::string& refusal)
  {
    mRefusal = refusal;
    XML_StopParser(mExpat, XML_FALSE);
  }

  // Exceptions must not unwind through expat's C frames: kept, and thrown
  // again once the parser is gone.
  template <class TCall>
  void Call(TCall call)
  {
    // Expat may still deliver some callbacks after XML_StopParser, such as the end of an empty
    // element; the handler must not see them once the parse has failed.
    if (mFailure || !mRefusal.empty())
      return;
    try
    {
      call();
    }
    catch (...)
    {
      mFailure = std::current_exception();
      XML_StopParser(mExpat, XML_FALSE);
    }
  }
};

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
{
  auto& parse = *static_cast<cParse*>(data);
  // The root counts as depth 1, so 256 nested elements pass and the 257th is refused before the
  // handler sees it.
  if (++parse.mDepth > kxXmlReader::kMaxDepth)
    parse.Refuse("nests deeper than " + std::to_string(kxXmlReader::kMaxDepth) + " elements");
  else
    parse.Call([&] { parse.mHandler->Start(name, attributes); });
}

void XMLCALL End(void* data, const XML_Char* name)
{
  auto& parse = *static_cast<cParse*>(data);
  parse.Call([&] { parse.mHandler->End(name); });
  // Counted down even when Call skips the handler, to match the count in Start.
  --parse.mDepth;
}

void XMLCALL Text(void* data, const XML_Char* text, int length)
{
  auto& parse = *static_cast<cParse*>(data);
  parse.Call([&] { parse.mHandler->Text(text, static_cast<size_t>(length)); });
}

void XMLCALL RefuseDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
  static_cast<cParse*>(data)->Refuse("declares a document type");
}

// Only a document type holds entity declarations; refused here too should
// expat ever read one without it.
void XMLCALL RefuseEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*)
{
  static_cast<cParse*>(data)->Refuse("declares an entity");
}

} // namespace

void kxXmlReader::cHandler::Text(const char*, size_t)
{
}

const char* kxXmlReader::FindAttribute(const char** attributes, const char* name)
{
  for (size_t i = 0; attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0)
      return attributes[i + 1];
  return nullptr;
}

void kxXmlReader::Parse(const std::string& document, const char* data, size_t size, cHandler& handler,
                        cEncoding encoding)
{
  // The cap also keeps the size within the int that XML_Parse takes: 256 MiB is 2^28.
  if (size > kMaxBytes)
    throw cRefused(document + " is larger than " + std::to_string(kMaxBytes >> 20) + " MiB");
  cParse parse;
  parse.mHandler = &handler;
  // An encoding named here overrides the document's declaration; null leaves the choice to expat.
  parse.mExpat = XML_ParserCreate(encoding == cEncoding::Utf8 ? "UTF-8" : nullptr);
  if (!parse.mExpat)
    throw std::bad_alloc();
  XML_SetUserData(parse.mExpat, &parse);
  XML_SetElementHandler(parse.mExpat, Start, End);
  XML_SetCharacterDataHandler(parse.mExpat, Text);
  XML_SetStartDoctypeDeclHandler(parse.mExpat, RefuseDoctype);
  XML_SetEntityDeclHandler(parse.mExpat, RefuseEntity);
  const bool parsed = XML_Parse(parse.mExpat, data, static_cast<int>(size), 1) == XML_STATUS_OK;
  // The line and the error code belong to the parser, so they are read before it is freed.
  const uint64_t line = XML_GetCurrentLineNumber(parse.mExpat);
  const XML_Error error = parsed ? XML_ERROR_NONE : XML_GetErrorCode(parse.mExpat);
  const std::string reason = parsed ? "" : XML_ErrorString(error);
  XML_ParserFree(parse.mExpat);
  // A stopped parse also reports an expat error, so the handler's exception and the refusal are
  // checked before the document is called malformed.
  if (parse.mFailure)
    std::rethrow_exception(parse.mFailure);
  // The process is short of memory; the document may be well-formed.
  if (error == XML_ERROR_NO_MEMORY)
    throw std::bad_alloc();
  const std::string where = " (line " + std::to_string(line) + ")";
  if (!parse.mRefusal.empty())
    throw cRefused(document + " " + parse.mRefusal + where);
  if (!parsed)
    throw std::runtime_error(document + " is not well-formed XML: " + reason + where);
}
