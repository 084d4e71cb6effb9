#pragma once

#include <string>
#include <vector>

// One item of an ND2 metadata chunk: a named number, text, byte array or a
// level of further items, whether the chunk was stored in the binary
// key/value encoding or as XML.
struct kxNd2Value
{
  enum class cKind
  {
    Number,
    Text,
    Bytes,
    Level
  };

  std::string mName;
  cKind mKind = cKind::Level;
  // Every integer and floating-point type, as double.
  double mNumber = 0;
  // UTF-8 for text, the raw bytes for a byte array.
  std::string mText;
  std::vector<kxNd2Value> mChildren;

  // The first child called `name`, null when there is none.
  const kxNd2Value* Find(const std::string& name) const;
  // The number of child `name`; `fallback` when it is missing or not a number.
  double GetNumber(const std::string& name, double fallback) const;
  // The text of child `name`; "" when it is missing or not text.
  std::string GetText(const std::string& name) const;
};
