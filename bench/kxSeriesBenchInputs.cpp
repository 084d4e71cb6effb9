// Inputs of series-bench.sh: COUNT 16-bit planes of SIDE x SIDE, one strip
// per plane, written once as a numbered series (one file per plane, with
// its layout file) and once as one multi-page stack of the same planes, so
// that the two conversions read the same pixels. Planes look like
// fluorescence: a smooth background with blobs that drift from plane to
// plane, and noise, so deflate compresses them about as much as real data.
//
// usage: kxSeriesBenchInputs FOLDER SIDE COUNT deflate|none [series|stack|both]
// Writes FOLDER/m00000.tif ..., FOLDER/layout.xml and FOLDER/stack.tif;
// files already there are kept.

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct cInputs
{
  std::string mFolder;
  uint32_t mSide = 0;
  uint32_t mCount = 0;
  bool mDeflate = true;
  // A smooth pattern twice the plane's size, cut at an offset per plane.
  std::vector<uint16_t> mPattern;
};

std::vector<uint16_t> MakePattern(uint32_t side)
{
  const uint32_t size = 2 * side;
  std::vector<float> pattern(static_cast<size_t>(size) * size, 100.0f);
  uint64_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int blob = 0; blob < 240; ++blob)
  {
    const double cx = next() * size;
    const double cy = next() * size;
    const double radius = 5 + 25 * next();
    const double height = 200 + 2800 * next();
    const auto reach = static_cast<int64_t>(3 * radius);
    for (int64_t y = std::max<int64_t>(0, static_cast<int64_t>(cy) - reach);
         y < std::min<int64_t>(size, static_cast<int64_t>(cy) + reach); ++y)
      for (int64_t x = std::max<int64_t>(0, static_cast<int64_t>(cx) - reach);
           x < std::min<int64_t>(size, static_cast<int64_t>(cx) + reach); ++x)
      {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        pattern[static_cast<size_t>(y) * size + static_cast<size_t>(x)] +=
          static_cast<float>(height * std::exp(-d2 / (2 * radius * radius)));
      }
  }
  std::vector<uint16_t> result(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i)
    result[i] = static_cast<uint16_t>(std::min(pattern[i], 60000.0f));
  return result;
}

// Plane `plane`: the pattern seen from a drifting offset, with noise.
void MakePlane(const cInputs& inputs, uint32_t plane, std::vector<uint16_t>& pixels)
{
  const uint32_t side = inputs.mSide;
  const uint32_t dx = (plane * 7) % side;
  const uint32_t dy = (plane * 3) % side;
  uint32_t noise = 2463534242u + plane * 2654435761u;
  pixels.resize(static_cast<size_t>(side) * side);
  for (uint32_t y = 0; y < side; ++y)
  {
    const uint16_t* source = inputs.mPattern.data() + static_cast<size_t>(y + dy) * 2 * side + dx;
    uint16_t* target = pixels.data() + static_cast<size_t>(y) * side;
    for (uint32_t x = 0; x < side; ++x)
    {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      target[x] = static_cast<uint16_t>(source[x] + (noise & 31));
    }
  }
}

bool WritePage(TIFF* tiff, const cInputs& inputs, const std::vector<uint16_t>& pixels)
{
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, inputs.mSide);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, inputs.mSide);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, inputs.mSide);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, inputs.mDeflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
  // Fast deflate: the inputs of the large series take long enough to write.
  if (inputs.mDeflate)
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
  const auto bytes = static_cast<tmsize_t>(pixels.size() * 2);
  return TIFFWriteEncodedStrip(tiff, 0, const_cast<uint16_t*>(pixels.data()), bytes) == bytes &&
         TIFFWriteDirectory(tiff) == 1;
}

std::string MemberName(uint32_t plane)
{
  char name[32];
  std::snprintf(name, sizeof name, "m%05u.tif", plane);
  return name;
}

bool WriteSeries(const cInputs& inputs)
{
  std::atomic<uint32_t> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> writers;
  const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned k = 0; k < threads; ++k)
    writers.emplace_back([&] {
      std::vector<uint16_t> pixels;
      for (uint32_t plane = next++; ok && plane < inputs.mCount; plane = next++)
      {
        const std::string path = inputs.mFolder + MemberName(plane);
        if (access(path.c_str(), F_OK) == 0)
          continue;
        const std::string partial = path + ".part";
        TIFF* tiff = TIFFOpen(partial.c_str(), "w");
        MakePlane(inputs, plane, pixels);
        if (!tiff || !WritePage(tiff, inputs, pixels))
          ok = false;
        if (tiff)
          TIFFClose(tiff);
        if (ok && std::rename(partial.c_str(), path.c_str()) != 0)
          ok = false;
      }
    });
  for (std::thread& writer : writers)
    writer.join();
  std::ofstream layout(inputs.mFolder + "layout.xml");
  layout << "<FileSeriesLayout>\n";
  for (uint32_t plane = 0; plane < inputs.mCount; ++plane)
    layout << "<ImageIndex name=\"" << inputs.mFolder << MemberName(plane) << "\" x=\"0\" y=\"0\" z=\""
           << plane << "\" c=\"0\" t=\"0\"/>\n";
  layout << "</FileSeriesLayout>\n";
  return ok && static_cast<bool>(layout.flush());
}

bool WriteStack(const cInputs& inputs)
{
  const std::string path = inputs.mFolder + "stack.tif";
  if (access(path.c_str(), F_OK) == 0)
    return true;
  const std::string partial = path + ".part";
  // BigTIFF once the planes come near the classic format's 4 GiB.
  const bool big = static_cast<uint64_t>(inputs.mSide) * inputs.mSide * 2 * inputs.mCount > (3ull << 30);
  TIFF* tiff = TIFFOpen(partial.c_str(), big ? "w8" : "w");
  if (!tiff)
    return false;
  std::vector<uint16_t> pixels;
  bool ok = true;
  for (uint32_t plane = 0; ok && plane < inputs.mCount; ++plane)
  {
    MakePlane(inputs, plane, pixels);
    ok = WritePage(tiff, inputs, pixels);
  }
  TIFFClose(tiff);
  return ok && std::rename(partial.c_str(), path.c_str()) == 0;
}
} // namespace

int main(int argc, char** argv)
{
  const std::string which = argc == 6 ? argv[5] : "both";
  if (argc < 5 || argc > 6 || (std::string(argv[4]) != "deflate" && std::string(argv[4]) != "none") ||
      (which != "series" && which != "stack" && which != "both"))
  {
    std::fprintf(stderr,
                 "usage: kxSeriesBenchInputs FOLDER SIDE COUNT deflate|none [series|stack|both]\n");
    return 2;
  }
  cInputs inputs;
  inputs.mFolder = std::string(argv[1]) + "/";
  inputs.mSide = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  inputs.mCount = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  inputs.mDeflate = std::string(argv[4]) == "deflate";
  if (inputs.mSide == 0 || inputs.mCount == 0)
  {
    std::fprintf(stderr, "SIDE and COUNT must be positive\n");
    return 2;
  }
  TIFFSetWarningHandler(nullptr);
  inputs.mPattern = MakePattern(inputs.mSide);
  if ((which != "stack" && !WriteSeries(inputs)) || (which != "series" && !WriteStack(inputs)))
  {
    std::fprintf(stderr, "cannot write the inputs in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
