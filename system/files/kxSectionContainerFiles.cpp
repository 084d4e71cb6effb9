// The members of kxSectionContainer that reach the file system. They live in
// the system library beside the file tools, which the core library cannot use.
#include "kxSectionContainer.h"

#include <memory>

#include "kxFileTools.h"
#include "kxXmlTree.h"

namespace
{
// The property tree's entry for a comment, which names no section.
const char* const kCommentEntry = "<xmlcomment>";
} // namespace

void kxSectionContainer::SetPathIfNotExisting(const kxString& section, const kxString& key,
                                              const kxString& path)
{
  kxParameterSection& target = GetOrCreateSection(section);
  if (target.HasParameter(key))
  {
    try
    {
      if (kxFileTools::Exists(target.GetParameter(key)))
        return;
    }
    catch (...)
    {
      // A stored path that cannot be tested counts as naming nothing.
    }
  }
  target.SetParameter(key, path);
}

void kxSectionContainer::WriteXmlFile(const kxString& path) const
{
  const std::unique_ptr<kxXmlTree> root = kxXmlTree::Create("<SectionContainer/>", false, true);
  for (const auto& [name, section] : mSections)
    section->WriteXml(*root->AddChild(name));
  kxFileTools::WriteStringIntoFile(path, root->ToXml());
}

void kxSectionContainer::ReadXmlFile(const kxString& path)
{
  if (!kxFileTools::Exists(path))
    return;
  kxString text;
  kxFileTools::ReadFileIntoString(path, text);
  const kxXmlTree root(text, false, true);
  for (const kxXmlTree::cPointer& element : root.GetAllChildren())
  {
    if (element->GetName() != kCommentEntry)
      GetOrCreateSection(element->GetName()).ReadXml(*element);
  }
}
