#include "fileutil/text/fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fileutil {
namespace {

#if !defined(__SSE2__)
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

// The word's bytes in memory order from its lowest byte up.
uint64_t LittleEndian(uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(v);
#else
  return v;
#endif
}

// Copies the len bytes of line at offset at (len <= kScanBlock) to the
// same offset of out and gives a mask of those bytes that equal separator
// (bit i: byte at + i). Nothing before line or past at + len is read. The
// copy keeps the separators; Split's readers terminate fields themselves.
uint64_t CopyAndFind(const char* line, size_t at, size_t len, char* out, char separator) {
  uint64_t mask = 0;
  size_t off = 0;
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
  return mask;
}
#endif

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

#if defined(__SSE2__)
namespace {

// 16 bytes of 0xFF then 16 zeros: the 16 bytes at kValidBytes + 16 - k keep
// the first k bytes of a block and clear the rest.
alignas(16) constexpr unsigned char kValidBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The smallest page of the targets: a load that stays inside the page of a
// byte that may be read does not fault.
constexpr uintptr_t kPageBytes = 4096;

// The 16 bytes of line at p, of which the first k (1 to 16) are the line's
// and the rest zero. The load covers bytes past the line only inside the
// page of its last byte, where nothing can fault; the sanitizer would
// still call that an overflow.
#if defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
__m128i
LoadBlock(const char* p, size_t k) {
  if (k == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i v;
  if ((reinterpret_cast<uintptr_t>(p) & (kPageBytes - 1)) <= kPageBytes - 16) {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    alignas(16) char rest[16] = {};
    std::memcpy(rest, p, k);
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
  }
  return _mm_and_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kValidBytes + 16 - k)));
}

}  // namespace
#endif

void CutLine::Split(std::string_view line, char separator, int count) {
  if (count > kMaxCutFields) count = kMaxCutFields;
  const size_t n = line.size() < kCutLineBytes ? line.size() : kCutLineBytes;

  // One pass, a block at a time: each block is copied and searched for the
  // separators after position 0 (one there does not end field 1), as many
  // as the fields need; the bytes after the last of them are not needed.
  uint16_t ends[kMaxCutFields];
  int found = 0;
  bytes_[0] = '\0';
#if defined(__SSE2__)
  // Whole 16-byte stores, with every separator found stored as a zero and
  // the bytes past the line's end as zeros, so that the copy terminates the
  // fields itself and a reader of the fields a word at a time loads words
  // that single stores wrote (a word over a byte stored on its own waits
  // for that store).
  const __m128i pattern = _mm_set1_epi8(separator);
  size_t at = 0;
  for (; at < n && found < count; at += 16) {
    const size_t k = n - at < 16 ? n - at : 16;
    const __m128i v = LoadBlock(line.data() + at, k);
    __m128i hit = _mm_cmpeq_epi8(v, pattern);
    if (at == 0) hit = _mm_and_si128(hit, _mm_set_epi32(-1, -1, -1, -256));
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes_ + at), _mm_andnot_si128(hit, v));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) & ((1u << k) - 1);
    while (mask != 0 && found < count) {
      ends[found++] = static_cast<uint16_t>(at + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
  // The whole line was copied and it ends on a 16-byte step: its end is
  // terminated like the copy's rest (n <= kCutLineBytes - 15 here).
  if (found < count && at == n && n % 16 == 0) {
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes_ + n), _mm_setzero_si128());
  }
#else
  for (size_t at = 0; at < n && found < count; at += kScanBlock) {
    const size_t len = n - at < kScanBlock ? n - at : kScanBlock;
    uint64_t mask = CopyAndFind(line.data(), at, len, bytes_, separator);
    if (at == 0) mask &= ~uint64_t{1};
    while (mask != 0 && found < count) {
      ends[found++] = static_cast<uint16_t>(at + static_cast<size_t>(CountTrailingZeros(mask)));
      mask &= mask - 1;
    }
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
