#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kxString.h"
#include "kxVector3.h"

// Small XML texts built and taken apart by plain string handling. None of
// these keeps state or throws; missing parts give '' or false.
//
// An attribute list holds, for each attribute in document order, its name
// followed by its value: names at even positions, values at odd positions.

using kxXmlAttributeList = std::vector<kxString>;

// "&" first, then "<", ">", '"' and "'" become entities.
kxString kxXmlEscape(const kxString& text);
// Text for a double-quoted attribute value: "&", "<", ">" and '"' as entities,
// and the white space a parser would fold into blanks (TAB, LF, CR) as
// character references, so that a file name survives the round trip. The
// apostrophe stays as it is.
kxString kxXmlEscapeAttribute(const kxString& text);
// Undoes kxXmlEscape: "&amp;" is replaced last, so "&amp;lt;" gives "&lt;".
kxString kxXmlUnescape(const kxString& text);
// "<![CDATA[", the text, "]]>" and a line feed.
kxString kxXmlCData(const kxString& text);
kxString kxXmlEncodeText(const kxString& text, bool asCData);

// "<name a="v" ...>" with escaped values; a trailing name without value is skipped.
kxString kxXmlStartTag(const kxString& name, const kxXmlAttributeList& attributes);
kxString kxXmlEndTag(const kxString& name);
// One element without a line feed after it; an empty text gives "<name .../>".
kxString kxXmlElement(const kxString& indent, const kxString& name, const kxXmlAttributeList& attributes,
                      const kxString& text, bool asCData);
kxString kxXmlElement(const kxString& indent, const kxString& name, const kxString& text, bool asCData);
kxString kxXmlElement(const kxString& name, const kxXmlAttributeList& attributes, const kxString& text,
                      bool asCData);
kxString kxXmlElement(const kxString& name, const kxString& text, bool asCData);

void kxXmlAddAttribute(const kxString& name, const kxString& value, kxXmlAttributeList& attributes);
// The value of the first attribute called `name`, or '' when there is none.
// Only names are compared, never values.
kxString kxXmlFindAttribute(const kxXmlAttributeList& attributes, const kxString& name);

// Converts the value of the first attribute called `name` into `value` and
// returns true; returns false and leaves `value` alone when there is none.
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int8_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint8_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int16_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint16_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int32_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint32_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, int64_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, uint64_t& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, float& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, double& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, bool& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, kxString& value);
bool kxXmlGetAttribute(const kxXmlAttributeList& attributes, const kxString& name, kxVector3& value);

// The attributes of the first start tag in `text`, by blanks and "=" alone:
// a value ends at a blank, "/" or ">" and loses its surrounding double quotes.
kxXmlAttributeList kxXmlParseAttributes(const kxString& text);
// The name of the first tag: up to the first blank or ">".
kxString kxXmlGetTagName(const kxString& text);
// The characters between the first ">" and the next "<".
kxString kxXmlGetText(const kxString& text);

// Breaks a long XML text between elements once `length` characters have
// gathered on a line; each element is passed through kxXmlBreakAttributes.
kxString kxXmlBreakLines(const kxString& text, size_t length);
// Breaks after a closing double quote once `length` characters have gathered.
kxString kxXmlBreakAttributes(const kxString& text, size_t length);

// "(v0, v1, ...)" with 3 decimals each; no values give "()".
kxString kxXmlFormatFloatList(const float* values, uint32_t count);
// Reads the form that kxXmlFormatFloatList writes; false when "(" or a
// separator is missing (the values read before stay stored).
bool kxXmlParseFloatList(const kxString& text, float* values, uint32_t count);

// One line without its terminator (line feed or carriage return, consumed);
// '' at the end of the stream. After CR LF the next call gives ''.
kxString kxReadLine(FILE* file);
