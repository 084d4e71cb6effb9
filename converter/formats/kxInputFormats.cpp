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
  const std::vector<std::string> tiffExtensions = {"tif", "tiff", "tf2", "tf8", "btf"};
  std::vector<kxInputFormat> table = {
    // The TIFF family is recognised as one: its reader tells the three apart
    // by the description of the first page.
    {"ImageJTiff", "ImageJ TIFF", true, {"tif", "tiff"}, nullptr, nullptr, kxTiffFormat::Open},
    {"OmeTiff",
     "OME-TIFF",
     false,
     {"ome.tif", "ome.tiff", "ome.tf2", "ome.tf8", "ome.btf"},
     nullptr,
     nullptr,
     kxTiffFormat::Open},
    {"Tiff", "TIFF", true, tiffExtensions, kxTiffFormat::Sniff, nullptr, kxTiffFormat::Open},
    // What microscopes write, each read by a reader of its own.
    {"LeicaLif",
     "Leica LIF",
     false,
     {"lif"},
     kxLifFormat::Sniff,
     kxLifFormat::Describe,
     kxLifFormat::Open},
    {"NikonNd2",
     "Nikon ND2",
     false,
     {"nd2"},
     kxNd2Format::Sniff,
     kxNd2Format::Describe,
     kxNd2Format::Open},
    {"ZeissCzi",
     "Zeiss CZI",
     false,
     {"czi"},
     kxCziFormat::Sniff,
     kxCziFormat::Describe,
     kxCziFormat::Open},
    {"ZeissLsm",
     "Zeiss LSM",
     false,
     {"lsm"},
     kxLsmFormat::Sniff,
     kxLsmFormat::Describe,
     kxLsmFormat::Open},
    {"OlympusOib",
     "Olympus OIB",
     false,
     {"oib"},
     kxOibFormat::Sniff,
     kxOibFormat::Describe,
     kxOibFormat::Open},
    {"OlympusOif",
     "Olympus OIF",
     false,
     {"oif"},
     kxOifFormat::Sniff,
     kxOifFormat::Describe,
     kxOifFormat::Open},
    {"DeltaVision",
     "DeltaVision",
     false,
     {"dv", "r3d"},
     kxDvFormat::Sniff,
     kxDvFormat::Describe,
     kxDvFormat::Open},
    {"Mrc",
     "MRC",
     false,
     {"mrc", "map", "st", "rec"},
     kxMrcFormat::Sniff,
     kxMrcFormat::Describe,
     kxMrcFormat::Open},
    {"Ics", "ICS", false, {"ics"}, kxIcsFormat::Sniff, kxIcsFormat::Describe, kxIcsFormat::Open},
  };
  std::sort(table.begin(), table.end(),
            [](const kxInputFormat& a, const kxInputFormat& b) { return a.mId < b.mId; });
  return table;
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
  // Formats that are TIFFs inside (LSM) sniff before the TIFF family, which
  // takes every TIFF.
  for (int pass = 0; pass < 2; ++pass)
    for (const kxInputFormat& format : GetAll())
      if (format.mSniff && (format.mDescribe != nullptr) == (pass == 0) && format.mSniff(path, head))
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
