#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// The one way the readers parse XML. Every document comes from an untrusted
// file, so one policy holds for all: a document type is refused (with it any
// entity declaration, so that no entity can expand a small text without
// bound or name another file), and the size and the element nesting are
// capped. Every refusal is a std::runtime_error of one form: the document's
// name as the caller gives it ("the metadata"), what is wrong, and the line.
class kxXmlReader
{
public:
  static constexpr uint64_t kMaxBytes = 256ull << 20;
  static constexpr uint32_t kMaxDepth = 256;

  // A document the policy refuses, as against one that is not well formed.
  class cRefused : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  enum class cEncoding
  {
    // The text is UTF-8 whatever its declaration says (a reader that
    // decoded it already).
    Utf8,
    // As the document's declaration or byte order mark says.
    Declared
  };

  // What a reader does with the document's elements, in document order. An
  // exception a handler throws stops the parse and reaches the caller.
  class cHandler
  {
  public:
    virtual ~cHandler() = default;
    // `attributes` alternates names and values and ends with a null.
    virtual void Start(const char* name, const char** attributes) = 0;
    virtual void End(const char* name) = 0;
    // An element's character data, in one or more pieces.
    virtual void Text(const char* text, size_t length);
  };

  // The value of attribute `name` in a handler's `attributes`, null when
  // absent.
  static const char* FindAttribute(const char** attributes, const char* name);

  // Parses `size` bytes, `document` naming them in the errors.
  static void Parse(const std::string& document, const char* data, size_t size, cHandler& handler,
                    cEncoding encoding = cEncoding::Utf8);
};
