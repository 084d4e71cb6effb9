#pragma once

#include <memory>
#include <vector>

#include "kxString.h"
#include "kxXmlAttrT.h"
#include "kxXmlTagT.h"

// A text tag that owns text attributes made from an attribute list (each
// name followed by its value); the parser keeps one per open element.
class kxXmlTagStr : public kxXmlTagT<kxString>
{
public:
  // A trailing name without value is skipped.
  kxXmlTagStr(const kxString& name, const std::vector<kxString>& attributes);
  // Copies name, text and attributes; the copied attributes are registered
  // with the copy.
  kxXmlTagStr(const kxXmlTagStr& other);
  // The registered attributes point into mStringAttrs: no assignment.
  kxXmlTagStr& operator=(const kxXmlTagStr& other) = delete;
  ~kxXmlTagStr() override;

  std::unique_ptr<kxXmlTag> Clone() const override;
  // Name, value, name, value of the owned attributes, in order.
  std::vector<kxString> GetAttributeList() const;

private:
  void RegisterStringAttrs();

  std::vector<kxXmlAttrT<kxString>> mStringAttrs;
};
