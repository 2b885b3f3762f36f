// The block kernels of the fast readers. Each comes in a vector form (SSE2
// on x86, NEON on ARM64) and a portable form of 64-bit words; all are
// compiled in every build (a vector form only where the target has it), the
// readers run the build's best form, and the tests run every form on the
// same tables.
//
// Contract of every kernel: it is handed the bytes that may be read and
// never loads past the page of the last of them (text/bytes.h, StaysInPage);
// bytes it loads past them are never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/bytes.h"
#include "text/gbk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// NEON is part of every ARM64 target (its across-vector adds are ARM64's).
#if defined(__aarch64__) && defined(__ARM_NEON)
#define TEXT_HAS_NEON 1
#include <arm_neon.h>
#endif

namespace text {

enum class KernelForm { kPortable, kSse2, kNeon };

#if defined(__SSE2__)
inline constexpr bool kHasSse2 = true;
#else
inline constexpr bool kHasSse2 = false;
#endif
#if defined(TEXT_HAS_NEON)
inline constexpr bool kHasNeon = true;
#else
inline constexpr bool kHasNeon = false;
#endif
inline constexpr KernelForm kBestForm =
    kHasSse2 ? KernelForm::kSse2 : (kHasNeon ? KernelForm::kNeon : KernelForm::kPortable);

// Whether form is compiled into this build.
inline constexpr bool HasForm(KernelForm form) {
  return form == KernelForm::kPortable || (form == KernelForm::kSse2 && kHasSse2) ||
         (form == KernelForm::kNeon && kHasNeon);
}

inline constexpr const char* FormName(KernelForm form) {
  return form == KernelForm::kSse2 ? "sse2" : (form == KernelForm::kNeon ? "neon" : "portable");
}

// 16 bytes of 0xFF then 16 zeros: the 16 bytes at kKeepFirst + 16 - k keep
// the first k bytes of a block and clear the rest.
alignas(16) inline constexpr unsigned char kKeepFirst[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// ---- CutBlock: one block of a separated line, copied and cut.
//
// The 16 bytes at out (16-byte aligned) get the first `valid` (1 to 16)
// bytes at in with every byte equal to separator stored as zero, and zeros
// past them. Returns, for the valid bytes, bit i of separators set when
// byte i is the separator and bit i of leads when it is a GBK lead byte
// (0x81..0xFE), so that a reader can tell a separator byte that ends a
// character (text::SecondBytesAfterLeads) without going back over the text.
// in may be read for `valid` bytes.
inline constexpr size_t kCutBlockBytes = 16;

struct CutBlockMasks {
  uint32_t separators = 0;
  uint32_t leads = 0;
};

inline CutBlockMasks CutBlockPortable(const char* in, size_t valid, char separator, char* out) {
  CutBlockMasks masks;
  for (size_t half = 0; half < 2; ++half) {
    const size_t at = half * 8;
    const size_t take = valid <= at ? 0 : (valid - at < 8 ? valid - at : 8);
    uint64_t word = 0;
    if (take == 8) {
      std::memcpy(&word, in + at, 8);
    } else if (take != 0) {
      std::memcpy(&word, in + at, take);
    }
    uint64_t hits = BytesEqual(word, static_cast<unsigned char>(separator));
    if (take < 8) hits &= take == 0 ? 0 : (~uint64_t{0} >> (64 - 8 * take));
    // Zeros past the valid bytes are no lead bytes.
    masks.leads |= static_cast<uint32_t>(GatherFlags(LeadByteFlags(word))) << at;
    word &= ~((hits >> 7) * 0xFF);  // each flagged byte cleared
    std::memcpy(out + at, &word, 8);
    masks.separators |= static_cast<uint32_t>(GatherFlags(hits)) << at;
  }
  return masks;
}

#if defined(__SSE2__)
namespace sse2 {

// The `valid` (1 to 16) bytes at p that may be read, as a block with the
// bytes past them cleared: one load when it stays inside the page of p or
// of p's last readable byte, else from a copy.
TEXT_WIDE_READS_INLINE __m128i LoadFirst(const char* p, size_t valid) {
  if (valid == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepFirst + 16 - valid));
  if (StaysInPage(p, 16) || StaysInPage(p + valid - 1, 16)) {
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keep);
  }
  alignas(16) char rest[16] = {};
  std::memcpy(rest, p, valid);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
}

}  // namespace sse2

inline CutBlockMasks CutBlockSse2(const char* in, size_t valid, char separator, char* out) {
  const __m128i v = sse2::LoadFirst(in, valid);
  __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(separator));
  _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_andnot_si128(hit, v));
  // Signed, the lead bytes 0x81..0xFE are the bytes above -128 (0x80) and
  // below -1 (0xFF); the zeros past the valid bytes are not.
  const __m128i lead =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-128)), _mm_cmplt_epi8(v, _mm_set1_epi8(-1)));
  const uint32_t in_block = valid == 16 ? 0xFFFFu : (1u << valid) - 1;
  CutBlockMasks masks;
  masks.separators = static_cast<uint32_t>(_mm_movemask_epi8(hit)) & in_block;
  masks.leads = static_cast<uint32_t>(_mm_movemask_epi8(lead));
  return masks;
}
#endif

#if defined(TEXT_HAS_NEON)
namespace neon {

// Bit i % 8 for byte i: a compare result (0xFF or 0) masked with it and
// added up per eight bytes gives one bit per byte, as SSE2's movemask does.
alignas(16) inline constexpr uint8_t kByteBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                      1, 2, 4, 8, 16, 32, 64, 128};

// Bit i set for each byte i of the compare result that is 0xFF.
inline uint32_t MoveMask(uint8x16_t hit) {
  const uint8x16_t bits = vandq_u8(hit, vld1q_u8(kByteBits));
  return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) |
         (static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8);
}

