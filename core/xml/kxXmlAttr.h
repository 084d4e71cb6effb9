#pragma once

#include <memory>

#include "kxString.h"

class kxXmlTag;

// One named attribute of a typed XML tag (kxXmlTag). The typed kxXmlAttrT
// holds the value and turns it into text and back.
class kxXmlAttr
{
public:
  explicit kxXmlAttr(const kxString& name);
  // Also registers the new attribute with `owner`, which keeps a plain
  // pointer to it: the attribute must stay where it is while registered.
  kxXmlAttr(const kxString& name, kxXmlTag& owner);
  kxXmlAttr(const kxXmlAttr& other);
  kxXmlAttr& operator=(const kxXmlAttr& other);
  virtual ~kxXmlAttr();

  virtual std::shared_ptr<kxXmlAttr> Clone() const = 0;
  virtual kxString ToString() const = 0;
  virtual void FromString(const kxString& text) = 0;

  const kxString& GetName() const;
  void SetName(const kxString& name);

private:
  kxString mName;
};
