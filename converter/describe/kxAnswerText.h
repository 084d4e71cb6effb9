#pragma once

#include <string>

// Text forms shared by the converter's answers.

// Attribute value: & < > " as entities, TAB LF CR and other bytes below 0x20
// as character references; bytes from 0x80 on unchanged.
std::string kxEscapeAttribute(const std::string& text);

// Element text: & < > as entities, everything else unchanged.
std::string kxEscapeText(const std::string& text);

// A number in the C locale, "%.9g"; non-finite values print as 0.
std::string kxFormatNumber(double value);