// The same for two compare results of 16 bytes each, a's bits in the low 16
// bits and b's in the high 16, in three rounds of pairwise adds (two
// MoveMasks take four across-vector adds).
inline uint32_t MoveMask2(uint8x16_t a, uint8x16_t b) {
  const uint8x16_t bits = vld1q_u8(kByteBits);
  const uint8x16_t s = vpaddq_u8(vandq_u8(a, bits), vandq_u8(b, bits));
  const uint8x16_t t = vpaddq_u8(s, s);
  return vgetq_lane_u32(vreinterpretq_u32_u8(vpaddq_u8(t, t)), 0);
}

// The same for four compare results of 64 consecutive bytes, each one's 16
// bits above the one before.
inline uint64_t MoveMask64(uint8x16_t h0, uint8x16_t h1, uint8x16_t h2, uint8x16_t h3) {
  const uint8x16_t bits = vld1q_u8(kByteBits);
  const uint8x16_t s01 = vpaddq_u8(vandq_u8(h0, bits), vandq_u8(h1, bits));
  const uint8x16_t s23 = vpaddq_u8(vandq_u8(h2, bits), vandq_u8(h3, bits));
  const uint8x16_t s = vpaddq_u8(s01, s23);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(s, s)), 0);
}

// The `valid` (1 to 16) bytes at p that may be read, as a block with the
// bytes past them cleared: one load when it stays inside the page of p or
// of p's last readable byte, else from a copy.
TEXT_WIDE_READS_INLINE uint8x16_t LoadFirst(const char* p, size_t valid) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  if (valid == 16) return vld1q_u8(bytes);
  const uint8x16_t keep = vld1q_u8(kKeepFirst + 16 - valid);
  if (StaysInPage(p, 16) || StaysInPage(p + valid - 1, 16)) {
    return vandq_u8(vld1q_u8(bytes), keep);
  }
  alignas(16) uint8_t rest[16] = {};
  std::memcpy(rest, p, valid);
  return vld1q_u8(rest);
}

}  // namespace neon

inline CutBlockMasks CutBlockNeon(const char* in, size_t valid, char separator, char* out) {
  const uint8x16_t v = neon::LoadFirst(in, valid);
  const uint8x16_t hit = vceqq_u8(v, vdupq_n_u8(static_cast<uint8_t>(separator)));
  vst1q_u8(reinterpret_cast<uint8_t*>(out), vbicq_u8(v, hit));
  // The zeros past the valid bytes are no lead bytes.
  const uint8x16_t lead =
      vandq_u8(vcgeq_u8(v, vdupq_n_u8(kGbkLeadFirst)), vcleq_u8(v, vdupq_n_u8(kGbkLeadLast)));
  const uint32_t in_block = valid == 16 ? 0xFFFFu : (1u << valid) - 1;
  const uint32_t both = neon::MoveMask2(hit, lead);
  CutBlockMasks masks;
  masks.separators = both & in_block;
  masks.leads = both >> 16;
  return masks;
}
#endif

template <KernelForm F>
inline CutBlockMasks CutBlock(const char* in, size_t valid, char separator, char* out) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return CutBlockSse2(in, valid, separator, out);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return CutBlockNeon(in, valid, separator, out);
#endif
  return CutBlockPortable(in, valid, separator, out);
}

// ---- FindLineText: where a line's text stops, and whether a marker stands
// in it.
//
// For the room bytes at p: length is the offset of the first CR, LF or NUL
// among them (room when there is none), marked whether `mark` (not NUL)
// stands before it. readable (at least room) bytes at p may be read: when
// 64 of them may, the first 64 are looked at in one step, so that a short
// line costs no branch on its length; past them, 16 at a time.
inline constexpr size_t kLineTextBlockBytes = 16;
inline constexpr size_t kLineTextFirstStep = 64;
struct LineText {
  size_t length = 0;
  bool marked = false;
};

TEXT_WIDE_READS_INLINE LineText FindLineTextPortable(const char* p, size_t room, size_t,
                                                     char mark) {
  LineText found{room, false};
  for (size_t at = 0; at < room; at += 8) {
    const size_t take = room - at < 8 ? room - at : 8;
    uint64_t word = 0;
    if (take == 8) {
      std::memcpy(&word, p + at, 8);
    } else {
      std::memcpy(&word, p + at, take);  // the zeros past the bytes stop the text past room
    }
    const uint64_t stops = BytesEqual(word, '\r') | BytesEqual(word, '\n') | ZeroBytesExact(word);
    const uint64_t marks = BytesEqual(word, static_cast<unsigned char>(mark));
    if (stops == 0) {
      found.marked = found.marked || marks != 0;
      continue;
    }
    const uint64_t first = stops & (~stops + 1);
    found.marked = found.marked || (marks & (first - 1)) != 0;
    const size_t end = at + static_cast<size_t>(FirstFlaggedByte(first));
    found.length = end < room ? end : room;
    return found;
  }
  return found;
}

#if defined(__SSE2__)
namespace sse2 {

// Bit i: byte i of the 16 bytes v is CR, LF or NUL (stops), or mark.
struct StopAndMarkBits {
  uint32_t stops;
  uint32_t marks;
};
inline StopAndMarkBits StopsAndMarks(__m128i v, __m128i marker) {
  const __m128i stop = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
      _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return StopAndMarkBits{static_cast<uint32_t>(_mm_movemask_epi8(stop)),
                         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, marker)))};
}

}  // namespace sse2

