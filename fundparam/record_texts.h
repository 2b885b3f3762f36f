// The fields of a fixed-layout fund record, cut from the record line over
// views, and the texts of one record as the packer takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/bytes.h"

namespace fundparam {

// Decimal fields: 14 characters of integer part, then 2 of fraction.
constexpr size_t kIntegerDigits = 14;
constexpr size_t kFractionDigits = 2;

// The bytes [offset, offset + length) of a record line, clipped to the
// line: a field beyond the end of a short line is empty.
inline std::string_view FixedField(std::string_view line, size_t offset, size_t length) {
  if (offset >= line.size()) return std::string_view();
  return line.substr(offset, length);
}

// The texts of one record's fields as the packer takes them, cut straight
// from the record line: each text is terminated and starts a 16-byte block
// of its own, its blocks stored whole and padded with zeros, so that the
// packer's loads of a text (one 16-byte load for a short one, 8-byte words
// for the others) are forwarded from whole stores. Valid until Clear. A
// text that does not fit in the room left is given as "" (the layouts check
// at compile time that theirs fit: SlotBytes).
class RecordTexts {
 public:
  // A new-layout C1 record takes 496 bytes: two names (48 each), ten
  // decimals (32 each), two dates and three short fields (16 each).
  static constexpr size_t kBytes = 512;

  // The bytes a text of size bytes takes: its blocks with the terminator.
  static constexpr size_t SlotBytes(size_t size) { return (size / kBlock + 1) * kBlock; }

  void Clear() { used_ = 0; }

  // A copy of text, whose bytes may be read up to readable_end (the end of
  // the line it lies in, at or after the text's end): whole words are read
  // while they lie within it.
  const char* Put(std::string_view text, const char* readable_end) {
    const size_t size = text.size();
    const size_t bytes = SlotBytes(size);
    char* out = Reserve(bytes);
    if (out == nullptr) return "";
    for (size_t at = 0; at < bytes; at += kBlock) {
      const uint64_t low = at < size ? LoadWord(text.data() + at, size - at, readable_end) : 0;
      const uint64_t high =
          at + kWord < size ? LoadWord(text.data() + at + kWord, size - at - kWord, readable_end)
                            : 0;
      StoreBlock(out + at, low, high);
    }
    return out;
  }
  const char* Put(std::string_view text) { return Put(text, text.data() + text.size()); }

  // The field [offset, offset + length) of line without its spaces.
  const char* Text(std::string_view line, size_t offset, size_t length) {
    return Put(text::TrimSpaces(FixedField(line, offset, length)), line.data() + line.size());
  }

  // The decimal field [offset, offset + length) of line: without its
  // spaces, its first 14 characters, ".", then the next 2.
  const char* Decimal(std::string_view line, size_t offset, size_t length) {
    const std::string_view digits = text::TrimSpaces(FixedField(line, offset, length));
    const char* readable_end = line.data() + line.size();
    const size_t n = digits.size() < kDigits ? digits.size() : kDigits;
    const size_t bytes = SlotBytes(n + 1);  // the digits and the point
    char* out = Reserve(bytes);
    if (out == nullptr) return "";
    // The text is at most 17 bytes and its terminator: three words, in
    // registers until they are stored.
    uint64_t w0 = n != 0 ? LoadWord(digits.data(), n, readable_end) : 0;
    uint64_t w1 = n > kWord ? LoadWord(digits.data() + kWord, n - kWord, readable_end) : 0;
    uint64_t w2 = 0;
    const uint64_t point = '.';
    if (n < kWord) {
      w0 |= point << (8 * n);
    } else if (n <= kIntegerDigits) {
      w1 |= point << (8 * (n - kWord));
    } else {
      // The fraction (bytes 14 and 15) moves up by one for the point.
      const uint64_t fraction = w1 >> 48;
      w1 = (w1 & 0x0000FFFFFFFFFFFFULL) | (point << 48) | (fraction << 56);
      w2 = fraction >> 8;
    }
    StoreBlock(out, w0, w1);
    if (bytes > kBlock) StoreBlock(out + kBlock, w2, 0);
    return out;
  }

 private:
  static constexpr size_t kWord = 8;
  static constexpr size_t kBlock = 16;
  static constexpr size_t kDigits = kIntegerDigits + kFractionDigits;
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "a text's first byte is the low byte of its first word");

  // The first min(left, 8) bytes at from as the low bytes of a word, the
  // rest zero; a whole word is read when it lies within readable_end.
  static uint64_t LoadWord(const char* from, size_t left, const char* readable_end) {
    uint64_t word = 0;
    if (readable_end - from >= static_cast<ptrdiff_t>(kWord)) {
      std::memcpy(&word, from, kWord);
      if (left < kWord) word &= (uint64_t{1} << (8 * left)) - 1;
    } else {
      std::memcpy(&word, from, left < kWord ? left : kWord);
    }
    return word;
  }

  // The 16 bytes low, high at out as one store.
  static void StoreBlock(char* out, uint64_t low, uint64_t high) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
    std::memcpy(out, &low, kWord);
    std::memcpy(out + kWord, &high, kWord);
#endif
  }

  // The next free bytes (a whole number of blocks); null when they do not
  // fit.
  char* Reserve(size_t bytes) {
    if (bytes > kBytes - used_) return nullptr;
    char* out = bytes_ + used_;
    used_ += bytes;
    return out;
  }

  alignas(kBlock) char bytes_[kBytes];
  size_t used_ = 0;
};

}  // namespace fundparam
