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
#include <cstdint>
#include <cstring>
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

// A flag in the high bit of each lead byte (0x81..0xFE) of w.
inline constexpr uint64_t LeadByteFlags(uint64_t w) {
  return HighBitBytes(w) & ~(BytesEqual(w, 0x80) | BytesEqual(w, 0xFF));
}

// The number of lead bytes in a row that end at text[at - 1], counted back
// to from at most.
inline size_t LeadRunBefore(const char* text, size_t from, size_t at) {
  size_t i = at;
  constexpr uint64_t kAllFlags = 0x8080808080808080ULL;
  while (i - from >= 8) {
    uint64_t word;  // text[i - 8, i): its last byte is the word's high byte
    std::memcpy(&word, text + i - 8, 8);
    const uint64_t others = ~LeadByteFlags(word) & kAllFlags;
    if (others != 0) return at - i + static_cast<size_t>(__builtin_clzll(others)) / 8;
    i -= 8;
  }
  while (i > from && IsGbkLead(static_cast<unsigned char>(text[i - 1]))) --i;
  return at - i;
}

// The characters of a block of at most 30 bytes read from bit masks,
// without a loop: the bytes of the block that follow a lead byte which
// starts a character (a pair when the byte makes one with it, IsGbkPair).
// The block readers carry the answer from one block to the next instead of
// reading back over the text as IsSecondByte does.
//
// leads has bit i set for each lead byte i of the block; after_lead is 1
// when the block's first byte follows such a lead byte (the last byte
// before the block), else 0. Bit i of the result is set for a byte i that
// is no lead byte when it follows a lead byte that starts a character (the
// result's bits of lead bytes say nothing); bit `width` (the byte just past
// a block of width bytes) is the after_lead of the next block.
//
// A lead byte is also a trail byte other than 0x7C, so a run of lead bytes
// reads as pairs from its first byte, and the byte after the run is a
// second byte exactly when the run is odd. The lead byte before the block
// that starts a character stands at position 0 of the masks, the block one
// position up, so that it opens a run of its own. Subtracting a run from
// the same run moved one position up, with a 1 at every odd position,
// leaves just the byte after the run when the run starts at an odd
// position and the run itself when it starts at an even one: the byte
// after it then reads as the opposite of its position's parity exactly
// when the run is odd. (This is the trick that finds characters escaped by
// an odd run of escape bytes.)
inline constexpr uint32_t SecondBytesAfterLeads(uint32_t leads, uint32_t after_lead) {
  constexpr uint32_t kOddPositions = 0xAAAAAAAAu;
  const uint32_t runs = (leads << 1) | after_lead;
  const uint32_t after_odd_runs = (((runs << 1) | kOddPositions) - runs) ^ kOddPositions;
  return after_odd_runs >> 1;
}

// Whether the byte at text[at] is the second byte of a double-byte
// character. from is a character start at or before at (the text's start,
// or just after a byte that is known to end a character).
//
// Read back from at - 1 instead of forward from from: the byte before a run
// of lead bytes is no lead byte, so it ends a character (alone or as a
// second byte) and the run starts at a character. Inside the run every byte
// is also a trail byte other than 0x7C, so the run reads as pairs from its
// start, and text[at - 1] starts a character exactly when the run is odd.
inline bool IsSecondByte(const char* text, size_t from, size_t at) {
  if (at == from ||
      !IsGbkPair(static_cast<unsigned char>(text[at - 1]), static_cast<unsigned char>(text[at]))) {
    return false;
  }
  return LeadRunBefore(text, from, at) % 2 == 1;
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