TEXT_WIDE_READS_INLINE LineText FindLineTextSse2(const char* p, size_t room, size_t readable,
                                                 char mark) {
  const __m128i marker = _mm_set1_epi8(mark);
  bool marked = false;
  size_t at = 0;
  if (readable >= kLineTextFirstStep) {
    // 64 bytes as two 32-bit halves (a 32-bit target holds each in one
    // register), the bits at room and past it cleared.
    uint32_t stops[2];
    uint32_t marks[2];
    for (size_t half = 0; half < 2; ++half) {
      const auto* q = reinterpret_cast<const __m128i*>(p + 32 * half);
      const sse2::StopAndMarkBits a = sse2::StopsAndMarks(_mm_loadu_si128(q), marker);
      const sse2::StopAndMarkBits b = sse2::StopsAndMarks(_mm_loadu_si128(q + 1), marker);
      const size_t in_half = room <= 32 * half ? 0 : room - 32 * half;
      const uint32_t keep = in_half >= 32 ? ~0u : (1u << in_half) - 1;
      stops[half] = (a.stops | b.stops << 16) & keep;
      marks[half] = (a.marks | b.marks << 16) & keep;
    }
    if ((stops[0] | stops[1]) != 0) {
      const uint32_t low_first = stops[0] & (~stops[0] + 1);
      if (low_first != 0) {
        return LineText{static_cast<size_t>(__builtin_ctz(stops[0])),
                        (marks[0] & (low_first - 1)) != 0};
      }
      const uint32_t high_first = stops[1] & (~stops[1] + 1);
      return LineText{32 + static_cast<size_t>(__builtin_ctz(stops[1])),
                      (marks[0] | (marks[1] & (high_first - 1))) != 0};
    }
    if (room <= kLineTextFirstStep) return LineText{room, (marks[0] | marks[1]) != 0};
    marked = (marks[0] | marks[1]) != 0;
    at = kLineTextFirstStep;
  }
  for (; at < room; at += 16) {
    const size_t valid = room - at < 16 ? room - at : 16;
    // The zeros LoadFirst puts past the bytes stop the text at room.
    const __m128i v = valid == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))
                                  : sse2::LoadFirst(p + at, valid);
    const sse2::StopAndMarkBits bits = sse2::StopsAndMarks(v, marker);
    if (bits.stops == 0) {
      marked = marked || bits.marks != 0;
      continue;
    }
    const uint32_t first = bits.stops & (~bits.stops + 1);
    marked = marked || (bits.marks & (first - 1)) != 0;
    const size_t end = at + static_cast<size_t>(__builtin_ctz(bits.stops));
    return LineText{end < room ? end : room, marked};
  }
  return LineText{room, marked};
}
#endif

#if defined(TEXT_HAS_NEON)
TEXT_WIDE_READS_INLINE LineText FindLineTextNeon(const char* p, size_t room, size_t, char mark) {
  const uint8x16_t cr = vdupq_n_u8('\r');
  const uint8x16_t lf = vdupq_n_u8('\n');
  const uint8x16_t marker = vdupq_n_u8(static_cast<uint8_t>(mark));
  bool marked = false;
  for (size_t at = 0; at < room; at += 16) {
    const size_t valid = room - at < 16 ? room - at : 16;
    const uint8x16_t v = valid == 16 ? vld1q_u8(reinterpret_cast<const uint8_t*>(p + at))
                                     : neon::LoadFirst(p + at, valid);
    const uint8x16_t stop = vorrq_u8(vorrq_u8(vceqq_u8(v, cr), vceqq_u8(v, lf)), vceqzq_u8(v));
    const uint32_t both = neon::MoveMask2(stop, vceqq_u8(v, marker));
    const uint32_t stops = both & 0xFFFFu;
    const uint32_t marks = both >> 16;
    if (stops == 0) {
      marked = marked || marks != 0;
      continue;
    }
    const uint32_t first = stops & (~stops + 1);
    marked = marked || (marks & (first - 1)) != 0;
    const size_t end = at + static_cast<size_t>(__builtin_ctz(stops));
    return LineText{end < room ? end : room, marked};
  }
  return LineText{room, marked};
}
#endif

template <KernelForm F>
TEXT_WIDE_READS_INLINE LineText FindLineText(const char* p, size_t room, size_t readable,
                                             char mark) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return FindLineTextSse2(p, room, readable, mark);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return FindLineTextNeon(p, room, readable, mark);
#endif
  return FindLineTextPortable(p, room, readable, mark);
}

// ---- ScanFieldEnds: where the fields of a line may end, and where its GBK
// lead bytes stand.
//
// For the n (0 to 64) bytes at p: bit i of ends is set when byte i is
// `separator` or NUL (a reader that terminates its fields in place finds its
// own terminators where separators stood), bit i of leads when byte i is a
// GBK lead byte (0x81..0xFE). readable (at least n) bytes at p may be read:
// a reader that knows more bytes follow the line spares the loads of its
// last block their page checks.
inline constexpr size_t kFieldEndBlockBytes = 64;
struct FieldEndMasks {
  uint64_t ends = 0;
  uint64_t leads = 0;
};

TEXT_WIDE_READS_INLINE FieldEndMasks ScanFieldEndsPortable(const char* p, size_t n, size_t,
                                                           char separator) {
  FieldEndMasks masks;
  for (size_t at = 0; at < n; at += 8) {
    const size_t take = n - at < 8 ? n - at : 8;
    uint64_t word = 0;
    if (take == 8) {
      std::memcpy(&word, p + at, 8);
    } else {
      std::memcpy(&word, p + at, take);
    }
    uint64_t ends =
        GatherFlags(BytesEqual(word, static_cast<unsigned char>(separator)) | ZeroBytesExact(word));
    if (take < 8) ends &= (uint64_t{1} << take) - 1;  // the zeros past the bytes
    masks.ends |= ends << at;
    masks.leads |= GatherFlags(LeadByteFlags(word)) << at;
  }
  return masks;
}

