#include "kxJson.h"

#include <charconv>
#include <cmath>
#include <iostream>

#include <boost/json/serialize.hpp>
#include <boost/json/stream_parser.hpp>

namespace
{
const char* const kIndentStep = "    ";
constexpr size_t kIndentStepLength = 4;

void PrintValue(std::ostream& stream, const boost::json::value& value, std::string& indent);

// The shortest text that reads back as the same double, always a JSON
// number: infinities become 1e999 (which the parser reads back as infinity)
// and NaN, which no JSON number stands for, becomes null. A whole number keeps
// a ".0" so that it reads back as a double.
void PrintDouble(std::ostream& stream, double number)
{
  if (std::isnan(number))
  {
    stream << "null";
    return;
  }
  if (std::isinf(number))
  {
    stream << (number < 0 ? "-1e999" : "1e999");
    return;
  }
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof(text), number);
  const std::string_view printed(text, static_cast<size_t>(end.ptr - text));
  stream << printed;
  if (printed.find_first_of(".e") == std::string_view::npos)
    stream << ".0";
}

// An array or an object: the brackets, then each element on a line of its
// own, one level deeper, with commas between them.
template <class Range, class PrintElement>
void PrintBlock(std::ostream& stream, char open, char close, const Range& elements, std::string& indent,
                PrintElement printElement)
{
  stream << open << '\n';
  indent.append(kIndentStep);
  for (auto element = elements.begin(); element != elements.end(); ++element)
  {
    if (element != elements.begin())
      stream << ",\n";
    stream << indent;
    printElement(*element);
  }
  stream << '\n';
  indent.resize(indent.size() - kIndentStepLength);
  stream << indent << close;
}

void PrintValue(std::ostream& stream, const boost::json::value& value, std::string& indent)
{
  switch (value.kind())
  {
  case boost::json::kind::null:
    stream << "null";
    break;
  case boost::json::kind::bool_:
    stream << (value.get_bool() ? "true" : "false");
    break;
  case boost::json::kind::int64:
    stream << value.get_int64();
    break;
  case boost::json::kind::uint64:
    stream << value.get_uint64();
    break;
  case boost::json::kind::double_:
    PrintDouble(stream, value.get_double());
    break;
  case boost::json::kind::string:
    stream << boost::json::serialize(value.get_string());
    break;
  case boost::json::kind::array:
    PrintBlock(stream, '[', ']', value.get_array(), indent,
               [&](const boost::json::value& element) { PrintValue(stream, element, indent); });
    break;
  case boost::json::kind::object:
    PrintBlock(stream, '{', '}', value.get_object(), indent,
               [&](const boost::json::key_value_pair& member) {
                 stream << boost::json::serialize(member.key()) << " : ";
                 PrintValue(stream, member.value(), indent);
               });
    break;
  }
  if (indent.empty())
    stream << '\n';
}
} // namespace

void kxJsonPrettyPrint(std::ostream& stream, const boost::json::value& value, std::string* indent)
{
  std::string topLevel;
  PrintValue(stream, value, indent ? *indent : topLevel);
}

boost::json::value kxJsonReadStream(std::istream& stream, boost::system::error_code& error)
{
  boost::json::stream_parser parser;
  error.clear();
  std::string line;
  while (std::getline(stream, line))
  {
    parser.write(line, error);
    if (!error)
      parser.write("\n", 1, error);
    std::cout << "line: " << line << '\n';
    std::cout.flush();
    if (error)
      return nullptr;
  }
  parser.finish(error);
  if (error)
    return nullptr;
  return parser.release();
}
