#include "kxParameterSection.h"

#include <sstream>
#include <utility>

#include "kxNoSuchParameterException.h"
#include "kxXmlTree.h"

kxParameterSection::kxParameterSection(cMap parameters) : mParameters(std::move(parameters))
{
}

const kxString& kxParameterSection::GetParameter(const kxString& key) const
{
  auto found = mParameters.find(key);
  if (found == mParameters.end())
    throw kxNoSuchParameterException("kxParameterSection::GetParameter: " + key);
  return found->second;
}

const kxString& kxParameterSection::GetParameterOr(const kxString& key,
                                                   const kxString& defaultValue) const
{
  auto found = mParameters.find(key);
  return found == mParameters.end() ? defaultValue : found->second;
}

bool kxParameterSection::HasParameter(const kxString& key) const
{
  return mParameters.count(key) != 0;
}

void kxParameterSection::SetParameter(const kxString& key, const kxString& value)
{
  mParameters[key] = value;
}

void kxParameterSection::SetParameter(const kxString& key, float value)
{
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  mParameters[key] = stream.str();
}

void kxParameterSection::RemoveParameter(const kxString& key)
{
  mParameters.erase(key);
}

void kxParameterSection::Merge(const kxParameterSection& other)
{
  if (&other == this)
    return;
  for (const auto& [key, value] : other.mParameters)
    mParameters[key] = value;
}

kxString kxParameterSection::ToString() const
{
  kxString text;
  for (const auto& [key, value] : mParameters)
    text += key + " = " + EscapeValue(value) + "\n";
  return text;
}

kxString kxParameterSection::ToStringCut(size_t limit) const
{
  kxString text;
  for (const auto& [key, value] : mParameters)
  {
    kxString line = key + " = " + EscapeValue(value);
    if (line.size() > limit)
      line = line.substr(0, limit >= 3 ? limit - 3 : 0) + "...";
    text += line + "\n";
  }
  return text;
}

std::ostream& kxParameterSection::Print(std::ostream& stream) const
{
  for (const auto& [key, value] : mParameters)
    stream << key << " = " << value << std::endl;
  return stream;
}

kxString kxParameterSection::EscapeValue(const kxString& text)
{
  kxString escaped;
  escaped.reserve(text.size());
  for (char c : text)
  {
    switch (c)
    {
    case '\t':
      escaped += "\\t";
      break;
    case '\n':
      escaped += "\\n";
      break;
    case '\r':
      escaped += "\\r";
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

void kxParameterSection::WriteXml(kxXmlTree& node) const
{
  for (const auto& [key, value] : mParameters)
    node.SetAttribute(key, value);
}

void kxParameterSection::ReadXml(const kxXmlTree& node)
{
  for (const kxString& name : node.GetAttributeNames())
    SetParameter(name, node.GetAttribute(name));
}
