#pragma once

#include <memory>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "kxString.h"

// A view of one element of an XML document held as a property tree: an
// element's text is its node's value, its attributes are the entries of one
// "<xmlattr>" entry, comments are "<xmlcomment>" entries. Every view obtained
// from a view shares the document, so a change through one is seen by all,
// and the document lives as long as its last view. Takes no lock: a document
// and its views belong to one thread at a time.
class kxXmlTree
{
public:
  using cTree = boost::property_tree::ptree;
  using cPointer = std::shared_ptr<kxXmlTree>;
  using cList = std::vector<cPointer>;

  // Parses `text` into a new document and views its first element, or the
  // invisible root above the top-level entries when there is none.
  // `trimValues` trims the texts of that element and its descendants;
  // attribute values stay as they are. A syntax error throws
  // kxArgumentException with `throwOnError` and leaves an empty document
  // without.
  kxXmlTree(const kxString& text, bool trimValues, bool throwOnError);
  // A view of `node`, which must belong to the document of `view`, stored
  // under the key `name`.
  kxXmlTree(const kxXmlTree& view, cTree& node, const kxString& name);

  // As the constructor, with null in place of kxArgumentException.
  static std::unique_ptr<kxXmlTree> Create(const kxString& text, bool trimValues, bool throwOnError);
  static bool IsValidXml(const kxString& text);

  // The element's tag name; "" for the invisible root.
  const kxString& GetName() const;
  const cTree& GetNode() const;

  // Names are compared literally with the element's own entries.
  cPointer GetChild(const kxString& name) const;
  cList GetChildren(const kxString& name) const;
  // Every entry but the attributes, in document order, comments included.
  cList GetAllChildren() const;

  // "" when absent. A "." in the name descends, as in SetAttribute.
  kxString GetAttribute(const kxString& name) const;
  std::vector<kxString> GetAttributeNames() const;
  bool HasAttribute(const kxString& name) const;
  // The name is a path: a "." descends and creates what is missing.
  void SetAttribute(const kxString& name, const kxString& value);
  // Drops "<xmlattr>" with the last attribute, so none is printed.
  void RemoveAttribute(const kxString& name);

  // The name is a path: a "." descends into the first element of that name,
  // creating it when missing. Always appends, also beside equal names.
  cPointer AddChild(const kxString& name);
  // Appends a deep copy of `element` (of any document) under its name.
  cPointer AddChild(const kxXmlTree& element);
  // Removes the entry that `child` views; nothing when it is no child here.
  // Views of the removed element must not be used afterwards.
  void RemoveChild(const kxXmlTree& child);
  void SetText(const kxString& text);
  // Null for the invisible root. The view of the invisible root is named "".
  cPointer GetParent() const;

  // The element with its attributes, text and descendants on one line,
  // without declaration. The invisible root prints its top-level entries.
  kxString ToXml() const;

private:
  std::shared_ptr<cTree> mDocument;
  cTree* mNode;
  kxString mName;
};
