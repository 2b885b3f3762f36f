// The module's number conversions, the same bytes in, the same value out
// on every build (no locale, no C runtime).
//
// TextToDouble: leading blanks, an optional sign, decimal digits with an
// optional decimal point and an optional exponent ("e" or "E", an optional
// sign, digits); what follows is ignored. A value too large for a double is
// +-infinity, as the C library gives it; one too small to tell from zero is
// 0.0. Hexadecimal, "inf", "nan" and a text without a digit give 0.0.
//
// Two integer rules:
//
// LeadingDigitsToInt, for every integer a file's contents hold (counts,
// dates, sizes): the C library's atoi: leading blanks (space, \t \n \v \f
// \r), an optional sign, then decimal digits up to the first other byte; 0
// when there are none. A value past the 32-bit range is damage, not a
// number: it is held at 2147483647 or -2147483648.
//
// TextToInt, for the keys of section files read through the private-profile
// lookup (and its Linux copy): what that lookup gives for the same text:
// leading blanks and control bytes, then at most 29 bytes (the lookup's
// buffer): one sign, "0x" hexadecimal (also "0o" octal and "0b" binary),
// else decimal; digits up to the first other byte, added up modulo 2^32 and
// read as a signed 32-bit integer. An empty text gives 0 (the lookup gives
// its default there; callers decide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fileutil {

// kernel32 reads the value of an integer key into a buffer of this many
// characters, so only the first 29 bytes of the trimmed value count.
constexpr size_t kProfileIntTextSize = 30;

double TextToDouble(std::string_view text);
int32_t LeadingDigitsToInt(std::string_view text);
uint32_t TextToUnsigned(std::string_view text);
inline int32_t TextToInt(std::string_view text) {
  return static_cast<int32_t>(TextToUnsigned(text));
}

}  // namespace fileutil
