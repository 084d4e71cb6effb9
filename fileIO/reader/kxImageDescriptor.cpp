/*
 * Converts image records to and from the XML exchanged about an input. Reading takes an "Images"
 * root, sizes the list and fills one record per "Image" child; writing builds the same attributes
 * and child elements from a record. Attribute and element names must match between the two
 * directions. The series layout passes through the text form of kxFileReaderImpl, so its format is
 * defined there alone.
 */
#include "kxImageDescriptor.h"

#include "kxFileReaderImpl.h"
#include "kxFileTools.h"
#include "kxStringConvert.h"
#include "kxValueText.h"

void kxParseVector3(const kxString& text, double& x, double& y, double& z)
{
  // Seeds the vector with the caller's values so that components the text does not set keep them
  // when all three are copied back.
  kxVector3 value{x, y, z};
  kxFromString(text, value);
  x = value.x;
  y = value.y;
  z = value.z;
}

bool kxReadImageDescriptor(const kxXmlTree& element, kxString& imagePath, kxImageDescriptor& descriptor)
{
  // Checked before any output is touched, so a wrong element leaves both the path and the record
  // as they were.
  if (element.GetName() != "Image")
    return false;
  // The out path may be the record's own first field: reset the record first.
  const kxString path = element.GetAttribute("path");
  descriptor = kxImageDescriptor();
  imagePath = path;
  descriptor.mBaseFileName = element.GetAttribute("baseFileName");
  descriptor.mDataSetName = element.GetAttribute("dataSetName");

  const kxString imageIndex = element.GetAttribute("imageIndex");
  if (!imageIndex.empty())
  {
    // Starts from the record's own "no index" default of -1, which an absent or empty attribute
    // also leaves in place.
    int32_t value = -1;
    kxFromString(imageIndex, value);
    descriptor.mImageIndex = value;
  }
  descriptor.mIsNative = kxStringToBool(element.GetAttribute("isNative"));
  descriptor.mIsSeriesConfigurable = kxStringToBool(element.GetAttribute("isSeriesConfigurable"));
  descriptor.mIsSceneConfigurable = kxStringToBool(element.GetAttribute("isSceneConfigurable"));
  descriptor.mDimensionSequence = kxParseIntList(element.GetAttribute("DimensionSequence"));
  descriptor.mDataSizeV = kxParseUInt64List(element.GetAttribute("DataSizeV"));
  // Pairs each attribute name with its target field, so the three vectors go through the same
  // parsing.
  for (auto [name, vector] : {std::pair<const char*, kxVector3*>{"ExtentMin", &descriptor.mExtentMin},
                              {"ExtentMax", &descriptor.mExtentMax},
                              {"ForcedVoxelSize", &descriptor.mForcedVoxelSize}})
    kxParseVector3(element.GetAttribute(name), vector->x, vector->y, vector->z);
  descriptor.mFileConverter = element.GetAttribute("fileconverter");
  descriptor.mFileFormat = element.GetAttribute("fileformat");

  // The layout parser works on text, so the child is turned back into XML first. Without this
  // child the layout stays empty from the reset above.
  if (const kxXmlTree::cPointer layout = element.GetChild("FileSeriesLayout"))
    descriptor.mFileSeriesLayout = kxFileReaderImpl::ParseFileSeriesLayout(layout->ToXml());
  if (const kxXmlTree::cPointer dependencies = element.GetChild("FilesDependencies"))
  {
    // Any child with a usable name counts as a dependency, whatever its tag; names that are empty
    // or start with '<' are passed over.
    for (const kxXmlTree::cPointer& dependency : dependencies->GetAllChildren())
      if (!dependency->GetName().empty() && dependency->GetName()[0] != '<')
        descriptor.mDependentFiles.push_back(dependency->GetAttribute("value"));
  }
  for (const kxXmlTree::cPointer& warning : element.GetChildren("Warning"))
    descriptor.mWarnings.push_back(warning->GetAttribute("text"));
  return true;
}

bool kxReadImageDescriptors(const kxXmlTree& answer, std::vector<kxImageDescriptor>& descriptors)
{
  descriptors.clear();
  if (answer.GetName() != "Images")
    return false;
  const kxXmlTree::cList images = answer.GetChildren("Image");
  // Sized once before the loop, because each call receives references into the list, with the path
  // reference pointing inside the very record being filled.
  descriptors.resize(images.size());
  for (size_t i = 0; i < images.size(); ++i)
    kxReadImageDescriptor(*images[i], descriptors[i].mImagePath, descriptors[i]);
  return true;
}

// With relative set, the image path and base file name shrink to bare file names, while each
// dependent file is expressed relative to the full image path. Otherwise the paths are written as
// given.
std::unique_ptr<kxXmlTree> kxWriteImageDescriptor(const kxString& imagePath,
                                                  const kxImageDescriptor& descriptor, bool relative)
{
  auto element = std::make_unique<kxXmlTree>("<Image/>", false, true);
  element->SetAttribute("path", relative ? kxFileTools::GetFileName(imagePath) : imagePath);
  element->SetAttribute("baseFileName", relative ? kxFileTools::GetFileName(descriptor.mBaseFileName)
                                                 : descriptor.mBaseFileName);
  element->SetAttribute("dataSetName", descriptor.mDataSetName);
  element->SetAttribute("imageIndex", std::to_string(descriptor.mImageIndex));
  element->SetAttribute("isNative", kxToString(descriptor.mIsNative));
  element->SetAttribute("isSeriesConfigurable", kxToString(descriptor.mIsSeriesConfigurable));
  element->SetAttribute("isSceneConfigurable", kxToString(descriptor.mIsSceneConfigurable));
  element->SetAttribute("DimensionSequence", kxJoinIntVector(descriptor.mDimensionSequence));
  element->SetAttribute("DataSizeV", kxJoinUInt64Vector(descriptor.mDataSizeV));
  for (auto [name, vector] :
       {std::pair<const char*, const kxVector3*>{"ExtentMin", &descriptor.mExtentMin},
        {"ExtentMax", &descriptor.mExtentMax},
        {"ForcedVoxelSize", &descriptor.mForcedVoxelSize}})
    element->SetAttribute(name, kxVector3ToString(vector->x, vector->y, vector->z));
  element->SetAttribute("fileconverter", descriptor.mFileConverter);
  element->SetAttribute("fileformat", descriptor.mFileFormat);

  // Added even for an empty layout, unlike the dependency list below, which is left out when there
  // are no files.
  element->AddChild(
    kxXmlTree(kxFileReaderImpl::WriteFileSeriesLayout(descriptor.mFileSeriesLayout), false, true));
  if (!descriptor.mDependentFiles.empty())
  {
    kxXmlTree::cPointer dependencies = element->AddChild("FilesDependencies");
    for (const kxString& file : descriptor.mDependentFiles)
      dependencies->AddChild("Dependency")
        ->SetAttribute("value", relative ? kxFileTools::GetRelativePath(imagePath, file) : file);
  }
  return element;
}

std::unique_ptr<kxXmlTree> kxWriteImageDescriptors(const std::vector<kxImageDescriptor>& descriptors)
{
  auto root = std::make_unique<kxXmlTree>("<Images/>", false, true);
  // Passes false for relative, so the paths keep the form they have in the record. The temporary
  // element is handed over by reference and destroyed after AddChild returns.
  for (const kxImageDescriptor& descriptor : descriptors)
    root->AddChild(*kxWriteImageDescriptor(descriptor.mImagePath, descriptor, false));
  return root;
}
