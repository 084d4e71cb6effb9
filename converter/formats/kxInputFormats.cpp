#include "kxInputFormats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "kxCziFormat.h"
#include "kxDvFormat.h"
#include "kxIcsFormat.h"
#include "kxLifFormat.h"
#include "kxLsmFormat.h"
#include "kxMrcFormat.h"
#include "kxNd2Format.h"
#include "kxOibFormat.h"
#include "kxOifFormat.h"
#include "kxTiffFormat.h"
#include "kxRegularFile.h"

namespace
{
std::vector<kxInputFormat> MakeTable()
{
  using R = kxInputFormat::cRecognition;
  const std::vector<std::string> tiffExtensions = {"tif", "tiff", "tf2", "tf8", "btf"};
  // Registration order is recognition order: a sniff is asked only when no
  // row above it knew the file, so each sniff knows its own format alone.
  return {
    // Strong magic first: a fixed mark at a fixed place that no other
    // format's file has, so their order among themselves does not matter.
    {"ZeissCzi",
     "Zeiss CZI",
     false,
     {"czi"},
     R::Magic,
     kxCziFormat::Sniff,
     kxCziFormat::Describe,
     kxCziFormat::Open},
    {"LeicaLif",
     "Leica LIF",
     false,
     {"lif"},
     R::Magic,
     kxLifFormat::Sniff,
     kxLifFormat::Describe,
     kxLifFormat::Open},
    {"NikonNd2",
     "Nikon ND2",
     false,
     {"nd2"},
     R::Magic,
     kxNd2Format::Sniff,
     kxNd2Format::Describe,
     kxNd2Format::Open},
    {"OlympusOib",
     "Olympus OIB",
     false,
     {"oib"},
     R::Magic,
     kxOibFormat::Sniff,
     kxOibFormat::Describe,
     kxOibFormat::Open},
    {"OlympusOif",
     "Olympus OIF",
     false,
     {"oif"},
     R::Magic,
     kxOifFormat::Sniff,
     kxOifFormat::Describe,
     kxOifFormat::Open},
    {"Ics",
     "ICS",
     false,
     {"ics", "ids"},
     R::Magic,
     kxIcsFormat::Sniff,
     kxIcsFormat::Describe,
     kxIcsFormat::Open},
    // TIFFs inside containers before the TIFF family, which takes every TIFF.
    {"ZeissLsm",
     "Zeiss LSM",
     false,
     {"lsm"},
     R::TiffInside,
     kxLsmFormat::Sniff,
     kxLsmFormat::Describe,
     kxLsmFormat::Open},
    // The TIFF family is recognised as one, by its first row's sniff: its
    // reader tells the members apart by the description of the first page.
    {"Tiff", "TIFF", true, tiffExtensions, R::TiffFamily, kxTiffFormat::Sniff, nullptr,
     kxTiffFormat::Open},
    {"ImageJTiff",
     "ImageJ TIFF",
     true,
     {"tif", "tiff"},
     R::TiffFamily,
     nullptr,
     nullptr,
     kxTiffFormat::Open},
    {"OmeTiff", "OME-TIFF", false, kxTiffFormat::GetOmeExtensions(), R::TiffFamily, nullptr, nullptr,
     kxTiffFormat::Open},
    // Weak sniffs last: plausible header words, which a TIFF's or another
    // format's first bytes may spell too. DV before MRC: a DV header is an
    // MRC header with the DV id.
    {"DeltaVision",
     "DeltaVision",
     false,
     {"dv", "r3d"},
     R::PlausibleHeader,
     kxDvFormat::Sniff,
     kxDvFormat::Describe,
     kxDvFormat::Open},
    {"Mrc",
     "MRC",
     false,
     {"mrc", "map", "st", "rec"},
     R::PlausibleHeader,
     kxMrcFormat::Sniff,
     kxMrcFormat::Describe,
     kxMrcFormat::Open},
  };
}

std::string ReadHead(const std::string& path)
{
  int descriptor = kxRegularFile::Open(path);
  if (descriptor < 0)
    return "";
  std::string head(kxInputFormat::kHeadBytes, '\0');
  ssize_t length = pread(descriptor, head.data(), head.size(), 0);
  close(descriptor);
  head.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return head;
}

std::string ToLower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0 &&
         text[text.size() - end.size() - 1] == '.';
}
} // namespace

const std::vector<kxInputFormat>& kxInputFormats::GetAll()
{
  static const std::vector<kxInputFormat> kTable = MakeTable();
  return kTable;
}

const std::vector<kxInputFormat>& kxInputFormats::GetInDisplayOrder()
{
  static const std::vector<kxInputFormat> kSorted = [] {
    std::vector<kxInputFormat> sorted = GetAll();
    std::sort(sorted.begin(), sorted.end(),
              [](const kxInputFormat& a, const kxInputFormat& b) { return a.mId < b.mId; });
    return sorted;
  }();
  return kSorted;
}

const kxInputFormat* kxInputFormats::FindById(const std::string& id)
{
  for (const kxInputFormat& format : GetAll())
    if (format.mId == id)
      return &format;
  return nullptr;
}

const kxInputFormat* kxInputFormats::Find(const std::string& path, const std::string& formatId)
{
  if (!formatId.empty())
    return FindById(formatId);
  const std::string head = ReadHead(path);
  for (const kxInputFormat& format : GetAll())
    if (format.mSniff && format.mSniff(path, head))
      return &format;
  // The longest matching extension is the most specific.
  const std::string name = ToLower(path.substr(path.rfind('/') + 1));
  const kxInputFormat* best = nullptr;
  size_t bestLength = 0;
  for (const kxInputFormat& format : GetAll())
    for (const std::string& extension : format.mExtensions)
      if (extension.size() > bestLength && EndsWith(name, extension))
      {
        best = &format;
        bestLength = extension.size();
      }
  return best;
}
