#include "kxXmlTools.h"

#include <algorithm>

#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
// Position of the value of the first attribute called `name`, or 0 when there
// is none (a value never stands at position 0).
size_t FindValuePosition(const kxXmlAttributeList& attributes, const kxString& name)
{
  for (size_t k = 0; k + 1 < attributes.size(); k += 2)
    if (attributes[k] == name)
      return k + 1;
  return 0;
}

template <class T>
bool GetConverted(const kxXmlAttributeList& attributes, const kxString& name, T& value)
{
  size_t position = FindValuePosition(attributes, name);
  if (position == 0)
    return false;
  kxFromString(attributes[position], value);
  return true;
}

// One pass, so "&" of an entity written here is never escaped again.
kxString Escape(const kxString& text, bool attribute)
{
  kxString escaped;
  escaped.reserve(text.size());
  for (char character : text)
  {
    switch (character)
    {
    case '&':
      escaped += "&amp;";
      break;
    case '<':
      escaped += "&lt;";
      break;
    case '>':
      escaped += "&gt;";
      break;
    case '"':
      escaped += "&quot;";
      break;
    case '\'':
      escaped += attribute ? "'" : "&apos;";
      break;
    case '\t':
      escaped += attribute ? "&#9;" : "\t";
      break;
    case '\n':
      escaped += attribute ? "&#10;" : "\n";
      break;
    case '\r':
      escaped += attribute ? "&#13;" : "\r";
      break;
    default:
      escaped += character;
      break;
    }
  }
  return escaped;
}

void AppendAttributes(kxString& result, const kxXmlAttributeList& attributes)
{
  for (size_t k = 0; k + 1 < attributes.size(); k += 2)
    result += " " + attributes[k] + "=\"" + kxXmlEscape(attributes[k + 1]) + "\"";
}
} // namespace

kxString kxXmlEscape(const kxString& text)
{
  return Escape(text, false);
}

kxString kxXmlEscapeAttribute(const kxString& text)
{
  return Escape(text, true);
}

kxString kxXmlUnescape(const kxString& text)
{
  kxString result = kxReplaceAll(text, "&lt;", "<");
  result = kxReplaceAll(result, "&gt;", ">");
  result = kxReplaceAll(result, "&quot;", "\"");
  result = kxReplaceAll(result, "&apos;", "'");
  return kxReplaceAll(result, "&amp;", "&");
}

kxString kxXmlCData(const kxString& text)
{
  return "<![CDATA[" + text + "]]>\n";
}

kxString kxXmlEncodeText(const kxString& text, bool asCData)
{
  return asCData ? kxXmlCData(text) : kxXmlEscape(text);
}

kxString kxXmlStartTag(const kxString& name, const kxXmlAttributeList& attributes)
{
  kxString result = "<" + name;
  AppendAttributes(result, attributes);
  return result + ">";
}

kxString kxXmlEndTag(const kxString& name)
{
  return "</" + name + ">";
}

kxString kxXmlElement(const kxString& indent, const kxString& name, const kxXmlAttributeList& attributes,
                      const kxString& text, bool asCData)
{
  kxString result = indent + "<" + name;
  AppendAttributes(result, attributes);
  if (text.empty())
    return result + "/>";
  return result + ">" + kxXmlEncodeText(text, asCData) + kxXmlEndTag(name);
}

kxString kxXmlElement(const kxString& indent, const kxString& name, const kxString& text, bool asCData)
{
  return kxXmlElement(indent, name, kxXmlAttributeList(), text, asCData);
}

kxString kxXmlElement(const kxString& name, const kxXmlAttributeList& attributes, const kxString& text,
                      bool asCData)
{
  return kxXmlElement(kxString(), name, attributes, text, asCData);
}

kxString kxXmlElement(const kxString& name, const kxString& text, bool asCData)
{
  return kxXmlElement(kxString(), name, kxXmlAttributeList(), text, asCData);
}

void kxXmlAddAttribute(const kxString& name, const kxString& value, kxXmlAttributeList& attributes)
{
  attributes.push_back(name);
  attributes.push_back(value);
}