#if defined(__SSE2__)
TEXT_WIDE_READS_INLINE FieldEndMasks ScanFieldEndsSse2(const char* p, size_t n, size_t readable,
                                                       char separator) {
  const __m128i bar = _mm_set1_epi8(separator);
  const __m128i zero = _mm_setzero_si128();
  const __m128i above_0x80 = _mm_set1_epi8(-128);
  const __m128i below_0xff = _mm_set1_epi8(-1);
  // Four blocks with their masks in registers (two 32-bit halves, which a
  // 32-bit target holds in one register each).
  uint32_t ends[4] = {0, 0, 0, 0};
  uint32_t leads[4] = {0, 0, 0, 0};
  // With 64 readable bytes, all four blocks are loaded whatever n is: a
  // line's length costs no branch.
  const bool whole = readable >= kFieldEndBlockBytes;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 4
#endif
  for (size_t k = 0; k < 4; ++k) {
    const size_t at = 16 * k;
    if (!whole && at >= n) break;
    const __m128i v = whole || at + 16 <= readable
                          ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))
                          : sse2::LoadFirst(p + at, n - at < 16 ? n - at : 16);
    ends[k] = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, bar), _mm_cmpeq_epi8(v, zero))));
    const __m128i lead =
        _mm_and_si128(_mm_cmpgt_epi8(v, above_0x80), _mm_cmplt_epi8(v, below_0xff));
    leads[k] = static_cast<uint32_t>(_mm_movemask_epi8(lead));
  }
  // The bytes past n: zeros of LoadFirst, or bytes after the line.
  const uint32_t low = n >= 32 ? ~0u : (1u << n) - 1;
  const uint32_t high = n >= 64 ? ~0u : (n <= 32 ? 0u : (1u << (n - 32)) - 1);
  FieldEndMasks masks;
  masks.ends =
      uint64_t{(ends[0] | ends[1] << 16) & low} | uint64_t{(ends[2] | ends[3] << 16) & high} << 32;
  masks.leads = uint64_t{(leads[0] | leads[1] << 16) & low} |
                uint64_t{(leads[2] | leads[3] << 16) & high} << 32;
  return masks;
}
#endif

#if defined(TEXT_HAS_NEON)
TEXT_WIDE_READS_INLINE FieldEndMasks ScanFieldEndsNeon(const char* p, size_t n, size_t readable,
                                                       char separator) {
  const uint8x16_t bar = vdupq_n_u8(static_cast<uint8_t>(separator));
  FieldEndMasks masks;
  for (size_t at = 0; at < n; at += 16) {
    const size_t valid = n - at < 16 ? n - at : 16;
    const uint8x16_t v = at + 16 <= readable ? vld1q_u8(reinterpret_cast<const uint8_t*>(p + at))
                                             : neon::LoadFirst(p + at, valid);
    const uint8x16_t lead =
        vandq_u8(vcgeq_u8(v, vdupq_n_u8(kGbkLeadFirst)), vcleq_u8(v, vdupq_n_u8(kGbkLeadLast)));
    const uint32_t both = neon::MoveMask2(vorrq_u8(vceqq_u8(v, bar), vceqzq_u8(v)), lead);
    uint64_t hits = both & 0xFFFFu;
    uint64_t lead_bits = both >> 16;
    if (valid < 16) {
      hits &= (uint64_t{1} << valid) - 1;  // the bytes past n
      lead_bits &= (uint64_t{1} << valid) - 1;
    }
    masks.ends |= hits << at;
    masks.leads |= lead_bits << at;
  }
  return masks;
}
#endif

template <KernelForm F>
TEXT_WIDE_READS_INLINE FieldEndMasks ScanFieldEnds(const char* p, size_t n, size_t readable,
                                                   char separator) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return ScanFieldEndsSse2(p, n, readable, separator);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return ScanFieldEndsNeon(p, n, readable, separator);
#endif
  return ScanFieldEndsPortable(p, n, readable, separator);
}

// ---- CopyTextBlock: a block of a zero-terminated text copied whole.
//
// The 16 bytes at in, which may be read, are stored at out (16 bytes of
// room, any alignment). Returns the offset of the first zero byte among
// them, kTextBlockBytes when there is none. The caller keeps the loads in
// the text's page (StaysInPage) and counts only the bytes before the zero.
inline constexpr size_t kTextBlockBytes = 16;

TEXT_WIDE_READS_INLINE size_t CopyTextBlockPortable(const char* in, char* out) {
  uint64_t low;
  uint64_t high;
  std::memcpy(&low, in, 8);
  std::memcpy(&high, in + 8, 8);
  std::memcpy(out, &low, 8);
  std::memcpy(out + 8, &high, 8);
  if (const uint64_t zeros = FirstZeroByteFlags(low)) {
    return static_cast<size_t>(FirstFlaggedByte(zeros));
  }
  if (const uint64_t zeros = FirstZeroByteFlags(high)) {
    return 8 + static_cast<size_t>(FirstFlaggedByte(zeros));
  }
  return kTextBlockBytes;
}

#if defined(__SSE2__)
TEXT_WIDE_READS_INLINE size_t CopyTextBlockSse2(const char* in, char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  const auto zeros =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
  return zeros != 0 ? static_cast<size_t>(__builtin_ctz(zeros)) : kTextBlockBytes;
}
#endif

