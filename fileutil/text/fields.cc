#include "fileutil/text/fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fileutil {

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

// The 16 bytes at p, of which the first k (1 to 16) may be read, with the
// rest cleared. The load covers bytes past the k only inside the page of
// the last of them, where nothing can fault; the sanitizer would still call
// that an overflow.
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
  const char* const text = line.data();

  // The separators after position 0 (one there does not end field 1), as
  // many as the fields need; the bytes after the last of them are not read.
  uint16_t ends[kMaxCutFields];
  int found = 0;
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(separator);
  for (size_t at = 0; at < n && found < count; at += 16) {
    const size_t k = n - at < 16 ? n - at : 16;
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(LoadBlock(text + at, k), pattern))) &
        ((1u << k) - 1);
    if (at == 0) mask &= ~1u;
    while (mask != 0 && found < count) {
      ends[found++] = static_cast<uint16_t>(at + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#else
  for (size_t at = 1; at < n && found < count; ++at) {
    if (text[at] == separator) ends[found++] = static_cast<uint16_t>(at);
  }
#endif

  // Field k runs from just after separator k-1 to separator k, or to the
  // line's end; the fields after that one are empty. Each is copied to its
  // slot with the slot's bytes after it zero up to a 16-byte step, in whole
  // 16-byte stores where the processor has them.
  size_t start = 0;
  bool ran_out = n == 0;
  for (int k = 0; k < count; ++k) {
    if (ran_out) {
      fields_[k] = std::string_view();
      continue;
    }
    const size_t end = k < found ? ends[k] : n;
    const size_t size = std::min(end - start, kFieldTextSize - 1);
    char* slot = slots_[k];
#if defined(__SSE2__)
    for (size_t off = 0;; off += 16) {
      const size_t take = size - off < 16 ? size - off : 16;
      _mm_store_si128(reinterpret_cast<__m128i*>(slot + off),
                      take != 0 ? LoadBlock(text + start + off, take) : _mm_setzero_si128());
      if (take < 16) break;
    }
#else
    std::memcpy(slot, text + start, size);
    slot[size] = '\0';
#endif
    fields_[k] = std::string_view(slot, size);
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
