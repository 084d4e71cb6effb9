/*
 * Defines the interface's virtual destructor out of line, with default behaviour.
 */
#include "kxFileMetaDataReader.h"

kxFileMetaDataReader::~kxFileMetaDataReader() = default;
