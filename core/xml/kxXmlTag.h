#pragma once

#include <memory>
#include <vector>

#include "kxString.h"
#include "kxSubject.h"

class kxXmlAttr;

// One element of an XML document of fixed shape. A deriving class gives the
// tag name, holds its attributes (kxXmlAttrT) and expected child elements
// (kxXmlTag) as members and registers them; the tag then prints itself with
// them (ToXml) and fills them from XML text (FromXml), routing the parse
// events down the registered tree. Observers of the start and end subjects
// learn when the element has been read.
//
// The lists hold plain pointers to objects the deriving class owns; they must
// stay alive and in place while registered. Registered children are destroyed
// before their parent or removed from it first; a parent that goes first
// releases its children. One thread at a time.
class kxXmlTag
{
public:
  explicit kxXmlTag(const kxString& name);
  // Copies the tag name only: lists, parent, subjects and routing state are
  // the copy's own.
  kxXmlTag(const kxXmlTag& other);
  kxXmlTag& operator=(const kxXmlTag& other);
  virtual ~kxXmlTag();

  virtual std::unique_ptr<kxXmlTag> Clone() const = 0;
  // The element's text value; none in the base.
  virtual kxString ToString() const;
  virtual void FromString(const kxString& text);
  // The element with its attributes and children, each element ending in a
  // line feed; no indentation.
  virtual kxString ToXml() const;
  // Reads one whole document. Throws kxException with the parser's message
  // when it is malformed or incomplete; elements and attributes that nothing
  // registered names are ignored.
  virtual void FromXml(const kxString& xml);
  // Parse events: the return value tells whether the tag took the element.
  virtual bool OnStartElement(const kxString& name, const std::vector<kxString>& attributes);
  virtual bool OnEndElement(const kxString& name, const kxString& text);

  void AddAttr(kxXmlAttr* attr);
  // Renames the attribute, then registers it.
  void AddAttr(kxXmlAttr* attr, const kxString& name);
  // Registers a child; a child registered anywhere (also here) is moved.
  void AddTag(kxXmlTag* tag);
  void RemoveAttr(kxXmlAttr* attr);
  void RemoveTag(kxXmlTag* tag);
  void ClearAttrs();
  void ClearTags();

  // The first registered attribute or child of that name; throws
  // kxArgumentException when there is none.
  kxXmlAttr& GetAttr(const kxString& name);
  const kxXmlAttr& GetAttr(const kxString& name) const;
  kxXmlTag& GetTag(const kxString& name);
  const kxXmlTag& GetTag(const kxString& name) const;
  bool HasAttr(const kxString& name) const;
  bool HasTag(const kxString& name) const;
  std::vector<kxString> GetAttrNames() const;
  std::vector<kxString> GetTagNames() const;

  const kxString& GetName() const;
  kxSubject& GetStartSubject();
  kxSubject& GetEndSubject();

private:
  kxXmlAttr* FindAttr(const kxString& name) const;
  kxXmlTag* FindTag(const kxString& name) const;
  // Back to waiting for the element's start tag, the whole tree with it.
  void ResetRouting();

  kxString mName;
  std::vector<kxXmlAttr*> mAttrs;
  std::vector<kxXmlTag*> mTags;
  kxXmlTag* mParent = nullptr;
  kxSubject mStartSubject;
  kxSubject mEndSubject;
  // Null: waiting for the start tag; this: inside the element; a child:
  // events go to that child.
  kxXmlTag* mActive = nullptr;
};
