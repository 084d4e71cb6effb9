// Arbitrary bytes as the converter's answers, read the way the program reads
// them: a descriptor answer (an XML tree built without throwing, then one
// record per Image element), an image-properties document and a format list.
// Beyond memory safety (address and undefined-behaviour sanitizers) it checks
// that a document gives records exactly when its root is "Images", one per
// Image element, and that records written back as XML read again to the same
// indices, sizes, dimension orders and
// file-series layouts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxException.h"
#include "kxImageDescriptor.h"
#include "kxImagePropertiesXmlParser.h"
#include "kxLogger.h"
#include "kxXmlTree.h"

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}

void FuzzDescriptors(const std::string& input)
{
  const kxXmlTree answer(input, false, false);
  std::vector<kxImageDescriptor> records;
  const bool read = kxReadImageDescriptors(answer, records);
  Check(read == (answer.GetName() == "Images"));
  if (!read)
    return;
  Check(records.size() == answer.GetChildren("Image").size());
  std::unique_ptr<kxXmlTree> written;
  try
  {
    written = kxWriteImageDescriptors(records);
  }
  catch (const kxException&)
  {
    // A file-series layout that does not read back as XML.
    return;
  }
  const kxXmlTree again(written->ToXml(), false, false);
  std::vector<kxImageDescriptor> reread;
  Check(kxReadImageDescriptors(again, reread) && reread.size() == records.size());
  for (size_t i = 0; i < records.size(); ++i)
  {
    Check(reread[i].mImageIndex == records[i].mImageIndex);
    Check(reread[i].mDataSizeV == records[i].mDataSizeV);
    Check(reread[i].mDimensionSequence == records[i].mDimensionSequence);
    Check(reread[i].mFileSeriesLayout == records[i].mFileSeriesLayout);
    Check(reread[i].mDependentFiles.size() == records[i].mDependentFiles.size());
  }
}

void FuzzProperties(const std::string& input)
{
  kxImagePropertiesXmlParser properties;
  properties.ParseXml(input);
  properties.GetParameters();
  std::map<kxString, kxString> descriptions;
  std::map<kxString, std::vector<kxString>> extensions;
  kxImagePropertiesXmlParser().ParseXml(input, descriptions, extensions);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  kxLogger::SetOutput(0);
  kxApplicationUnit::SetImpl(new kxApplicationUnitImpl());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  FuzzDescriptors(input);
  FuzzProperties(input);
  return 0;
}
