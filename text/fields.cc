#include "text/fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/gbk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fileutil {
namespace {

// The first separator at or after from that ends the field starting at
// field_start: a separator byte that is the second byte of a double-byte
// character (the field's characters read from its start) does not.
size_t FindSeparator(std::string_view line, char separator, size_t field_start, size_t from) {
  size_t chars_from = field_start;
  for (;;) {
    const size_t at = from > line.size() ? std::string_view::npos : line.find(separator, from);
    if (at == std::string_view::npos || !text::IsSecondByte(line.data(), chars_from, at)) return at;
    chars_from = at + 1;
    from = at + 1;
  }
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
    size_t end = FindSeparator(line, separator, start, from);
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
    size_t end = FindSeparator(line, separator, start, from);
    if (end == std::string_view::npos) end = line.size();
    if (k == n) return line.substr(start, std::min(end - start, kFieldTextSize - 1));
    if (end >= line.size()) return {};  // separators ran out
    start = end + 1;
    from = start;
  }
}

#if defined(__SSE2__)
namespace {

#if defined(__GNUC__)
#define UNCHECKED_READS __attribute__((no_sanitize_address))
#else
#define UNCHECKED_READS
#endif

// 16 bytes of 0xFF then 16 zeros: the 16 bytes at kValidBytes + 16 - k keep
// the first k bytes of a block and clear the rest.
alignas(16) constexpr unsigned char kValidBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The smallest page of the targets: a load that stays inside the page of a
// byte that may be read does not fault.
constexpr uintptr_t kPageBytes = 4096;

// Loads of 16 bytes from the k (1 to 16) bytes at p that may be read,
// with the bytes past them cleared. When a load from the last readable byte
// stays inside that byte's page, no load from an earlier byte can fault
// either, and every load is a plain one; otherwise a load that would pass
// that page is made from a copy. The plain loads cover bytes past the k,
// which the sanitizer would call an overflow.
class BlockLoader {
 public:
  // The n bytes at text may be read.
  BlockLoader(const char* text, size_t n)
      : plain_(n != 0 &&
               (reinterpret_cast<uintptr_t>(text + n - 1) & (kPageBytes - 1)) <= kPageBytes - 16),
        end_(text + n) {}

  UNCHECKED_READS __m128i Load(const char* p, size_t k) const {
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kValidBytes + 16 - k));
    if (plain_ || end_ - p >= 16 ||
        (reinterpret_cast<uintptr_t>(p) & (kPageBytes - 1)) <= kPageBytes - 16) {
      return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keep);
    }
    alignas(16) char rest[16] = {};
    std::memcpy(rest, p, k);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
  }

 private:
  bool plain_;
  const char* end_;
};

#undef UNCHECKED_READS

}  // namespace
#endif

void CutLine::Split(std::string_view line, char separator, int count) {
  if (count > kMaxCutFields) count = kMaxCutFields;
  const size_t n = line.size() < kCutLineBytes ? line.size() : kCutLineBytes;
  const char* const text = line.data();

  // Field k runs from just after separator k-1 to separator k, or to the
  // line's end; the fields after that one are empty. A separator at
  // position 0 does not end field 1. The bytes after the separator that
  // ends the last field wanted are not needed.
  int k = 0;
  size_t start = 0;
  // A character start at or after the field's start: the field's
  // characters are read from there when a separator byte may be the second
  // byte of one.
  size_t chars_from = 0;
  auto end_field = [&](size_t end) {
    fields_[k++] = std::string_view(bytes_ + start, std::min(end - start, kFieldTextSize - 1));
    start = end + 1;
    chars_from = start;
  };
  // Whether the separator byte at at is the second byte of a character
  // (then it stays in the field).
  auto in_character = [&](size_t at) {
    if (!text::IsSecondByte(text, chars_from, at)) return false;
    chars_from = at + 1;
    return true;
  };
#if defined(__SSE2__)
  // One pass, 16 bytes at a time: each block is copied in one store with
  // its separators stored as zeros and the bytes past the line's end as
  // zeros, so that the copy terminates the fields itself and a reader of a
  // field a word at a time loads what whole stores wrote (a word over a
  // byte stored on its own waits for that store).
  const __m128i pattern = _mm_set1_epi8(separator);
  // One block at at: stored, and its separators (those of its first
  // `valid` bytes) ending fields; true once the last field wanted is found.
  auto block = [&](size_t at, __m128i v, unsigned valid) {
    __m128i hit = _mm_cmpeq_epi8(v, pattern);
    if (at == 0) hit = _mm_and_si128(hit, _mm_set_epi32(-1, -1, -1, -256));
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes_ + at), _mm_andnot_si128(hit, v));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) & valid; mask != 0;
         mask &= mask - 1) {
      const size_t end = at + static_cast<size_t>(__builtin_ctz(mask));
      if (in_character(end)) {
        bytes_[end] = separator;  // stored as a zero with the block
        continue;
      }
      end_field(end);
      if (k == count) return true;
    }
    return false;
  };
  size_t at = 0;
  for (; at + 16 <= n; at += 16) {
    if (block(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), 0xFFFFu)) return;
  }
  if (at < n) {
    const size_t take = n - at;
    if (block(at, BlockLoader(text, n).Load(text + at, take), (1u << take) - 1)) return;
  }
  // A line that ends on a 16-byte step is terminated like the others
  // (n <= kCutLineBytes - 15 here).
  if (n % 16 == 0) _mm_store_si128(reinterpret_cast<__m128i*>(bytes_ + n), _mm_setzero_si128());
#else
  std::memcpy(bytes_, text, n);
  bytes_[n] = '\0';
  for (size_t at = 1; at < n; ++at) {
    if (text[at] != separator || in_character(at)) continue;
    bytes_[at] = '\0';
    end_field(at);
    if (k == count) return;
  }
#endif
  if (k < count) end_field(n);
  while (k < count) fields_[k++] = std::string_view();
}

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace fileutil
