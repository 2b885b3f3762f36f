#include "text/xml_shape.h"

#include <cctype>

namespace text {
namespace {

// Bytes the parser steps over in UTF-8 mode for a character starting with c.
size_t Utf8Step(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Where the first `end` at or after at finishes, or the end of text.
size_t After(std::string_view text, size_t at, std::string_view end) {
  const size_t found = text.find(end, at);
  return found == std::string_view::npos ? text.size() : found + end.size();
}

// Whether text is ASCII without a zero byte: the parser steps over it one
// byte at a time.
bool PlainAscii(std::string_view text) {
  bool other = false;
  for (const char c : text) other |= static_cast<unsigned char>(c) - 1u >= 0x7Fu;
  return !other;
}

// Where the parser, stepping by UTF-8 characters from at, meets the next
// '<' or zero byte, or the end of text. Over plain ASCII (most of a file)
// that is the next '<' itself.
size_t NextMarkup(std::string_view text, size_t at) {
  const size_t found = text.find('<', at);
  const size_t end = found == std::string_view::npos ? text.size() : found;
  if (PlainAscii(text.substr(at, end - at))) return end;
  // A lead byte may step over the '<' (a malformed sequence), a zero ends
  // the text: step as the parser does.
  size_t i = at;
  while (i < text.size() && text[i] != '<' && text[i] != '\0') {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : Utf8Step(c);
  }
  return i;
}

// The end of a start tag that begins at text[i] == '<': just after its
// '>' outside quoted values, or the end of the text.
struct StartTag {
  size_t end = 0;
  bool empty = false;  // closed by "/>"
  int attributes = 0;  // '=' outside quotes
};

StartTag ReadStartTag(std::string_view text, size_t i) {
  StartTag tag;
  // Without a quote or a zero byte before the first '>', the tag is that
  // far (most tags of a file).
  const size_t gt = text.find('>', i + 1);
  if (gt != std::string_view::npos) {
    const std::string_view inside = text.substr(i + 1, gt - i - 1);
    bool plain = true;
    int equals = 0;
    for (const char c : inside) {
      plain &= c != '"' && c != '\'' && c != '\0';
      equals += c == '=';
    }
    if (plain) {
      tag.end = gt + 1;
      tag.empty = !inside.empty() && inside.back() == '/';
      tag.attributes = equals;
      return tag;
    }
  }
  size_t j = i + 1;
  while (j < text.size() && text[j] != '>' && text[j] != '\0') {
    if (text[j] == '"' || text[j] == '\'') {
      const char quote = text[j++];
      while (j < text.size() && text[j] != quote && text[j] != '\0')
        j += Utf8Step(static_cast<unsigned char>(text[j]));
      if (j < text.size() && text[j] == quote) ++j;
      continue;
    }
    if (text[j] == '=') ++tag.attributes;
    if (text[j] == '/' && j + 1 < text.size() && text[j + 1] == '>') {
      tag.empty = true;
      ++j;
      break;
    }
    ++j;
  }
  tag.end = j + 1;
  return tag;
}

// The parser's row of the byte at offset: one more than the line ends
// before it.
size_t RowAt(std::string_view text, size_t offset) {
  size_t row = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++row;
    }
  }
  return row;
}

}  // namespace

XmlShape CheckXmlShape(std::string_view xml, const XmlShapeLimits& limits) {
  const auto fault = [&](XmlShapeFault kind, size_t at) {
    XmlShape shape;
    shape.fault = kind;
    shape.row = RowAt(xml, at);
    return shape;
  };
  int depth = 0;
  size_t i = 0;
  while (i < xml.size()) {
    const unsigned char c = static_cast<unsigned char>(xml[i]);
    if (c == '\0') break;
    if (c != '<') {
      i = NextMarkup(xml, i);
      continue;
    }
    const unsigned char next = i + 1 < xml.size() ? static_cast<unsigned char>(xml[i + 1]) : 0;
    if (next == '!' && StartsWith(xml, i, "<!--")) {
      i = After(xml, i + 4, "-->");
    } else if (next == '!' && StartsWith(xml, i, "<![CDATA[")) {
      i = After(xml, i + 9, "]]>");
    } else if (next == '/') {
      if (depth > 0) --depth;
      i = After(xml, i + 2, ">");
    } else if (next == '_' || next >= 0x7F || std::isalpha(next)) {
      // An element: its tag runs to the '>' outside quotes.
      if (++depth > limits.max_depth) return fault(XmlShapeFault::kTooDeep, i);
      const StartTag tag = ReadStartTag(xml, i);
      if (tag.attributes > limits.max_attributes) {
        return fault(XmlShapeFault::kTooManyAttributes, i);
      }
      if (tag.empty) --depth;
      i = tag.end;
    } else {
      i = After(xml, i + 1, ">");  // "<?xml ...>", "<!DOCTYPE ...>", "<" and a non-name byte
    }
  }
  return XmlShape();
}

}  // namespace text
