#pragma once

#include <istream>
#include <ostream>
#include <string>

#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

// Text form of the usage-data documents, which the web service reads: four
// blanks per level, " : " between a key and its value, every element and
// member on a line of its own, and one line feed after the top-level value.
// Strings are escaped as the JSON library serialises them. `indent` is the
// caller's current indentation, grown and shrunk while printing; without one
// the value is printed as the top level.
void kxJsonPrettyPrint(std::ostream& stream, const boost::json::value& value,
                       std::string* indent = nullptr);

// Parses a document read line by line and echoes every line read as
// "line: <line>" on standard output. The line feeds reach the parser, so a
// line break separates tokens as in the document. On an error returns null
// with the parser's error in `error`.
boost::json::value kxJsonReadStream(std::istream& stream, boost::system::error_code& error);
