#pragma once

#include "kxString.h"

class kxSectionContainer;

// The file forms of kxSectionContainer. They reach the file tools, so they
// live in the system library; the core library stays free of the file system.
class kxSectionContainerFiles
{
public:
  // Creates the section when absent. Keeps a stored value that names an
  // existing file or folder; otherwise (also when the test fails) stores `path`.
  static void SetPathIfNotExisting(kxSectionContainer& container, const kxString& section,
                                   const kxString& key, const kxString& path);
  // The file becomes <SectionContainer> with one element per section, the
  // keys as its attributes. Names must be valid XML names; a "." nests.
  static void WriteXmlFile(const kxSectionContainer& container, const kxString& path);
  // Sets every attribute of every element under the root; other values
  // stay. A missing file changes nothing; unreadable or invalid files throw.
  static void ReadXmlFile(kxSectionContainer& container, const kxString& path);
};
