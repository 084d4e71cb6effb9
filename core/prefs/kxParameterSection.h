#pragma once

#include <map>
#include <ostream>

#include "kxString.h"

class kxXmlTree;

// One section of a section container: key to text value, in byte order.
class kxParameterSection
{
public:
  using cMap = std::map<kxString, kxString>;
  using cIterator = cMap::iterator;
  using cConstIterator = cMap::const_iterator;

  kxParameterSection() = default;
  explicit kxParameterSection(cMap parameters);

  // Throws kxNoSuchParameterException when the key is absent.
  const kxString& GetParameter(const kxString& key) const;
  const kxString& GetParameterOr(const kxString& key, const kxString& defaultValue) const;
  bool HasParameter(const kxString& key) const;
  void SetParameter(const kxString& key, const kxString& value);
  // General notation with 6 significant digits.
  void SetParameter(const kxString& key, float value);
  void RemoveParameter(const kxString& key);
  // Sets every key of `other` here; keys only present here stay.
  void Merge(const kxParameterSection& other);

  // "key = value\n" per key, the value escaped.
  kxString ToString() const;
  // As ToString, with lines longer than `limit` cut to limit - 3 characters and "...".
  kxString ToStringCut(size_t limit) const;
  std::ostream& Print(std::ostream& stream) const;
  // Tab, line feed and carriage return become "\t", "\n" and "\r".
  static kxString EscapeValue(const kxString& text);

  // Every key becomes an attribute of `node`; keys are attribute paths, so
  // they must be valid attribute names.
  void WriteXml(kxXmlTree& node) const;
  // Every attribute of `node` is set here; other keys stay.
  void ReadXml(const kxXmlTree& node);

  cIterator Begin() { return mParameters.begin(); }
  cIterator End() { return mParameters.end(); }
  cConstIterator Begin() const { return mParameters.begin(); }
  cConstIterator End() const { return mParameters.end(); }

private:
  cMap mParameters;
};
