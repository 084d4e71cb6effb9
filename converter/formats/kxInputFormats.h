#pragma once

#include <string>
#include <vector>

#include "kxInputFormat.h"

// The table of every format the converter reads: the format lists, the
// describe road and the conversion road ask it, and nothing else knows
// which formats exist.
class kxInputFormats
{
public:
  // In the order of registration, which is the order of recognition:
  // grouped by kxInputFormat::cRecognition, strongest first.
  static const std::vector<kxInputFormat>& GetAll();
  // In id byte order, the order of the format lists.
  static const std::vector<kxInputFormat>& GetInDisplayOrder();

  // The format of the file at `path`: by content first (the first sniff in
  // registration order that knows it), by extension when no format knows
  // the content; null when neither tells. `formatId`, when not empty, names
  // the format instead (null when no format has that id).
  static const kxInputFormat* Find(const std::string& path, const std::string& formatId = "");

  static const kxInputFormat* FindById(const std::string& id);
};
