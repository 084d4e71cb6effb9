#pragma once

#include <cstdint>
#include <memory>

#include "kxString.h"
#include "kxSubject.h"
#include "kxXmlAttrT.h"
#include "kxXmlTag.h"

// A text font as an XML tag: family, point size and three style flags,
// printed as attributes of an empty element and read back from one.
class kxFont : public kxXmlTag
{
public:
  // "kxFont".
  static const kxString& GetTagName();
  // "Segoe UI" at size 9, made on first use and kept until program exit.
  static const kxFont& GetDefaultFont();

  kxFont(const kxString& family, uint32_t size);
  // Family and size of the default font.
  kxFont();
  explicit kxFont(const kxString& tagName);
  // Copies the tag name and the values; the subject starts without observers.
  kxFont(const kxFont& other);
  kxFont& operator=(const kxFont& other);
  ~kxFont() override;

  std::unique_ptr<kxXmlTag> Clone() const override;

  // Compares the values only, not the tag name.
  bool operator==(const kxFont& other) const;
  bool operator!=(const kxFont& other) const;

  kxXmlAttrT<kxString> mFamily;
  kxXmlAttrT<uint32_t> mSize;
  kxXmlAttrT<bool> mBold;
  kxXmlAttrT<bool> mItalic;
  kxXmlAttrT<bool> mUnderline;
  kxSubject mSubject;

private:
  kxFont(const kxString& tagName, const kxString& family, uint32_t size);
  void RegisterAttrs();
};
