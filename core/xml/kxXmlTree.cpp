#include "kxXmlTree.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "kxArgumentException.h"
#include "kxStringTools.h"

namespace
{
using cTree = kxXmlTree::cTree;

const kxString kAttributeKey = "<xmlattr>";
const kxString kCommentKey = "<xmlcomment>";

// Whether a key or value holds a NUL. The parser reads the reference "&#0;"
// as one, though no XML document can hold that character; printed, the NUL
// would end the document there, and what was read would not read again.
bool HoldsNul(const cTree& node)
{
  if (node.data().find('\0') != kxString::npos)
    return true;
  for (const auto& [key, child] : node)
    if (key.find('\0') != kxString::npos || HoldsNul(child))
      return true;
  return false;
}

void ReadXml(const kxString& text, cTree& tree)
{
  std::istringstream stream(text);
  cTree read;
  boost::property_tree::read_xml(stream, read);
  if (HoldsNul(read))
    throw boost::property_tree::xml_parser_error("reference to character 0", "", 0);
  tree.swap(read);
}

void TrimValues(cTree& node)
{
  node.data() = kxTrim(node.data());
  for (auto& [key, child] : node)
    if (key != kAttributeKey)
      TrimValues(child);
}

// The key a path ends in: the key under which AddChild stores the element.
kxString GetLastKey(const kxString& path)
{
  return path.substr(path.rfind('.') + 1);
}

// Depth-first in document order: the node that holds `target` and its key.
std::pair<cTree*, const kxString*> FindParent(cTree& node, const kxString& name, const cTree* target)
{
  for (auto& [key, child] : node)
  {
    if (&child == target)
      return {&node, &name};
    auto found = FindParent(child, key, target);
    if (found.first)
      return found;
  }
  return {nullptr, nullptr};
}
} // namespace

kxXmlTree::kxXmlTree(const kxString& text, bool trimValues, bool throwOnError)
  : mDocument(std::make_shared<cTree>()), mNode(mDocument.get())
{
  try
  {
    ReadXml(text, *mDocument);
  }
  catch (const boost::property_tree::xml_parser_error&)
  {
    if (throwOnError)
      throw kxArgumentException("kxXmlTree::Invalid input string generated xml_parser_error.");
  }
  // Comments before the root element are entries too; they must not stand in
  // for the root.
  auto root = std::find_if(mDocument->begin(), mDocument->end(),
                           [](const cTree::value_type& entry) { return entry.first != kCommentKey; });
  if (root == mDocument->end())
    return;
  mNode = &root->second;
  mName = root->first;
  if (trimValues)
    TrimValues(*mNode);
}

kxXmlTree::kxXmlTree(const kxXmlTree& view, cTree& node, const kxString& name)
  : mDocument(view.mDocument), mNode(&node), mName(name)
{
}

std::unique_ptr<kxXmlTree> kxXmlTree::Create(const kxString& text, bool trimValues, bool throwOnError)
{
  try
  {
    return std::make_unique<kxXmlTree>(text, trimValues, throwOnError);
  }
  catch (const kxArgumentException&)
  {
    return nullptr;
  }
}

bool kxXmlTree::IsValidXml(const kxString& text)
{
  cTree scratch;
  try
  {
    ReadXml(text, scratch);
    return true;
  }
  catch (const boost::property_tree::xml_parser_error&)
  {
    return false;
  }
}

const kxString& kxXmlTree::GetName() const
{
  return mName;
}

const kxXmlTree::cTree& kxXmlTree::GetNode() const
{
  return *mNode;
}

kxXmlTree::cPointer kxXmlTree::GetChild(const kxString& name) const
{
  // Equal keys keep their order of insertion in the name index, which is
  // document order since entries are only ever appended.
  auto found = mNode->find(name);
  if (found == mNode->not_found())
    return nullptr;
  return std::make_shared<kxXmlTree>(*this, found->second, found->first);
}

kxXmlTree::cList kxXmlTree::GetChildren(const kxString& name) const
{
  cList children;
  for (auto& [key, child] : *mNode)
    if (key == name)
      children.push_back(std::make_shared<kxXmlTree>(*this, child, key));
  return children;
}

kxXmlTree::cList kxXmlTree::GetAllChildren() const
{
  cList children;
  for (auto& [key, child] : *mNode)
    if (key != kAttributeKey)
      children.push_back(std::make_shared<kxXmlTree>(*this, child, key));
  return children;
}

kxString kxXmlTree::GetAttribute(const kxString& name) const
{
  auto attribute = mNode->get_child_optional(kAttributeKey + "." + name);
  return attribute ? attribute->data() : kxString();
}

std::vector<kxString> kxXmlTree::GetAttributeNames() const
{
  std::vector<kxString> names;
  auto attributes = mNode->find(kAttributeKey);
  if (attributes != mNode->not_found())
    for (const auto& entry : attributes->second)
      names.push_back(entry.first);
  return names;
}

bool kxXmlTree::HasAttribute(const kxString& name) const
{
  auto attributes = mNode->find(kAttributeKey);
  return attributes != mNode->not_found() && attributes->second.count(name) != 0;
}

void kxXmlTree::SetAttribute(const kxString& name, const kxString& value)
{
  mNode->put(kAttributeKey + "." + name, value);
}

void kxXmlTree::RemoveAttribute(const kxString& name)
{
  auto attributes = mNode->find(kAttributeKey);
  if (attributes == mNode->not_found())
    return;
  attributes->second.erase(name);
  if (attributes->second.empty())
    mNode->erase(mNode->to_iterator(attributes));
}

kxXmlTree::cPointer kxXmlTree::AddChild(const kxString& name)
{
  cTree& child = mNode->add_child(name, cTree());
  return std::make_shared<kxXmlTree>(*this, child, GetLastKey(name));
}

kxXmlTree::cPointer kxXmlTree::AddChild(const kxXmlTree& element)
{
  // The entry is copied whole before it is appended, so an element may be
  // appended inside itself.
  auto added = mNode->push_back(cTree::value_type(element.mName, *element.mNode));
  return std::make_shared<kxXmlTree>(*this, added->second, added->first);
}

void kxXmlTree::RemoveChild(const kxXmlTree& child)
{
  auto found = std::find_if(mNode->begin(), mNode->end(), [&child](const cTree::value_type& entry) {
    return &entry.second == child.mNode;
  });
  if (found != mNode->end())
    mNode->erase(found);
}

void kxXmlTree::SetText(const kxString& text)
{
  mNode->data() = text;
}

kxXmlTree::cPointer kxXmlTree::GetParent() const
{
  const kxString rootName;
  auto [parent, name] = FindParent(*mDocument, rootName, mNode);
  if (!parent)
    return nullptr;
  return std::make_shared<kxXmlTree>(*this, *parent, *name);
}

kxString kxXmlTree::ToXml() const
{
  const auto settings = boost::property_tree::xml_writer_make_settings<kxString>(' ', 0, "utf-8");
  std::ostringstream stream;
  if (mNode == mDocument.get())
  {
    boost::property_tree::write_xml(stream, *mNode, settings);
  }
  else
  {
    // The key is used literally: an element named "a.b" prints as itself.
    cTree scratch;
    scratch.push_back(cTree::value_type(mName, *mNode));
    boost::property_tree::write_xml(stream, scratch, settings);
  }
  const kxString text = stream.str();
  const auto lineEnd = text.find('\n');
  return lineEnd == kxString::npos ? text : text.substr(lineEnd + 1);
}
