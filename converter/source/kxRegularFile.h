#pragma once

#include <cstdint>
#include <string>

// The files the readers open besides a TIFF's pages: companion metadata,
// layout and input-list files. Each is opened without blocking and checked
// on the open file, so that a FIFO or device put in its place since a
// check never stalls the converter.
class kxRegularFile
{
public:
  kxRegularFile() = delete;

  // `path` opened read-only (links followed) and without blocking; -1
  // unless it is a regular file, with errno telling why (EINVAL for
  // anything else). `size`, when given, receives the file's size.
  static int Open(const std::string& path, uint64_t* size = nullptr);
  // The whole of the regular file, or false when it is none, cannot be
  // read, or holds more than `maxBytes`.
  static bool ReadAll(const std::string& path, uint64_t maxBytes, std::string& text);
  // ReadAll of the file open as `descriptor`, which it closes.
  static bool ReadAll(int descriptor, uint64_t maxBytes, std::string& text);
};
