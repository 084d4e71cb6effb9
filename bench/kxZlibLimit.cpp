// The machine's deflate limit for convert-bench.sh: zlib level 2 on THREADS
// threads at once over FILE in 2 MiB pieces, with the calls and piece size of
// the converter's workers. Prints the wall-clock seconds from the threads'
// start to the last one's end (the file is read into memory first).
//
// usage: kxZlibLimit FILE THREADS

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::size_t kPieceBytes = 2 << 20;
constexpr int kLevel = 2;

// Deflates every piece it takes from `next`; false if zlib fails.
bool DeflatePieces(const std::vector<uint8_t>& data, std::atomic<std::size_t>& next)
{
  z_stream stream{};
  if (deflateInit(&stream, kLevel) != Z_OK)
    return false;
  std::vector<uint8_t> encoded(deflateBound(&stream, kPieceBytes));
  bool ok = true;
  for (std::size_t offset = next.fetch_add(kPieceBytes); ok && offset < data.size();
       offset = next.fetch_add(kPieceBytes))
  {
    deflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(data.data() + offset);
    stream.avail_in = static_cast<uInt>(std::min(kPieceBytes, data.size() - offset));
    stream.next_out = encoded.data();
    stream.avail_out = static_cast<uInt>(encoded.size());
    ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  }
  deflateEnd(&stream);
  return ok;
}
} // namespace

int main(int argc, char** argv)
{
  const int threads = argc == 3 ? std::atoi(argv[2]) : 0;
  if (threads < 1)
  {
    std::fprintf(stderr, "usage: kxZlibLimit FILE THREADS\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
  std::vector<uint8_t> data(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
  file.seekg(0);
  if (data.empty() ||
      !file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
  {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int k = 0; k < threads; ++k)
    workers.emplace_back([&] {
      if (!DeflatePieces(data, next))
        ok = false;
    });
  for (std::thread& worker : workers)
    worker.join();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!ok)
  {
    std::fprintf(stderr, "deflate failed\n");
    return 1;
  }
  std::printf("%.3f\n", seconds.count());
  return 0;
}