#if defined(TEXT_HAS_NEON)
TEXT_WIDE_READS_INLINE size_t CopyTextBlockNeon(const char* in, char* out) {
  const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(in));
  vst1q_u8(reinterpret_cast<uint8_t*>(out), v);
  const uint32_t zeros = neon::MoveMask(vceqzq_u8(v));
  return zeros != 0 ? static_cast<size_t>(__builtin_ctz(zeros)) : kTextBlockBytes;
}
#endif

template <KernelForm F>
TEXT_WIDE_READS_INLINE size_t CopyTextBlock(const char* in, char* out) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return CopyTextBlockSse2(in, out);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return CopyTextBlockNeon(in, out);
#endif
  return CopyTextBlockPortable(in, out);
}

// ---- CopyPlainBlock: a block copied whole, and which of its bytes a quoted
// text cannot hold as they are.
//
// The 16 bytes at in, which may be read, are stored at out (16 bytes of
// room, any alignment). Returns bit i set for each byte i that is not plain
// ASCII: a control byte (below 0x20), DEL (0x7F), a byte 0x80 and above, the
// quote '"' or the backslash. The caller keeps the loads in the page of the
// bytes it may read (StaysInPage) and uses only those.
inline constexpr size_t kPlainBlockBytes = 16;

// A flag in the high bit of each byte of w below 0x20 and maybe of bytes
// 0x80 and above (those are flagged anyway where this is used): the low
// seven bits plus 0x60 reach the high bit exactly when they are 0x20 or
// more, and never carry into the next byte.
inline constexpr uint64_t LowSevenBelowSpace(uint64_t w) {
  return ~((w & RepeatByte(0x7F)) + RepeatByte(0x60)) & RepeatByte(0x80);
}

inline uint64_t NotPlainFlags(uint64_t w) {
  return HighBitBytes(w) | LowSevenBelowSpace(w) | BytesEqual(w, 0x7F) | BytesEqual(w, '"') |
         BytesEqual(w, '\\');
}

TEXT_WIDE_READS_INLINE uint32_t CopyPlainBlockPortable(const char* in, char* out) {
  uint64_t low;
  uint64_t high;
  std::memcpy(&low, in, 8);
  std::memcpy(&high, in + 8, 8);
  std::memcpy(out, &low, 8);
  std::memcpy(out + 8, &high, 8);
  return static_cast<uint32_t>(GatherFlags(NotPlainFlags(low)) |
                               (GatherFlags(NotPlainFlags(high)) << 8));
}

#if defined(__SSE2__)
TEXT_WIDE_READS_INLINE uint32_t CopyPlainBlockSse2(const char* in, char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  // Signed bytes: below 0x20 holds for the controls and for 0x80 and above.
  const __m128i control = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  const __m128i not_plain =
      _mm_or_si128(_mm_or_si128(control, quote), _mm_or_si128(backslash, del));
  return static_cast<uint32_t>(_mm_movemask_epi8(not_plain));
}
#endif

#if defined(TEXT_HAS_NEON)
TEXT_WIDE_READS_INLINE uint32_t CopyPlainBlockNeon(const char* in, char* out) {
  const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(in));
  vst1q_u8(reinterpret_cast<uint8_t*>(out), v);
  // Unsigned bytes: 0x7F and above are DEL and every byte past ASCII.
  const uint8x16_t outside = vorrq_u8(vcltq_u8(v, vdupq_n_u8(0x20)), vcgeq_u8(v, vdupq_n_u8(0x7F)));
  const uint8x16_t quoted = vorrq_u8(vceqq_u8(v, vdupq_n_u8('"')), vceqq_u8(v, vdupq_n_u8('\\')));
  return neon::MoveMask(vorrq_u8(outside, quoted));
}
#endif

template <KernelForm F>
TEXT_WIDE_READS_INLINE uint32_t CopyPlainBlock(const char* in, char* out) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return CopyPlainBlockSse2(in, out);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return CopyPlainBlockNeon(in, out);
#endif
  return CopyPlainBlockPortable(in, out);
}

// ---- StoreBlocks: a text stored whole in zero-padded blocks.
//
// The n bytes at in, then zeros to the end of the 16-byte block that holds
// byte n (there is always at least one), written to out as TextBlocksBytes(n)
// bytes, one 16-byte store per block. A reader that loads 16 bytes of such a
// text at a block start (msgkit's short-text copy) is forwarded from one
// store. in may be read for n bytes.
inline constexpr size_t TextBlocksBytes(size_t n) {
  return (n / kTextBlockBytes + 1) * kTextBlockBytes;
}

namespace portable {

// The first `valid` (0 to 8) bytes at p, which may be read, as the low bytes
// of a word, the rest zero: one load when it stays inside the page of p.
TEXT_WIDE_READS_INLINE uint64_t LoadFirstWord(const char* p, size_t valid) {
  uint64_t word = 0;
  if (valid == 8) {
    std::memcpy(&word, p, 8);
  } else if (valid != 0 && StaysInPage(p, 8)) {
    std::memcpy(&word, p, 8);
    word &= (uint64_t{1} << (8 * valid)) - 1;
  } else if (valid != 0) {
    std::memcpy(&word, p, valid);
  }
  return word;
}

}  // namespace portable

TEXT_WIDE_READS_INLINE void StoreBlocksPortable(const char* in, size_t n, char* out) {
  const size_t bytes = TextBlocksBytes(n);
  for (size_t at = 0; at < bytes; at += 8) {
    const size_t valid = at >= n ? 0 : (n - at < 8 ? n - at : 8);
    const uint64_t word = portable::LoadFirstWord(in + at, valid);
    std::memcpy(out + at, &word, 8);
  }
}

