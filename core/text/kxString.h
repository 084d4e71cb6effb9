#pragma once

#include <string>

// The program's one text type. Always UTF-8; a character is one byte.
using kxString = std::string;
