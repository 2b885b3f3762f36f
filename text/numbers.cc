#include "text/numbers.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace fileutil {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of the decimal number at the start of s (digits, an optional
// point and fraction, an optional exponent with digits), or 0.
size_t DecimalLength(std::string_view s) {
  size_t i = 0;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Whether the decimal number s (as DecimalLength measured it, out of the
// double range) is too large rather than too small: its first significant
// digit, moved by the exponent, stands at the units or before them.
bool AtLeastOne(std::string_view s) {
  long long position = 0;  // of the first significant digit: 1 the units, 0 the tenths
  bool significant = false;
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (significant || s[i] != '0') ++position, significant = true;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      if (significant) continue;
      if (s[i] == '0') {
        --position;
      } else {
        significant = true;
      }
    }
  }
  if (!significant) return false;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    constexpr long long kFar = 1000000000LL;  // far past every double either way
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      if (exponent < kFar) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

}  // namespace

double TextToDouble(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t length = DecimalLength(text);
  if (length == 0) return 0.0;
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + length, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range && AtLeastOne(text.substr(0, length))) {
    value = std::numeric_limits<double>::infinity();
  } else if (error != std::errc() || end != text.data() + length) {
    return 0.0;
  }
  return negative ? -value : value;
}

int32_t LeadingDigitsToInt(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Past the range the digits stop counting: the value is held at its end.
  // In 32 bits, as the 32-bit build's registers hold it: a total of at most
  // kPastRange / 10 takes one more digit below 2^32.
  constexpr uint32_t kPastRange = uint32_t{1} << 31;
  uint32_t total = 0;
  for (char c : s) {
    if (!IsDigit(c)) break;
    total = total > kPastRange / 10 ? kPastRange : total * 10 + static_cast<uint32_t>(c - '0');
    if (total > kPastRange) total = kPastRange;
  }
  if (negative)
    return total >= kPastRange ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(total);
  return total >= kPastRange ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(total);
}

uint32_t TextToUnsigned(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  s = s.substr(0, kProfileIntTextSize - 1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  uint32_t base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    if (s[1] == 'x') base = 16;
    if (s[1] == 'o') base = 8;
    if (s[1] == 'b') base = 2;
    if (base != 10) s.remove_prefix(2);
  }
  uint32_t total = 0;
  for (char c : s) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    total = total * base + digit;
  }
  return negative ? 0u - total : total;
}

}  // namespace fileutil
