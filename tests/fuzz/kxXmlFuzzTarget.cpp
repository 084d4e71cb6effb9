// Arbitrary bytes for the event parser, the typed tag model and the XML text
// functions. Beyond memory safety (the target is built with the address and
// undefined-behaviour sanitizers) it checks what must hold for any input:
// elements nest, a document cut anywhere gives the same events as one piece,
// escaping round-trips, whatever a tag tree read it prints as XML that reads
// again, and the tree can be torn down in any order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kxException.h"
#include "kxFont.h"
#include "kxSAXExpat.h"
#include "kxXmlAttrT.h"
#include "kxXmlTagT.h"
#include "kxXmlTools.h"

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}

class cRecorder : public kxSAXExpat
{
public:
  using kxSAXExpat::kxSAXExpat;

  std::vector<std::string> mEvents;
  std::vector<std::string> mOpen;

protected:
  bool OnStartElement(const kxString& name, const std::vector<kxString>& attributes) override
  {
    Check(attributes.size() % 2 == 0);
    Check(GetTagStack().size() == mOpen.size() + 1 && GetTagStack().back().GetName() == name);
    mOpen.push_back(name);
    std::string event = "<" + name;
    for (const kxString& entry : attributes)
      event += "\x01" + entry;
    mEvents.push_back(event);
    return true;
  }

  bool OnEndElement(const kxString& name, const kxString& text) override
  {
    Check(!mOpen.empty() && mOpen.back() == name);
    mOpen.pop_back();
    mEvents.push_back(">" + name + "\x01" + text);
    return true;
  }
};

using cTextTag = kxXmlTagT<kxString>;

// Root "t" with three typed attributes; children "u" (which holds another "u"
// and a "v") and a font.
struct cTree
{
  cTree()
  {
    root->AddAttr(&a);
    root->AddAttr(&n);
    root->AddAttr(&f);
    root->AddTag(child.get());
    root->AddTag(font.get());
    child->AddTag(sameName.get());
    child->AddTag(grandchild.get());
  }

  std::unique_ptr<cTextTag> root = std::make_unique<cTextTag>("t");
  kxXmlAttrT<kxString> a{"a"};
  kxXmlAttrT<uint32_t> n{"n"};
  kxXmlAttrT<bool> f{"f"};
  std::unique_ptr<cTextTag> child = std::make_unique<cTextTag>("u");
  std::unique_ptr<cTextTag> sameName = std::make_unique<cTextTag>("u");
  std::unique_ptr<cTextTag> grandchild = std::make_unique<cTextTag>("v");
  std::unique_ptr<kxFont> font = std::make_unique<kxFont>();
};

bool ReadInto(kxXmlTag& tag, const std::string& xml)
{
  try
  {
    tag.FromXml(xml);
    return true;
  }
  catch (const kxException&)
  {
    return false;
  }
}

void FuzzEvents(const std::string& input, size_t cut)
{
  // Only a complete document has an outcome that does not depend on how it
  // was cut: expat finds some errors of unfinished input sooner or later.
  cRecorder whole;
  whole.ParseDocument(input.data(), input.size());
  Check(whole.GetErrorState() != 0 || whole.mOpen.empty());
  cRecorder split;
  split.Parse(input.data(), cut);
  split.ParseDocument(input.data() + cut, input.size() - cut);
  Check(whole.GetErrorState() == split.GetErrorState());
  Check(whole.mEvents == split.mEvents);

  cRecorder latin1(kxSAXExpat::cEncoding::IsoLatin1);
  latin1 << input;
  latin1.Reset();
  latin1.ParseDocument(input.data(), input.size());
}

void FuzzTags(const std::string& input, uint8_t order)
{
  auto tree = std::make_unique<cTree>();
  ReadInto(*tree->root, input);
  const kxString printed = tree->root->ToXml();
  cTree reread;
  Check(ReadInto(*reread.root, printed));
  Check(ReadInto(*tree->font, tree->font->ToXml()));

  // Tear down parents before children, or the other way round.
  if (order & 1)
    tree->root.reset();
  if (order & 2)
    tree->child.reset();
  tree.reset();
}

void FuzzTexts(const std::string& input, size_t cut)
{
  Check(kxXmlUnescape(kxXmlEscape(input)) == input);
  kxXmlParseAttributes(input);
  kxXmlGetTagName(input);
  kxXmlGetText(input);
  kxXmlBreakLines(input, cut);
  float values[4];
  kxXmlParseFloatList(input, values, 4);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = size == 0 ? 0 : (static_cast<size_t>(data[size - 1]) * 7919u) % (size + 1);
  FuzzEvents(input, cut);
  FuzzTags(input, size == 0 ? 0 : data[0]);
  FuzzTexts(input, cut);
  return 0;
}
