/*
 * Escapes strings for XML attributes and elements byte by byte, which leaves multi-byte UTF-8
 * sequences intact, and prints numbers in a short fixed form.
 */
#include "kxAnswerText.h"

#include <cmath>
#include <cstdio>

std::string kxEscapeAttribute(const std::string& text)
{
  std::string result;
  result.reserve(text.size());
  for (char character : text)
  {
    unsigned char byte = static_cast<unsigned char>(character);
    switch (character)
    {
    case '&':
      result += "&amp;";
      break;
    case '<':
      result += "&lt;";
      break;
    case '>':
      result += "&gt;";
      break;
    case '"':
      result += "&quot;";
      break;
    default:
      // An XML parser turns a literal tab or line break in an attribute into a space, so a tab is
      // written as character reference 9 to survive.
      if (byte < 0x20)
        result += "&#" + std::to_string(byte) + ";";
      else
        result += character;
    }
  }
  return result;
}

std::string kxEscapeText(const std::string& text)
{
  std::string result;
  result.reserve(text.size());
  for (char character : text)
    if (character == '&')
      result += "&amp;";
    else if (character == '<')
      result += "&lt;";
    else if (character == '>')
      result += "&gt;";
    else
      result += character;
  return result;
}

std::string kxFormatNumber(double value)
{
  if (!std::isfinite(value))
    return "0";
  // snprintf's "%g" follows LC_NUMERIC; the converter never changes it from "C".
  char text[32];
  // Nine significant digits, sign and exponent stay well below 32 characters.
  std::snprintf(text, sizeof(text), "%.9g", value);
  return text;
}
