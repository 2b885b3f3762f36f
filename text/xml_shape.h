// A look at the markup of an XML text before it is parsed: how deep its
// elements nest and how many attributes one element carries. TinyXML
// recurses once per level of nesting (while parsing and again while the
// document is destroyed) and checks each new attribute against every one
// before it, so a file nested a few ten thousand levels deep exhausts a
// thread's stack and one element of 100,000 attributes takes half a
// minute. Readers refuse such a text before handing it to the parser.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

struct XmlShapeLimits {
  int max_depth = 0;       // elements nested deeper than this are refused
  int max_attributes = 0;  // an element with more attributes is refused
};

enum class XmlShapeFault { kNone, kTooDeep, kTooManyAttributes };

struct XmlShape {
  XmlShapeFault fault = XmlShapeFault::kNone;
  // The row of the start tag that broke a limit, counted from 1 as the
  // parser counts rows (LF, CR LF and a lone CR each end one); 0 for none.
  size_t row = 0;
};

// Walks the markup of text as TinyXML reads it in UTF-8 mode: text steps
// by UTF-8 characters, comments end at "-->", CDATA at "]]>", declarations
// and other "<!" or "<?" markup at the next '>', quoted attribute values
// are skipped inside a tag, a zero byte ends the text. The walk errs on
// the refusing side: what it cannot tell apart counts as an element, and
// every '=' of a tag outside quotes as an attribute. Linear in the text.
XmlShape CheckXmlShape(std::string_view xml, const XmlShapeLimits& limits);

}  // namespace text
