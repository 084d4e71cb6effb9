/*
 * Moves the sections of a container to and from an XML file, and fills in a path where the stored
 * one names nothing. Writing walks the sections and gives each its own child element; reading
 * takes the root's children back to the sections of the same names, creating those that are
 * absent.
 */
#include "kxSectionContainerFiles.h"

#include <memory>

#include "kxFileTools.h"
#include "kxSectionContainer.h"
#include "kxXmlTree.h"

namespace
{
// The property tree's entry for a comment, which names no section.
const char* const kCommentEntry = "<xmlcomment>";
} // namespace

void kxSectionContainerFiles::SetPathIfNotExisting(kxSectionContainer& container, const kxString& section,
                                                   const kxString& key, const kxString& path)
{
  kxParameterSection& target = container.GetOrCreateSection(section);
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

void kxSectionContainerFiles::WriteXmlFile(const kxSectionContainer& container, const kxString& path)
{
  const std::unique_ptr<kxXmlTree> root = kxXmlTree::Create("<SectionContainer/>", false, true);
  for (auto section = container.Begin(); section != container.End(); ++section)
    section->second->WriteXml(*root->AddChild(section->first));
  kxFileTools::WriteStringIntoFile(path, root->ToXml());
}

void kxSectionContainerFiles::ReadXmlFile(kxSectionContainer& container, const kxString& path)
{
  if (!kxFileTools::Exists(path))
    return;
  kxString text;
  kxFileTools::ReadFileIntoString(path, text);
  // The text is read and parsed in full before a section is touched, so an exception from either
  // step leaves the container as it was.
  const kxXmlTree root(text, false, true);
  for (const kxXmlTree::cPointer& element : root.GetAllChildren())
    if (element->GetName() != kCommentEntry)
      container.GetOrCreateSection(element->GetName()).ReadXml(*element);
}
