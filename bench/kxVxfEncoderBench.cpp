// The writer's deflate encoders against zlib on the writer's own chunks:
// for every deflate code, plain (1..9) and shuffled (11..19), MB/s on one
// thread and compressed size over input size, zlib at the code's level
// against the chosen encoder (kxVxfChunkCodec). Each CORPUS is an
// uncompressed .vxf (written with compression 0) or a folder of them; the
// chosen encoder's output may be at most 2 % larger than zlib's on each
// corpus, for every code. Exits 1 when a code breaks that bound.
//
// usage: kxVxfEncoderBench [--every K] CORPUS...
//   --every K   takes every K-th chunk only (zlib's high levels are slow)

#include <dirent.h>
#include <zlib.h>

#include <hdf5.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kxVxfChunkCodec.h"

namespace
{
// Largest accepted ratio of the chosen encoder's total to zlib's, the limit included: against
// 100,000 bytes from zlib, 102,000 still pass.
const double kSizeBound = 1.02;

// One chunk as stored in the file, with the element size that Shuffle needs as its stride.
struct cChunk
{
  std::vector<uint8_t> mBytes;
  uint32_t mElementSize = 1;
};

struct cCorpus
{
  std::string mName;
  std::vector<cChunk> mChunks;
  // Sum of the loaded chunks' sizes: the base of both MB/s and the ratios, so main refuses a
  // corpus where it is 0.
  std::size_t mBytes = 0;
};

// Every stored chunk of every level of an uncompressed .vxf.
void LoadChunks(const std::string& path, std::size_t every, std::size_t& seen, cCorpus& corpus)
{
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (file < 0)
  {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(2);
  }
  for (int k = 0;; ++k)
  {
    const std::string name = "levels/" + std::to_string(k);
    // Levels are numbered from 0 without gaps, so the first missing name ends the loop. A negative
    // result, as for a file without the "levels" group, ends it too.
    if (H5Lexists(file, name.c_str(), H5P_DEFAULT) <= 0)
      break;
    const hid_t dataset = H5Dopen2(file, name.c_str(), H5P_DEFAULT);
    const hid_t type = H5Dget_type(dataset);
    const uint32_t elementSize = static_cast<uint32_t>(H5Tget_size(type));
    H5Tclose(type);
    const hid_t space = H5Dget_space(dataset);
    hsize_t count = 0;
    H5Dget_num_chunks(dataset, space, &count);
    for (hsize_t i = 0; i < count; ++i)
    {
      // H5Dget_chunk_info fills one entry per dimension, so this has room for datasets of up to
      // five dimensions.
      hsize_t offset[5];
      unsigned mask = 0;
      haddr_t address = 0;
      hsize_t size = 0;
      H5Dget_chunk_info(dataset, space, i, offset, &mask, &address, &size);
      // The count runs on across levels and files, so sampling covers the corpus as one sequence:
      // with --every 3, chunks 0, 3, 6 and so on are kept. Skipped chunks are not read.
      if (seen++ % every != 0)
        continue;
      cChunk chunk;
      chunk.mElementSize = elementSize;
      chunk.mBytes.resize(size);
      uint32_t filters = 0;
      // H5Dread_chunk delivers the stored bytes without running the filter pipeline, so the buffer
      // must have the stored size.
      if (mask != 0 || H5Dread_chunk(dataset, H5P_DEFAULT, offset, &filters, chunk.mBytes.data()) < 0)
      {
        std::fprintf(stderr, "%s: not an uncompressed .vxf\n", path.c_str());
        std::exit(2);
      }
      corpus.mBytes += size;
      corpus.mChunks.push_back(std::move(chunk));
    }
    H5Sclose(space);
    H5Dclose(dataset);
  }
  H5Fclose(file);
}

cCorpus LoadCorpus(const std::string& path, std::size_t every)
{
  cCorpus corpus;
  corpus.mName = path;
  std::size_t seen = 0;
  DIR* folder = opendir(path.c_str());
  // A path that does not open as a folder is taken as a single file; if it is not that either,
  // LoadChunks ends the program with status 2.
  if (folder == nullptr)
  {
    LoadChunks(path, every, seen, corpus);
    return corpus;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder))
  {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vxf") == 0)
      names.push_back(path + "/" + name);
  }
  closedir(folder);
  for (const std::string& name : names)
    LoadChunks(name, every, seen, corpus);
  return corpus;
}

// Groups the bytes by their position within the element: with 2-byte elements, a0 a1 b0 b1 becomes
// a0 b0 a1 b1.
void Shuffle(const std::vector<uint8_t>& data, uint32_t elementSize, std::vector<uint8_t>& target)
{
  // The copy sizes the target and also keeps bytes beyond the last whole element: of 7 bytes with
  // 2-byte elements, three pairs are shuffled and the seventh stays in place.
  target = data;
  const std::size_t count = data.size() / elementSize;
  for (uint32_t byte = 0; byte < elementSize; ++byte)
    for (std::size_t i = 0; i < count; ++i)
      target[byte * count + i] = data[i * elementSize + byte];
}

