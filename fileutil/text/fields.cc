#include "fileutil/text/fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fileutil {
namespace {

int CountTrailingZeros(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(v);
#else
  int n = 0;
  while ((v & 1) == 0) {
    v >>= 1;
    ++n;
  }
  return n;
#endif
}

// Bytes a scan step copies and searches: one mask word.
constexpr size_t kScanBlock = 64;

#if !defined(__SSE2__)
// The word's bytes in memory order from its lowest byte up.
uint64_t LittleEndian(uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(v);
#else
  return v;
#endif
}
#endif

#if defined(__SSE2__)
// The k bytes (1 to 8) of line at offset p, in memory order from the word's
// lowest byte up, the rest of the word zero. Nothing outside line[0, p + k)
// is read.
uint64_t LoadTail(const char* line, size_t p, size_t k) {
  uint64_t word = 0;
  if (p + k >= 8) {
    std::memcpy(&word, line + p + k - 8, 8);
    return k == 8 ? word : word >> (8 * (8 - k));
  }
  for (size_t i = k; i-- > 0;) word = (word << 8) | static_cast<unsigned char>(line[p + i]);
  return word;
}
#endif

// Copies the len bytes of line at offset at (len <= kScanBlock) to the
// same offset of out and gives a mask of those bytes that equal separator
// (bit i: byte at + i). Nothing before line or past at + len is read.
//
// With SSE2 the copy is made of aligned whole stores (out is 16-byte
// aligned) with every separator found stored as a zero, and a short rest
// stored as a zero-padded 16 bytes, so that the field ends are terminated
// by the copy itself and a reader of the fields a word at a time loads
// words that single stores wrote (a word that covers a byte stored on its
// own cannot be forwarded from the store buffer and waits for the store).
// A separator at position 0 is kept: it belongs to field 1.
uint64_t CopyAndFind(const char* line, size_t at, size_t len, char* out, char separator) {
  uint64_t mask = 0;
  size_t off = 0;
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(separator);
  for (; off + 16 <= len; off += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at + off));
    __m128i hit = _mm_cmpeq_epi8(v, pattern);
    if (at + off == 0) hit = _mm_and_si128(hit, _mm_set_epi32(-1, -1, -1, -256));
    _mm_store_si128(reinterpret_cast<__m128i*>(out + at + off), _mm_andnot_si128(hit, v));
    mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(hit))} << off;
  }
  if (off < len) {
    // The rest, fewer than 16 bytes, as two words padded with zeros.
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t spread = ones * static_cast<unsigned char>(separator);
    const size_t rest = len - off;
    // Each word is stored on its own: a 16-byte reload of two 8-byte
    // stores would wait for them.
    for (size_t w = 0; w < 2; ++w) {
      uint64_t word = 0;
      if (8 * w < rest) {
        const size_t k = rest - 8 * w < 8 ? rest - 8 * w : 8;
        const size_t p = at + off + 8 * w;
        word = LoadTail(line, p, k);
        const uint64_t x = word ^ spread;
        // The high bit of each byte that equals the separator, exactly; the
        // padding past k bytes is not searched.
        uint64_t hits = ~(((x & low7) + low7) | x | low7);
        if (k < 8) hits &= (uint64_t{1} << (8 * k)) - 1;
        if (p == 0) hits &= ~uint64_t{0x80};
        word &= ~((hits >> 7) * 0xFF);
        while (hits != 0) {
          mask |= uint64_t{1} << (off + 8 * w + static_cast<size_t>(CountTrailingZeros(hits) / 8));
          hits &= hits - 1;
        }
      }
      std::memcpy(out + at + off + 8 * w, &word, 8);
    }
  }
#else
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = ones * static_cast<unsigned char>(separator);
  for (; off + 8 <= len; off += 8) {
    uint64_t word = 0;
    std::memcpy(&word, line + at + off, 8);
    std::memcpy(out + at + off, &word, 8);
    const uint64_t x = LittleEndian(word) ^ pattern;
    // The high bit of each byte that equals the separator, exactly.
    uint64_t hits = ~(((x & low7) + low7) | x | low7);
    while (hits != 0) {
      mask |= uint64_t{1} << (off + static_cast<size_t>(CountTrailingZeros(hits) / 8));
      hits &= hits - 1;
    }
  }
  // A short rest, byte by byte.
  for (; off < len; ++off) {
    const char c = line[at + off];
    out[at + off] = c;
    if (c == separator) mask |= uint64_t{1} << off;
  }
#endif
  return mask;
}

}  // namespace

void SplitFields(std::string_view line, char separator, int count, std::string_view* fields) {
  size_t start = 0;
  size_t from = 1;  // a separator at position 0 does not end field 1
  bool ran_out = line.empty();
  for (int k = 0; k < count; ++k) {
    if (ran_out) {
      fields[k] = std::string_view();
      continue;
    }
    size_t end = from > line.size() ? std::string_view::npos : line.find(separator, from);
    if (end == std::string_view::npos) end = line.size();
    fields[k] = line.substr(start, std::min(end - start, kFieldTextSize - 1));
    if (end >= line.size()) {
      ran_out = true;
    } else {
      start = end + 1;
      from = start;
    }
  }
}

std::string_view FieldAt(std::string_view line, char separator, int n) {
  if (n < 1 || line.empty()) return {};
  size_t start = 0;
  size_t from = 1;  // a separator at position 0 does not end field 1
  for (int k = 1;; ++k) {
    size_t end = from > line.size() ? std::string_view::npos : line.find(separator, from);
    if (end == std::string_view::npos) end = line.size();
    if (k == n) return line.substr(start, std::min(end - start, kFieldTextSize - 1));
    if (end >= line.size()) return {};  // separators ran out
    start = end + 1;
    from = start;
  }
}

void CutLine::Split(std::string_view line, char separator, int count) {
  if (count > kMaxCutFields) count = kMaxCutFields;
  const size_t n = line.size() < kCutLineBytes ? line.size() : kCutLineBytes;

  // One pass, a block at a time: each block is copied and searched for the
  // separators after position 0 (one there does not end field 1), as many
  // as the fields need; the bytes after the last of them are not needed.
  uint16_t ends[kMaxCutFields];
  int found = 0;
  bytes_[0] = '\0';
  for (size_t at = 0; at < n && found < count; at += kScanBlock) {
    const size_t len = n - at < kScanBlock ? n - at : kScanBlock;
    uint64_t mask = CopyAndFind(line.data(), at, len, bytes_, separator);
    if (at == 0) mask &= ~uint64_t{1};
    while (mask != 0 && found < count) {
      ends[found++] = static_cast<uint16_t>(at + static_cast<size_t>(CountTrailingZeros(mask)));
      mask &= mask - 1;
    }
  }
#if defined(__SSE2__)
  // The whole line was copied and it ends on a 16-byte step: its end is
  // terminated like the copy's rest (n <= kCutLineBytes - 15 here).
  if (found < count && n % 16 == 0) {
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes_ + n), _mm_setzero_si128());
  }
#endif

  // Field k runs from just after separator k-1 to separator k, or to the
  // line's end; the fields after that one are empty.
  size_t start = 0;
  bool ran_out = n == 0;
  for (int k = 0; k < count; ++k) {
    if (ran_out) {
      fields_[k] = std::string_view();
      continue;
    }
    const size_t end = k < found ? ends[k] : n;
    fields_[k] = std::string_view(bytes_ + start, std::min(end - start, kFieldTextSize - 1));
    if (end >= n) ran_out = true;
    start = end + 1;
  }
}

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace fileutil
