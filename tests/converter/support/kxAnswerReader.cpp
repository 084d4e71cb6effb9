/*
 * Cuts converter output into XML documents and runs each through its own Expat parser, whose
 * callbacks fill a cState that is then copied into the result. Elements arrive in document order,
 * so dependencies and layout rows attach to the image begun last. A separate helper derives voxel
 * sizes from the collected attributes.
 */
#include "kxAnswerReader.h"

#include <sstream>

#include <expat.h>

namespace
{
struct cState
{
  kxAnswerReader::cDocument mDocument;
  bool mInDependencies = false;
};

void Start(void* data, const char* name, const char** attributes)
{
  auto* state = static_cast<cState*>(data);
  std::string element = name;
  std::map<std::string, std::string> values;
  // The map sorts by attribute name; this keeps the values in written order for the layout rows.
  std::vector<std::string> ordered;
  for (int i = 0; attributes[i]; i += 2)
  {
    values[attributes[i]] = attributes[i + 1];
    ordered.push_back(attributes[i + 1]);
  }
  auto& images = state->mDocument.mImages;
  // The first non-empty path wins: a File without one leaves it empty, and a later File can still
  // set it.
  if (element == "File" && state->mDocument.mFilePath.empty())
    state->mDocument.mFilePath = values["path"];
  else if (element == "Image")
    images.push_back({values, {}, {}});
  else if (element == "FilesDependencies")
    state->mInDependencies = true;
  else if (element == "Dependency" && state->mInDependencies && !images.empty())
    images.back().mDependencies.push_back(values["value"]);
  else if (element == "ImageIndex" && !images.empty())
    images.back().mLayout.push_back(ordered);
}

void End(void* data, const char* name)
{
  if (std::string(name) == "FilesDependencies")
    static_cast<cState*>(data)->mInDependencies = false;
}
} // namespace

std::vector<kxAnswerReader::cDocument> kxAnswerReader::Read(const std::string& output)
{
  std::vector<cDocument> documents;
  size_t start = output.find("<?xml");
  while (start != std::string::npos)
  {
    size_t next = output.find("<?xml", start + 1);
    std::string text = output.substr(start, next == std::string::npos ? std::string::npos : next - start);
    std::string joined;
    for (char character : text)
      if (character != '\n')
        joined += character;
    cState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, Start, End);
    // The final 1 marks the end of the input, so a truncated document fails. What the callbacks
    // gathered before an error is still returned, with mParsed false.
    state.mDocument.mParsed =
      XML_Parse(parser, joined.data(), static_cast<int>(joined.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    documents.push_back(state.mDocument);
    start = next;
  }
  return documents;
}

double kxAnswerReader::GetVoxelSize(const cImage& image, int axis)
{
  const auto attribute = [&](const char* name) {
    auto found = image.mAttributes.find(name);
    return found == image.mAttributes.end() ? std::string() : found->second;
  };
  std::istringstream extents(attribute("ExtentMax"));
  std::istringstream counts(attribute("DataSizeV"));
  double extent[3] = {0, 0, 0};
  double count[3] = {0, 0, 0};
  extents >> extent[0] >> extent[1] >> extent[2];
  counts >> count[0] >> count[1] >> count[2];
  // An ExtentMax of "30 20 10" with a DataSizeV of "60 40 5" gives 0.5 on axis 0 and 2 on axis 2.
  // A missing attribute reads as zeros, so with both missing the result is NaN.
  return extent[axis] / count[axis];
}