struct cResult
{
  double mSeconds = 0;
  std::size_t mBytes = 0;
};

// zlib as the writer used it: one stream per thread, reset per chunk.
cResult RunZlib(const cCorpus& corpus, int level, bool shuffle)
{
  cResult result;
  z_stream stream{};
  deflateInit(&stream, level);
  std::vector<uint8_t> shuffled;
  std::vector<uint8_t> encoded;
  for (const cChunk& chunk : corpus.mChunks)
  {
    // The clock starts before the shuffle, so its cost counts towards zlib's time; setting up the
    // stream does not.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<uint8_t>* input = &chunk.mBytes;
    if (shuffle && chunk.mElementSize > 1)
    {
      Shuffle(chunk.mBytes, chunk.mElementSize, shuffled);
      input = &shuffled;
    }
    deflateReset(&stream);
    // With deflateBound's room, a single Z_FINISH call can take the whole chunk, so a result other
    // than Z_STREAM_END is an error.
    encoded.resize(deflateBound(&stream, static_cast<uLong>(input->size())));
    stream.next_in = const_cast<Bytef*>(input->data());
    stream.avail_in = static_cast<uInt>(input->size());
    stream.next_out = encoded.data();
    stream.avail_out = static_cast<uInt>(encoded.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
    {
      std::fprintf(stderr, "zlib failed\n");
      std::exit(2);
    }
    result.mSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // deflateReset set total_out back to 0, so this adds the current chunk's output alone.
    result.mBytes += stream.total_out;
  }
  deflateEnd(&stream);
  return result;
}

cResult RunChosen(const cCorpus& corpus, int32_t code)
{
  cResult result;
  kxVxfChunkCodec::cWorkspace workspace;
  kxVxfEncodedBytes encoded;
  for (const cChunk& chunk : corpus.mChunks)
  {
    // Built per chunk because the element size may differ between chunks, and before the clock
    // starts. The workspace and output buffer are shared by the whole run.
    const kxVxfChunkCodec codec(code, chunk.mElementSize);
    const auto start = std::chrono::steady_clock::now();
    codec.Encode(chunk.mBytes.data(), chunk.mBytes.size(), encoded, workspace);
    result.mSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.mBytes += encoded.size();
  }
  return result;
}
} // namespace

int main(int argc, char** argv)
{
  std::size_t every = 1;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    // Zero, negative or non-numeric values become 1, which keeps the modulo in LoadChunks from
    // dividing by zero. A trailing --every without a value is taken as a path.
    if (argument == "--every" && i + 1 < argc)
      every = std::max(1, std::atoi(argv[++i]));
    else
      paths.push_back(argument);
  }
  if (paths.empty())
  {
    std::fprintf(stderr, "usage: kxVxfEncoderBench [--every K] CORPUS...\n");
    return 2;
  }
  // Stops HDF5 from printing its own error stack; failures show in the return values instead.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  bool withinBound = true;
  for (const std::string& path : paths)
  {
    const cCorpus corpus = LoadCorpus(path, every);
    if (corpus.mBytes == 0)
    {
      std::fprintf(stderr, "%s: no chunks\n", path.c_str());
      return 2;
    }
    std::printf("\n%s: %zu chunks, %.1f MB\n", path.c_str(), corpus.mChunks.size(), corpus.mBytes / 1e6);
    std::printf("%5s %11s %11s %12s %12s %12s\n", "code", "zlib MB/s", "ours MB/s", "zlib ratio",
                "ours ratio", "ours / zlib");
    for (int32_t code = 1; code <= 19; ++code)
    {
      if (code == 10)
        continue;
      // The last digit is zlib's level and codes above 10 add the shuffle: 7 is plain level 7, 17
      // is shuffled level 7. Code 10 would mean level 0, hence the skip.
      const cResult zlib = RunZlib(corpus, code % 10, code > 10);
      const cResult chosen = RunChosen(corpus, code);
      const double sizeRatio = static_cast<double>(chosen.mBytes) / static_cast<double>(zlib.mBytes);
      const bool ok = sizeRatio <= kSizeBound;
      // One code over the bound fails the run but does not stop it, so the table still covers the
      // remaining codes and corpora.
      withinBound = withinBound && ok;
      std::printf("%5d %11.1f %11.1f %12.4f %12.4f %12.4f%s\n", code, corpus.mBytes / 1e6 / zlib.mSeconds,
                  corpus.mBytes / 1e6 / chosen.mSeconds, static_cast<double>(zlib.mBytes) / corpus.mBytes,
                  static_cast<double>(chosen.mBytes) / corpus.mBytes, sizeRatio,
                  ok ? "" : "  over the 2 % bound");
      // Shows each row as soon as it is measured, even when the output goes to a pipe or file.
      std::fflush(stdout);
    }
  }
  return withinBound ? 0 : 1;
}
