#pragma once

#include <cstddef>
#include <cstdint>

#include "kxNd2Value.h"

// Reads an ND2 metadata chunk into a tree of values. Version 3 files store
// metadata in a binary key/value encoding: each item is a type byte, a name
// length in UTF-16 units, the UTF-16LE name and a value of that type; a level
// holds its item count, its length and its items, then one 64-bit offset per
// item. Files of the first version 3 writers store the same tree as XML, one
// element per item with its runtype and value as attributes.
class kxNd2ValueParser
{
public:
  // Levels nested deeper than this are refused: real files nest about ten.
  static constexpr int kMaxDepth = 48;

  // The items of `data` as the children of the returned level, parsed as XML
  // when the data begins with '<'. Throws std::runtime_error with a one-line
  // reason when the items do not fit the bytes.
  static kxNd2Value Parse(const uint8_t* data, size_t size);
};