kxString kxXmlFindAttribute(const kxXmlAttributeList& attributes, const kxString& name)
{
  size_t position = FindValuePosition(attributes, name);
  return position == 0 ? kxString() : attributes[position];
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int8_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint8_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int16_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint16_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int32_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint32_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int64_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint64_t& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, float& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, double& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, bool& value)
{
  return GetConverted(attributes, name, value);
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, kxString& value)
{
  size_t position = FindValuePosition(attributes, name);
  if (position == 0)
    return false;
  value = attributes[position];
  return true;
}

bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, kxVector3& value)
{
  return GetConverted(attributes, name, value);
}

kxXmlAttributeList kxXmlParseAttributes(const kxString& text)
{
  kxXmlAttributeList attributes;
  size_t open = text.find('<');
  if (open == kxString::npos)
    return attributes;
  size_t blank = text.find(' ', open);
  if (blank == kxString::npos)
    return attributes;
  size_t start = text.find_first_not_of(' ', blank);
  // Every round moves `start` past the "=" it used, so the loop ends.
  while (start < text.size())
  {
    size_t equals = text.find('=', start);
    if (equals == kxString::npos)
      break;
    size_t nameEnd = std::min(equals, text.find(' ', start));
    attributes.push_back(text.substr(start, nameEnd - start));
    size_t valueStart = text.find_first_not_of(' ', equals + 1);
    if (valueStart == kxString::npos)
    {
      attributes.push_back(kxString());
      break;
    }
    size_t valueEnd = text.find_first_of(" />", valueStart);
    attributes.push_back(kxTrim(text.substr(valueStart, valueEnd - valueStart), "\""));
    if (valueEnd == kxString::npos)
      break;
    start = text.find_first_not_of(' ', valueEnd);
  }
  return attributes;
}

kxString kxXmlGetTagName(const kxString& text)
{
  size_t open = text.find('<');
  if (open == kxString::npos)
    return kxString();
  size_t close = text.find('>', open);
  size_t blank = text.find(' ', open);
  size_t end = blank < close ? blank : close;
  return text.substr(open + 1, end == kxString::npos ? kxString::npos : end - open - 1);
}

kxString kxXmlGetText(const kxString& text)
{
  size_t close = text.find('>');
  if (close == kxString::npos)
    return kxString();
  size_t next = text.find('<', close + 1);
  return text.substr(close + 1, next == kxString::npos ? kxString::npos : next - close - 1);
}

kxString kxXmlBreakLines(const kxString& text, size_t length)
{
  if (text.size() < length || text.size() < 2)
    return text;
  std::vector<kxString> pieces = kxSplit(text.substr(1, text.size() - 2), "><");
  kxString result;
  size_t count = 0;
  for (size_t i = 0; i < pieces.size(); ++i)
  {
    kxString piece = kxXmlBreakAttributes("<" + pieces[i] + ">", length);
    result += piece;
    count += piece.size();
    if (count >= length && i + 1 < pieces.size())
    {
      result += "\n";
      count = 0;
    }
  }
  return result;
}

kxString kxXmlBreakAttributes(const kxString& text, size_t length)
{
  if (text.size() < length)
    return text;
  kxString result;
  size_t count = 0;
  bool inValue = false;
  for (char c : text)
  {
    result += c;
    ++count;
    if (c != '"')
      continue;
    inValue = !inValue;
    if (!inValue && count >= length)
    {
      result += "\n";
      count = 0;
    }
  }
  return result;
}

kxString kxXmlFormatFloatList(const float* values, uint32_t count)
{
  kxString result = "(";
  for (uint32_t i = 0; i < count; ++i)
  {
    if (i > 0)
      result += ", ";
    result += kxToString(values[i], 3);
  }
  return result + ")";
}

bool kxXmlParseFloatList(const kxString& text, float* values, uint32_t count)
{
  size_t open = text.find('(');
  if (open == kxString::npos)
    return false;
  // The writer puts a blank after every comma: skip it.
  size_t start = open + 1;
  for (uint32_t i = 0; i < count; ++i)
  {
    size_t separator = text.find(i + 1 < count ? ',' : ')', start);
    if (separator == kxString::npos)
      return false;
    kxFromString(text.substr(start, separator - start), values[i]);
    start = separator + 2;
  }
  return true;
}

kxString kxReadLine(FILE* file)
{
  kxString line;
  int c = std::fgetc(file);
  while (c != EOF && c != '\n' && c != '\r')
  {
    line += static_cast<char>(c);
    c = std::fgetc(file);
  }
  return line;
}