#if defined(__SSE2__)
inline void StoreBlocksSse2(const char* in, size_t n, char* out) {
  const size_t bytes = TextBlocksBytes(n);
  for (size_t at = 0; at < bytes; at += kTextBlockBytes) {
    const size_t valid = at >= n ? 0 : (n - at < 16 ? n - at : 16);
    const __m128i block = valid == 0 ? _mm_setzero_si128() : sse2::LoadFirst(in + at, valid);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), block);
  }
}
#endif

#if defined(TEXT_HAS_NEON)
inline void StoreBlocksNeon(const char* in, size_t n, char* out) {
  const size_t bytes = TextBlocksBytes(n);
  for (size_t at = 0; at < bytes; at += kTextBlockBytes) {
    const size_t valid = at >= n ? 0 : (n - at < 16 ? n - at : 16);
    const uint8x16_t block = valid == 0 ? vdupq_n_u8(0) : neon::LoadFirst(in + at, valid);
    vst1q_u8(reinterpret_cast<uint8_t*>(out + at), block);
  }
}
#endif

template <KernelForm F>
inline void StoreBlocks(const char* in, size_t n, char* out) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return StoreBlocksSse2(in, n, out);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return StoreBlocksNeon(in, n, out);
#endif
  return StoreBlocksPortable(in, n, out);
}

// ---- StoreBlockInserting: one block of text with a byte put in.
//
// The n (0 to 16) bytes at in with `byte` inserted before byte `at` (at most
// n), stored as StoreBlocks stores a text of n + 1 bytes: TextBlocksBytes(n +
// 1) bytes at out, zero-padded, one store per block. A decimal's point goes
// in this way. in may be read for n bytes.
TEXT_WIDE_READS_INLINE void StoreBlockInsertingPortable(const char* in, size_t n, size_t at,
                                                        char byte, char* out) {
  // Two words of the text, then the bytes from `at` on moved up by one.
  uint64_t w[3] = {portable::LoadFirstWord(in, n < 8 ? n : 8),
                   portable::LoadFirstWord(in + 8, n > 8 ? n - 8 : 0), 0};
  const uint64_t b = static_cast<unsigned char>(byte);
  const size_t k = at / 8;  // the word the byte goes into
  const unsigned shift = static_cast<unsigned>(8 * (at % 8));
  const uint64_t below = shift == 0 ? 0 : (uint64_t{1} << shift) - 1;
  for (size_t i = 2; i > k; --i) w[i] = (w[i] << 8) | (w[i - 1] >> 56);
  w[k] = (w[k] & below) | (b << shift) | ((w[k] & ~below) << 8);
  std::memcpy(out, &w[0], 8);
  std::memcpy(out + 8, &w[1], 8);
  if (TextBlocksBytes(n + 1) > kTextBlockBytes) {
    const uint64_t none = 0;
    std::memcpy(out + 16, &w[2], 8);
    std::memcpy(out + 24, &none, 8);
  }
}

// Byte i is i: the lane numbers of a block.
alignas(16) inline constexpr unsigned char kLaneNumbers[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                               8, 9, 10, 11, 12, 13, 14, 15};

#if defined(__SSE2__)
inline void StoreBlockInsertingSse2(const char* in, size_t n, size_t at, char byte, char* out) {
  const __m128i v = n == 0 ? _mm_setzero_si128() : sse2::LoadFirst(in, n);
  const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneNumbers));
  const __m128i where = _mm_set1_epi8(static_cast<char>(at));
  const __m128i before = _mm_cmpgt_epi8(where, lanes);  // lanes below at: kept
  const __m128i here = _mm_cmpeq_epi8(lanes, where);    // lane at: the byte
  const __m128i after = _mm_andnot_si128(_mm_or_si128(before, here), _mm_set1_epi8(-1));
  const __m128i low =
      _mm_or_si128(_mm_or_si128(_mm_and_si128(v, before), _mm_and_si128(_mm_set1_epi8(byte), here)),
                   _mm_and_si128(_mm_slli_si128(v, 1), after));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  if (TextBlocksBytes(n + 1) > kTextBlockBytes) {
    // Byte 16 of the result: the text's last byte moved up, or the byte put
    // in after all 16.
    const __m128i high =
        at == 16 ? _mm_cvtsi32_si128(static_cast<unsigned char>(byte)) : _mm_srli_si128(v, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
  }
}
#endif

#if defined(TEXT_HAS_NEON)
inline void StoreBlockInsertingNeon(const char* in, size_t n, size_t at, char byte, char* out) {
  const uint8x16_t v = n == 0 ? vdupq_n_u8(0) : neon::LoadFirst(in, n);
  const uint8x16_t lanes = vld1q_u8(kLaneNumbers);
  const uint8x16_t where = vdupq_n_u8(static_cast<uint8_t>(at));
  // Lane i takes byte i below at and byte i - 1 above it (0xFF is -1).
  const uint8x16_t from = vaddq_u8(lanes, vcgtq_u8(lanes, where));
  const uint8x16_t low =
      vbslq_u8(vceqq_u8(lanes, where), vdupq_n_u8(static_cast<uint8_t>(byte)), vqtbl1q_u8(v, from));
  vst1q_u8(reinterpret_cast<uint8_t*>(out), low);
  if (TextBlocksBytes(n + 1) > kTextBlockBytes) {
    const uint8x16_t high = at == 16 ? vsetq_lane_u8(static_cast<uint8_t>(byte), vdupq_n_u8(0), 0)
                                     : vextq_u8(v, vdupq_n_u8(0), 15);
    vst1q_u8(reinterpret_cast<uint8_t*>(out + 16), high);
  }
}
#endif

template <KernelForm F>
inline void StoreBlockInserting(const char* in, size_t n, size_t at, char byte, char* out) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return StoreBlockInsertingSse2(in, n, at, byte, out);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return StoreBlockInsertingNeon(in, n, at, byte, out);
#endif
  return StoreBlockInsertingPortable(in, n, at, byte, out);
}

