#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes small ND2 files of version 3 for the reader's tests: chunks with
// their map, metadata in the binary key/value encoding, frames raw or zlib.
class kxTestNd2Writer
{
public:
  // Items of the key/value encoding.
  static std::string UInt32(const std::string& name, uint32_t value);
  static std::string Double(const std::string& name, double value);
  static std::string Text(const std::string& name, const std::string& ascii);
  static std::string Bytes(const std::string& name, const std::string& bytes);
  static std::string Level(const std::string& name, const std::vector<std::string>& items);

  struct cLoop
  {
    cLoop(int type, uint32_t count, double step = 0, std::string valid = "")
      : mType(type), mCount(count), mStep(step), mValid(std::move(valid))
    {
    }

    // 1 time, 2 XY positions, 4 Z, ...
    int mType = 1;
    uint32_t mCount = 1;
    // dPeriod (ms) of a time loop, dZStep (µm) of a Z loop.
    double mStep = 0;
    // pItemValid, one byte per item; empty for none.
    std::string mValid;
  };

  struct cImage
  {
    uint32_t mWidth = 5;
    uint32_t mHeight = 3;
    uint32_t mComponents = 2;
    uint32_t mBits = 16;
    uint32_t mRowPadding = 0;
    bool mCompressed = false;
    // Outermost first.
    std::vector<cLoop> mLoops;
    // Frames written; 0 for every frame the loops count.
    uint64_t mFrames = 0;
    double mCalibration = 0.25;
    std::vector<std::string> mPositionNames;
    std::vector<std::string> mChannelNames;
    // Milliseconds between frames in the acquisition times, 0 for none.
    double mFrameTimeMs = 0;
  };

  // The value of component `component` at (x, y) of frame `frame`.
  static uint32_t GetPixel(uint64_t frame, uint64_t x, uint64_t y, uint32_t component, uint32_t bits);
  static std::string Build(const cImage& image);
  // A file of the chunks given, with its map.
  static std::string BuildChunks(const std::vector<std::pair<std::string, std::string>>& chunks);
  static void Write(const std::string& path, const std::string& bytes);
};
