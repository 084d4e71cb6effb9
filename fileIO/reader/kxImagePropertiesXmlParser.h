#pragma once

#include <map>
#include <vector>

#include "kxSectionContainer.h"
#include "kxString.h"

class kxXmlTree;

// Reads the converter's image-properties document into ready-made property
// sections ("ConfigurationsInfo" for the program, "Info" for people, the
// image's own parameter sections, "ObjectsInfo"), and its format list into
// id-to-description and id-to-extensions maps.
class kxImagePropertiesXmlParser
{
public:
  kxImagePropertiesXmlParser();
  virtual ~kxImagePropertiesXmlParser();

  // An image-properties document; false after a logged error, keeping what
  // was filled before it.
  bool ParseXml(const kxString& text);
  // A "FileFormats" document; false after a logged error, leaving the maps
  // untouched. Any other root gives empty maps and true.
  bool ParseXml(const kxString& text, std::map<kxString, kxString>& descriptions,
                std::map<kxString, std::vector<kxString>>& extensions);
  kxSectionContainer GetParameters() const;

  // "[kxImage]" names the section "Image", "mUnit = nm" sets its key "Unit".
  // Key lines before the first section line are dropped.
  void ParseParameterText(const kxString& text);
  // Trimmed; a leading "[" and trailing "]" removed, then a leading "kx",
  // or when there is none a leading "m".
  static kxString CleanParameterName(const kxString& name);
  // At the first "=": the trimmed key and value, none for an empty key; the
  // whole line as one piece without "=".
  static std::vector<kxString> SplitKeyValue(const kxString& line);

private:
  void ParseImage(const kxXmlTree& image);
  void ParseScene(const kxXmlTree& scene);
  void ParseObjects(const kxXmlTree& objects);

  kxSectionContainer mParameters;
};