// ---- ScanFieldBlock: where the fields of a line end, and where a GBK
// character may start.
//
// For the n (0 to 64) bytes at p, which may be read: bit i of separators is
// set when byte i is `separator`, bit i of high when byte i has its high bit
// set (every GBK lead byte has). A separator just after a high byte may be
// the second byte of a character; any other one separates.
inline constexpr size_t kFieldBlockBytes = 64;
struct FieldBlockMasks {
  uint64_t separators = 0;
  uint64_t high = 0;
};

inline FieldBlockMasks ScanFieldBlockPortable(const char* p, size_t n, char separator) {
  FieldBlockMasks masks;
  for (size_t at = 0; at < n; at += 8) {
    const size_t take = n - at < 8 ? n - at : 8;
    uint64_t word = 0;
    if (take == 8) {
      std::memcpy(&word, p + at, 8);
    } else {
      std::memcpy(&word, p + at, take);
    }
    uint64_t hits = GatherFlags(BytesEqual(word, static_cast<unsigned char>(separator)));
    if (take < 8) hits &= (uint64_t{1} << take) - 1;  // the zeros past the bytes
    masks.separators |= hits << at;
    masks.high |= GatherFlags(HighBitBytes(word)) << at;
  }
  return masks;
}

#if defined(__SSE2__)
inline FieldBlockMasks ScanFieldBlockSse2(const char* p, size_t n, char separator) {
  FieldBlockMasks masks;
  const __m128i wanted = _mm_set1_epi8(separator);
  for (size_t at = 0; at < n; at += 16) {
    const size_t take = n - at < 16 ? n - at : 16;
    const __m128i v = sse2::LoadFirst(p + at, take);
    uint64_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
    if (take < 16) hits &= (uint64_t{1} << take) - 1;  // the zeros past the bytes
    masks.separators |= hits << at;
    masks.high |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(v))} << at;
  }
  return masks;
}
#endif

#if defined(TEXT_HAS_NEON)
inline FieldBlockMasks ScanFieldBlockNeon(const char* p, size_t n, char separator) {
  FieldBlockMasks masks;
  const uint8x16_t wanted = vdupq_n_u8(static_cast<uint8_t>(separator));
  const uint8x16_t high_bit = vdupq_n_u8(0x80);
  for (size_t at = 0; at < n; at += 16) {
    const size_t take = n - at < 16 ? n - at : 16;
    const uint8x16_t v = neon::LoadFirst(p + at, take);
    uint64_t hits = neon::MoveMask(vceqq_u8(v, wanted));
    if (take < 16) hits &= (uint64_t{1} << take) - 1;  // the zeros past the bytes
    masks.separators |= hits << at;
    masks.high |= uint64_t{neon::MoveMask(vcgeq_u8(v, high_bit))} << at;
  }
  return masks;
}
#endif

template <KernelForm F>
inline FieldBlockMasks ScanFieldBlock(const char* p, size_t n, char separator) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return ScanFieldBlockSse2(p, n, separator);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return ScanFieldBlockNeon(p, n, separator);
#endif
  return ScanFieldBlockPortable(p, n, separator);
}

// ---- SameTerminated: a terminated text against one kept in a padded area.
//
// Whether the terminated text at text equals the one kept in area: a
// terminated text of fewer than area_bytes bytes (a multiple of 16), zeros
// after its terminator. text is read up to its terminator and no further
// than area_bytes; a block of it is loaded whole only where that stays in
// its page. false when text has no terminator inside area_bytes.
inline constexpr size_t kSameTerminatedBlockBytes = 16;

inline bool SameTerminatedBytes(const char* text, const char* area, size_t from,
                                size_t area_bytes) {
  for (size_t i = from; i < area_bytes; ++i) {
    if (text[i] != area[i]) return false;
    if (text[i] == '\0') return true;
  }
  return false;  // the area's text is terminated inside it, text is not
}

TEXT_WIDE_READS_INLINE bool SameTerminatedPortable(const char* text, const char* area,
                                                   size_t area_bytes) {
  size_t i = 0;
  for (; i < area_bytes; i += 8) {
    if (!StaysInPage(text + i, 8)) break;
    uint64_t word = 0;
    uint64_t want = 0;
    std::memcpy(&word, text + i, 8);
    std::memcpy(&want, area + i, 8);
    const uint64_t zeros = FirstZeroByteFlags(word);
    if (zeros == 0) {
      if (word != want) return false;
      continue;
    }
    // The bytes up to and including text's terminator.
    const unsigned first = static_cast<unsigned>(FirstFlaggedByte(zeros));
    const uint64_t mask = first == 7 ? ~uint64_t{0} : (uint64_t{1} << (8 * (first + 1))) - 1;
    return ((word ^ want) & mask) == 0;
  }
  return SameTerminatedBytes(text, area, i, area_bytes);
}

#if defined(__SSE2__)
TEXT_WIDE_READS_INLINE bool SameTerminatedSse2(const char* text, const char* area,
                                               size_t area_bytes) {
  size_t i = 0;
  for (; i < area_bytes; i += 16) {
    if (!StaysInPage(text + i, 16)) break;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + i));
    const uint32_t zeros =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const uint32_t differ =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))) ^ 0xFFFFu;
    if (zeros == 0) {
      if (differ != 0) return false;
      continue;
    }
    // The bytes up to and including text's terminator.
    return (differ & (zeros ^ (zeros - 1))) == 0;
  }
  return SameTerminatedBytes(text, area, i, area_bytes);
}
#endif

