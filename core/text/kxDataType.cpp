#include "kxDataType.h"

kxString kxToString(kxDataType type)
{
  switch (type)
  {
  case kxDataType::NoType:
    return "NoType";
  case kxDataType::Int8:
    return "Int8";
  case kxDataType::UInt8:
    return "UInt8";
  case kxDataType::Int16:
    return "Int16";
  case kxDataType::UInt16:
    return "UInt16";
  case kxDataType::Int32:
    return "Int32";
  case kxDataType::UInt32:
    return "UInt32";
  case kxDataType::Float:
    return "Float";
  case kxDataType::Double:
    return "Double";
  case kxDataType::PackedRGBA:
    return "PackedRGBA";
  case kxDataType::Int64:
    return "Int64";
  case kxDataType::UInt64:
    return "UInt64";
  }
  return "";
}

uint32_t kxGetDataTypeSize(kxDataType type)
{
  switch (type)
  {
  case kxDataType::Int8:
  case kxDataType::UInt8:
    return 1;
  case kxDataType::Int16:
  case kxDataType::UInt16:
    return 2;
  case kxDataType::Int32:
  case kxDataType::UInt32:
  case kxDataType::Float:
  case kxDataType::PackedRGBA:
    return 4;
  case kxDataType::Double:
  case kxDataType::Int64:
  case kxDataType::UInt64:
    return 8;
  case kxDataType::NoType:
    break;
  }
  return 0;
}
