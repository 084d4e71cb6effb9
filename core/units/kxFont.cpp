#include "kxFont.h"

const kxString& kxFont::GetTagName()
{
  static const kxString tagName = "kxFont";
  return tagName;
}

const kxFont& kxFont::GetDefaultFont()
{
  static const kxFont defaultFont("Segoe UI", 9);
  return defaultFont;
}

kxFont::kxFont(const kxString& family, uint32_t size) : kxFont(GetTagName(), family, size)
{
}

kxFont::kxFont() : kxFont(GetTagName())
{
}

kxFont::kxFont(const kxString& tagName)
  : kxFont(tagName, GetDefaultFont().mFamily.mValue, GetDefaultFont().mSize.mValue)
{
}

kxFont::kxFont(const kxFont& other)
  : kxXmlTag(other), mFamily(other.mFamily), mSize(other.mSize), mBold(other.mBold),
    mItalic(other.mItalic), mUnderline(other.mUnderline)
{
  RegisterAttrs();
}

kxFont& kxFont::operator=(const kxFont& other)
{
  // The registered attributes stay where they are; only values move.
  kxXmlTag::operator=(other);
  mFamily.mValue = other.mFamily.mValue;
  mSize.mValue = other.mSize.mValue;
  mBold.mValue = other.mBold.mValue;
  mItalic.mValue = other.mItalic.mValue;
  mUnderline.mValue = other.mUnderline.mValue;
  return *this;
}

kxFont::~kxFont() = default;

std::unique_ptr<kxXmlTag> kxFont::Clone() const
{
  return std::make_unique<kxFont>(*this);
}

bool kxFont::operator==(const kxFont& other) const
{
  return mFamily.mValue == other.mFamily.mValue && mSize.mValue == other.mSize.mValue &&
         mBold.mValue == other.mBold.mValue && mItalic.mValue == other.mItalic.mValue &&
         mUnderline.mValue == other.mUnderline.mValue;
}

bool kxFont::operator!=(const kxFont& other) const
{
  return !(*this == other);
}

kxFont::kxFont(const kxString& tagName, const kxString& family, uint32_t size)
  : kxXmlTag(tagName), mFamily("mFamily", family), mSize("mSize", size), mBold("mBold", false),
    mItalic("mItalic", false), mUnderline("mUnderline", false)
{
  RegisterAttrs();
}

void kxFont::RegisterAttrs()
{
  AddAttr(&mFamily);
  AddAttr(&mSize);
  AddAttr(&mBold);
  AddAttr(&mItalic);
  AddAttr(&mUnderline);
}
