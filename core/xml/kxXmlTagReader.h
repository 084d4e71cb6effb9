#pragma once

#include <vector>

#include "kxSAXExpat.h"

class kxXmlTag;

// Parser that routes its events into a typed tag tree (kxXmlTag::FromXml).
class kxXmlTagReader : public kxSAXExpat
{
public:
  // Without a target the events go nowhere.
  kxXmlTagReader();
  // The tag is not owned and must outlive the reader.
  explicit kxXmlTagReader(kxXmlTag* tag);
  ~kxXmlTagReader() override;

protected:
  bool OnStartElement(const kxString& name, const std::vector<kxString>& attributes) override;
  bool OnEndElement(const kxString& name, const kxString& text) override;

private:
  kxXmlTag* mTag = nullptr;
};
