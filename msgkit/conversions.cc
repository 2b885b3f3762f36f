#include "msgkit/conversions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace msgkit {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The end of the text: size bytes or the first zero byte.
const char* TextEnd(const char* text, size_t size) {
  if (text == nullptr) return nullptr;
  const void* zero = std::memchr(text, 0, size);
  return zero != nullptr ? static_cast<const char*>(zero) : text + size;
}

// For a number from_chars found out of range: does its magnitude lie above
// 1 (overflow) rather than below (underflow)? Decided from the digits'
// position and the exponent, which is all that matters at the extremes.
bool Overflows(const char* p, const char* end, bool hex) {
  long long position = 0;  // digits (or hex digits) before the point, net of leading zeros
  bool seen_nonzero = false;
  bool after_point = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!(hex ? IsHexDigit(c) : IsDigit(c))) break;
    if (c != '0') seen_nonzero = true;
    if (!after_point && seen_nonzero) ++position;
    if (after_point && !seen_nonzero) --position;
  }
  long long exponent = 0;
  if (p < end && (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E'))) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < end && IsDigit(*p); ++p) {
      if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (hex) position *= 4;
  return position + exponent > 0;
}

}  // namespace

size_t FormatInteger(int32_t value, char* buf) {
  const auto result = std::to_chars(buf, buf + 12, value);
  return static_cast<size_t>(result.ptr - buf);
}

size_t FormatFixed(double value, int scale, char* buf) {
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  const auto result =
      std::to_chars(buf, buf + kFixedTextRoom, value, std::chars_format::fixed, scale);
  if (result.ec != std::errc()) return 0;
  return static_cast<size_t>(result.ptr - buf);
}

int32_t ParseInteger(const char* text, size_t size) {
  const char* end = TextEnd(text, size);
  if (end == nullptr) return 0;
  const char* p = text;
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t magnitude = 0;
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (; p < end && IsDigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(magnitude);
}

double ParseNumber(const char* text, size_t size) {
  const char* end = TextEnd(text, size);
  if (end == nullptr) return 0.0;
  const char* p = text;
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p == '-' || *p == '+') return 0.0;
  bool hex = false;
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // "0x" with no hexadecimal digit after it is the number 0 followed by text.
    if (end - p > 2 && (IsHexDigit(p[2]) || (p[2] == '.' && end - p > 3 && IsHexDigit(p[3])))) {
      hex = true;
      p += 2;
    }
  }
  double value = 0.0;
  const auto result =
      std::from_chars(p, end, value, hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = Overflows(p, end, hex) ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

}  // namespace msgkit
