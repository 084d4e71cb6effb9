#include "kxXmlTagReader.h"

#include "kxXmlTag.h"

kxXmlTagReader::kxXmlTagReader() = default;

kxXmlTagReader::kxXmlTagReader(kxXmlTag* tag) : mTag(tag)
{
}

kxXmlTagReader::~kxXmlTagReader() = default;

bool kxXmlTagReader::OnStartElement(const kxString& name, const std::vector<kxString>& attributes)
{
  return mTag != nullptr && mTag->OnStartElement(name, attributes);
}

bool kxXmlTagReader::OnEndElement(const kxString& name, const kxString& text)
{
  return mTag != nullptr && mTag->OnEndElement(name, text);
}