#if defined(TEXT_HAS_NEON)
TEXT_WIDE_READS_INLINE bool SameTerminatedNeon(const char* text, const char* area,
                                               size_t area_bytes) {
  size_t i = 0;
  for (; i < area_bytes; i += 16) {
    if (!StaysInPage(text + i, 16)) break;
    const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(text + i));
    const uint8x16_t want = vld1q_u8(reinterpret_cast<const uint8_t*>(area + i));
    const uint32_t zeros = neon::MoveMask(vceqzq_u8(v));
    const uint32_t differ = neon::MoveMask(vceqq_u8(v, want)) ^ 0xFFFFu;
    if (zeros == 0) {
      if (differ != 0) return false;
      continue;
    }
    return (differ & (zeros ^ (zeros - 1))) == 0;
  }
  return SameTerminatedBytes(text, area, i, area_bytes);
}
#endif

template <KernelForm F>
inline bool SameTerminated(const char* text, const char* area, size_t area_bytes) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return SameTerminatedSse2(text, area, area_bytes);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return SameTerminatedNeon(text, area, area_bytes);
#endif
  return SameTerminatedPortable(text, area, area_bytes);
}

// ---- ByteBlockMask: where one byte stands in a block.
//
// For the n (1 to 16) bytes at p, which may be read: bit i of the result is
// set when byte i is `byte`. A 32-bit mask, so that the i686 build steps
// through its bits with 32-bit operations.
inline constexpr size_t kByteBlockBytes = 16;

inline uint32_t ByteBlockMaskPortable(const char* p, size_t n, char byte) {
  uint32_t mask = 0;
  for (size_t at = 0; at < n; at += 8) {
    const size_t take = n - at < 8 ? n - at : 8;
    uint64_t word = 0;
    if (take == 8) {
      std::memcpy(&word, p + at, 8);
    } else {
      std::memcpy(&word, p + at, take);
    }
    uint64_t hits = GatherFlags(BytesEqual(word, static_cast<unsigned char>(byte)));
    if (take < 8) hits &= (uint64_t{1} << take) - 1;  // the zeros past the bytes
    mask |= static_cast<uint32_t>(hits) << at;
  }
  return mask;
}

#if defined(__SSE2__)
inline uint32_t ByteBlockMaskSse2(const char* p, size_t n, char byte) {
  const __m128i v = sse2::LoadFirst(p, n);
  const uint32_t hits =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(byte))));
  return n == 16 ? hits : hits & ((1u << n) - 1);  // the zeros past the bytes
}
#endif

#if defined(TEXT_HAS_NEON)
inline uint32_t ByteBlockMaskNeon(const char* p, size_t n, char byte) {
  const uint8x16_t v = neon::LoadFirst(p, n);
  const uint32_t hits = neon::MoveMask(vceqq_u8(v, vdupq_n_u8(static_cast<uint8_t>(byte))));
  return n == 16 ? hits : hits & ((1u << n) - 1);
}
#endif

template <KernelForm F>
inline uint32_t ByteBlockMask(const char* p, size_t n, char byte) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return ByteBlockMaskSse2(p, n, byte);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return ByteBlockMaskNeon(p, n, byte);
#endif
  return ByteBlockMaskPortable(p, n, byte);
}

// ---- ScanFieldBlock32: ScanFieldBlock over 32 bytes, in 32-bit masks.
//
// For the n (0 to 32) bytes at p, which may be read: the masks
// ScanFieldBlock gives for them, each in 32 bits. The i686 build splits
// lines with it: there every 64-bit shift and bit scan takes several
// instructions.
inline constexpr size_t kFieldBlock32Bytes = 32;
struct FieldBlock32Masks {
  uint32_t separators = 0;
  uint32_t high = 0;
};

inline FieldBlock32Masks ScanFieldBlock32Portable(const char* p, size_t n, char separator) {
  const FieldBlockMasks wide = ScanFieldBlockPortable(p, n, separator);
  return FieldBlock32Masks{static_cast<uint32_t>(wide.separators),
                           static_cast<uint32_t>(wide.high)};
}

#if defined(__SSE2__)
inline FieldBlock32Masks ScanFieldBlock32Sse2(const char* p, size_t n, char separator) {
  FieldBlock32Masks masks;
  if (n == 0) return masks;
  const __m128i wanted = _mm_set1_epi8(separator);
  const size_t low_take = n < 16 ? n : 16;
  const __m128i low = sse2::LoadFirst(p, low_take);
  uint32_t separators = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)));
  uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(low));
  if (n > 16) {
    const __m128i upper = sse2::LoadFirst(p + 16, n - 16);
    separators |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(upper, wanted))) << 16;
    high |= static_cast<uint32_t>(_mm_movemask_epi8(upper)) << 16;
  }
  if (n < 32) separators &= (1u << n) - 1;  // the zeros past the bytes
  masks.separators = separators;
  masks.high = high;
  return masks;
}
#endif

#if defined(TEXT_HAS_NEON)
inline FieldBlock32Masks ScanFieldBlock32Neon(const char* p, size_t n, char separator) {
  const FieldBlockMasks wide = ScanFieldBlockNeon(p, n, separator);
  return FieldBlock32Masks{static_cast<uint32_t>(wide.separators),
                           static_cast<uint32_t>(wide.high)};
}
#endif

template <KernelForm F>
inline FieldBlock32Masks ScanFieldBlock32(const char* p, size_t n, char separator) {
#if defined(__SSE2__)
  if constexpr (F == KernelForm::kSse2) return ScanFieldBlock32Sse2(p, n, separator);
#endif
#if defined(TEXT_HAS_NEON)
  if constexpr (F == KernelForm::kNeon) return ScanFieldBlock32Neon(p, n, separator);
#endif
  return ScanFieldBlock32Portable(p, n, separator);
}

}  // namespace text
