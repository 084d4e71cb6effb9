#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kxOmeXml.h"
#include "kxTiffImageModel.h"
#include "kxTiffPage.h"

// Describes inputs of the TIFF family from their tags alone: which images an
// input holds, their sizes, pixel types, voxel sizes and where each plane is
// stored. Keeps what it read for the rest of its life, so a describe run
// reads each file's headers once.
class kxTiffInspector
{
public:
  // Format ids of the format list; "" reads by content.
  explicit kxTiffInspector(const std::string& formatId = "");

  // The images of `input` in image order; empty when nothing is readable.
  const std::vector<kxTiffImageModel>& Describe(const std::string& input);

  // Pages of a file (empty when it is not a readable TIFF); cached.
  // `description`, when given, receives page 0's ImageDescription ("" when
  // none): taken from the first read, read again for cached pages.
  const std::vector<kxTiffPage>& GetPages(const std::string& path, std::string* description = nullptr);
  // Pages read elsewhere (a TIFF in memory) stand for the file `path`.
  void SetPages(const std::string& path, std::vector<kxTiffPage> pages);

  // Diagnostics for standard error (mismatched descriptions, left-out images).
  const std::vector<std::string>& GetNotes() const { return mNotes; }

  // Input text up to and including its last "/", "" when none.
  static std::string GetFolderPart(const std::string& path);
  // File name without folder and without its last "." part.
  static std::string GetStem(const std::string& path);

private:
  struct cFile;
  // `text` is the input's page 0 ImageDescription. False when the input is
  // not read as an OME-TIFF; `plainStack` then says why, where the input's
  // images are to warn of it ("" when they are not).
  bool DescribeOme(const std::string& input, const std::string& text,
                   std::vector<kxTiffImageModel>& images, std::string& plainStack);
  // The OME document of `text` (or of the companion file it names) and the
  // file its planes without a file name lie in; false when it holds no
  // image with pixels, with the warning in `plainStack` where that is worth
  // one.
  bool ReadOmeDocument(const std::string& input, const std::string& text, kxOmeXml& document,
                       std::string& documentFile, std::string& plainStack);
  // The OME document of `text`, whose planes without a file name lie in
  // `documentFile`, checked against the pages of its files.
  kxOmeXml ParseOmeDocument(const std::string& text, const std::string& documentFile);
  // The runs of `image`'s planes from its TiffData, in plane order.
  void PlaceOmePlanes(const kxOmeXml& document, const kxOmeXml::cImage& ome,
                      const std::string& documentFile, const std::string& folder, uint64_t planes,
                      uint64_t channelPlanes, kxTiffImageModel& image);
  // False when a stored page does not fit the description; else the page
  // that gives the pixel type (null when none is stored) and why the first
  // unconvertible page cannot be read ("" when all can).
  bool MatchOmePages(const kxOmeXml::cImage& ome, const kxTiffImageModel& image,
                     const kxTiffPage*& typePage, std::string& leftOut);
  // As DescribeOme, for an ImageJ description.
  bool DescribeImageJ(const std::string& input, const std::string& text,
                      const std::vector<kxTiffPage>& pages, std::vector<kxTiffImageModel>& images,
                      std::string& plainStack);
  // Where `image` lacks planes that no page read holds: cut to what it
  // holds when the file ends early (`cut`, the warning that says so, "" when
  // it does not), else marked as incomplete; the warnings say which.
  void WarnOfMissingPlanes(const std::string& input, const std::string& cut, kxTiffImageModel& image);
  void DescribePlain(const std::string& input, const std::vector<kxTiffPage>& pages,
                     std::vector<kxTiffImageModel>& images);
  std::string ReadMetadataText(const std::string& path);
  // ImageDescription of page 0, "" when none.
  std::string ReadDescription(const std::string& path);

  std::string mFormatId;
  std::map<std::string, std::vector<kxTiffPage>> mPages;
  // Why a TIFF by its first bytes has no pages.
  std::map<std::string, std::string> mUnopened;
  std::map<std::string, std::vector<kxTiffImageModel>> mImages;
  std::vector<std::string> mNotes;
};
