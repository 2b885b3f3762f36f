// Byte-level rules shared by every reader of the module's 8-bit texts and by
// msgkit: the GBK byte classes, space trimming, the page rule of wide reads
// and the word tricks of the readers that take eight bytes at a time. A
// reader never writes its own test for any of these. The bounded copy into
// fixed buffers is text/text_copy.h; the block kernels are text/kernels.h.
//
// The texts are GBK (code page 936): a double-byte character is a lead byte
// 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Marks a function that loads a whole word or block of which only the first
// bytes belong to the text it reads: such a load never leaves the page of a
// byte that may be read (StaysInPage), so it cannot fault, but the address
// sanitizer would report the bytes past the object. The bytes past the text
// are never used.
#if defined(__GNUC__) || defined(__clang__)
#define TEXT_WIDE_READS __attribute__((no_sanitize_address))
#else
#define TEXT_WIDE_READS
#endif

// The same for a small function that runs for every text: inline in a
// normal build; apart (a function the sanitizer does not check cannot be
// inlined into one it checks) under the address sanitizer. Either form may
// stand in a header.
#if defined(__SANITIZE_ADDRESS__)
#define TEXT_WIDE_READS_INLINE __attribute__((no_sanitize_address)) inline
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEXT_WIDE_READS_INLINE __attribute__((no_sanitize_address)) inline
#endif
#endif
#if !defined(TEXT_WIDE_READS_INLINE) && (defined(__GNUC__) || defined(__clang__))
#define TEXT_WIDE_READS_INLINE __attribute__((always_inline)) inline
#elif !defined(TEXT_WIDE_READS_INLINE)
#define TEXT_WIDE_READS_INLINE inline
#endif

namespace text {

// ---- GBK byte classes

inline constexpr unsigned char kGbkLeadFirst = 0x81;
inline constexpr unsigned char kGbkLeadLast = 0xFE;
inline constexpr unsigned char kGbkTrailFirst = 0x40;
inline constexpr unsigned char kGbkTrailLast = 0xFE;
inline constexpr unsigned char kGbkTrailGap = 0x7F;  // inside the trail range, never a trail

inline constexpr bool IsGbkLead(unsigned char b) { return b >= kGbkLeadFirst && b <= kGbkLeadLast; }
inline constexpr bool IsGbkTrail(unsigned char b) {
  return b >= kGbkTrailFirst && b <= kGbkTrailLast && b != kGbkTrailGap;
}

// ---- Spaces

// text without its leading and trailing spaces (only ' '); empty when text
// is empty or all spaces. Fields are a few bytes wide and mostly start and
// end in a digit or a letter, so two short loops beat a general search.
inline std::string_view TrimSpaces(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first != last && *first == ' ') ++first;
  while (last != first && last[-1] == ' ') --last;
  return std::string_view(first, static_cast<size_t>(last - first));
}

// ---- The page rule of wide reads

// The smallest page of every target (x86, x86-64 and ARM64 Linux, 32-bit
// Windows). Memory is mapped in whole pages, so a load that stays inside
// the page of a byte that may be read cannot fault, whatever object the
// other bytes belong to.
inline constexpr uintptr_t kPageBytes = 4096;

// Whether a load of width bytes (at most kPageBytes) at p stays inside the
// page of p's first byte.
inline bool StaysInPage(const void* p, size_t width) {
  return (reinterpret_cast<uintptr_t>(p) & (kPageBytes - 1)) <= kPageBytes - width;
}

// ---- Word tricks (eight bytes at a time, little-endian: byte i of a text
// is byte i of the word loaded from it, so its first byte is the lowest)

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "words are read from the low end: every target is little-endian");

// The word with each byte b.
inline constexpr uint64_t RepeatByte(unsigned char b) { return 0x0101010101010101ULL * b; }

// A flag in the high bit of each zero byte of w, and maybe in bytes above
// the first zero one (never below it): the lowest flag is exact, so it
// marks the first zero byte. Two operations fewer than ZeroBytesExact.
inline constexpr uint64_t FirstZeroByteFlags(uint64_t w) {
  return (w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL;
}

// A flag in the high bit of exactly the zero bytes of w.
inline constexpr uint64_t ZeroBytesExact(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// A flag in the high bit of exactly the bytes of w equal to b.
inline constexpr uint64_t BytesEqual(uint64_t w, unsigned char b) {
  return ZeroBytesExact(w ^ RepeatByte(b));
}

// The flags of a flag word (high bits) gathered into 8 bits: bit i for
// byte i.
inline constexpr uint64_t GatherFlags(uint64_t flags) {
  return ((flags >> 7) * 0x0102040810204080ULL) >> 56;
}

// The byte index of the lowest flag of a flag word that is not zero.
inline int FirstFlaggedByte(uint64_t flags) { return __builtin_ctzll(flags) / 8; }

// A flag in the high bit of each byte with its high bit set (GBK and UTF-8
// bytes; ASCII has none).
inline constexpr uint64_t HighBitBytes(uint64_t w) { return w & 0x8080808080808080ULL; }

}  // namespace text
