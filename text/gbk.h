// Characters of the module's GBK texts (code page 936), read from a text's
// start one character at a time: a lead byte and the byte after it are one
// character when the code page maps that pair to a character (for a second
// byte 0x7C, the one that is also a separator, by the table below; for the
// others by the byte classes of text/bytes.h); any other byte is a character
// of its own. Every reader that splits a text at a byte or cuts it to a
// length goes through these, so that no reader ever takes the second byte of
// a double-byte character for a separator or keeps half a character at the
// end of a cut.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/bytes.h"

namespace text {

// The one trail byte that is also a field separator of the files: "|".
inline constexpr unsigned char kPipe = 0x7C;

// Whether lead followed by 0x7C is a character. The rows 0xA1..0xA7 and
// 0xFE have none: their 0x7C codes are user-defined (only Windows maps them,
// into the private use area, which the module's texts never carry); every
// other lead byte has one (0x837C is 億, 0x897C 墊, 0xD67C 謡).
inline constexpr bool IsGbkPipeLead(unsigned char b) {
  return (b >= 0x81 && b <= 0xA0) || (b >= 0xA8 && b <= 0xFD);
}

// Whether lead then trail is one double-byte character. Of the trail bytes
// that can also end a field, only 0x7C depends on the row; for every other
// trail byte the byte classes decide.
inline constexpr bool IsGbkPair(unsigned char lead, unsigned char trail) {
  return IsGbkLead(lead) && IsGbkTrail(trail) && (trail != kPipe || IsGbkPipeLead(lead));
}

// Whether the byte at text[at] is the second byte of a double-byte
// character. from is a character start at or before at (the text's start,
// or just after a byte that is known to end a character); the characters
// are read from there.
inline bool IsSecondByte(const char* text, size_t from, size_t at) {
  if (at == from ||
      !IsGbkPair(static_cast<unsigned char>(text[at - 1]), static_cast<unsigned char>(text[at]))) {
    return false;
  }
  size_t i = from;
  while (i + 1 < at) {
    i += IsGbkPair(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]))
             ? 2
             : 1;
  }
  return i + 1 == at;
}

// The length of text cut to at most limit bytes at the end of its last whole
// character: text's own length when it fits; otherwise limit, or one byte
// less when the byte at limit - 1 is a lead byte that starts a character
// (its pair would be split, or it would be left dangling). Never more than
// text's length or limit.
inline size_t WholeCharacterLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t i = 0;
  while (i < limit) {
    const size_t step = IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// text cut as WholeCharacterLength cuts it.
inline std::string_view WholeCharacters(std::string_view text, size_t limit) {
  return text.substr(0, WholeCharacterLength(text, limit));
}

// The length of text without a dangling lead byte at its end: one less when
// its last byte is a lead byte that starts a character (read from the
// text's start), else its length.
inline size_t WithoutDanglingLead(std::string_view text) {
  if (text.empty() || !IsGbkLead(static_cast<unsigned char>(text.back()))) return text.size();
  size_t i = 0;
  while (i + 1 < text.size()) {
    i += IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  return i + 1 == text.size() ? text.size() - 1 : text.size();
}

}  // namespace text
