// The module's number conversions on arbitrary bytes. Where the input is a
// plain decimal number (what the C library's strtod takes without meeting a
// hexadecimal prefix, "inf" or "nan") and strtod reports no range error, or
// reports one with an infinity, TextToDouble must give strtod's value bit for
// bit; whatever the input, it never gives a NaN, nor an infinity where
// strtod does not. TextToInt must see only the first 29 bytes after the
// blanks, as the profile lookup does. LeadingDigitsToInt must give strtol's
// value held inside the 32-bit range.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/numbers.h"

namespace {

bool IsDecimalByte(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

void CheckDouble(std::string_view input) {
  const double value = fileutil::TextToDouble(input);
  if (std::isnan(value)) std::abort();
  // strtod wants a terminated text; a NUL inside ends it early, and the
  // comparison then uses the text before it.
  const std::string text(input.substr(0, input.find('\0')));
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double expected = std::strtod(start, &end);
  const bool infinite = errno == ERANGE && std::isinf(expected);
  if (std::isinf(fileutil::TextToDouble(text)) && !infinite) std::abort();
  if (errno != 0 && !infinite) return;
  const char* p = start;
  while (p < end && std::strchr(" \t\n\v\f\r", *p) != nullptr) ++p;
  for (; p < end; ++p) {
    if (!IsDecimalByte(*p)) return;  // hexadecimal, "inf", "nan"
  }
  if (fileutil::TextToDouble(text) != expected ||
      std::signbit(fileutil::TextToDouble(text)) != std::signbit(expected)) {
    std::abort();
  }
}

void CheckInt(std::string_view input) {
  std::string_view rest = input;
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
  const std::string_view counted = rest.substr(0, fileutil::kProfileIntTextSize - 1);
  if (fileutil::TextToInt(input) != fileutil::TextToInt(counted)) std::abort();

  const std::string text(input.substr(0, input.find('\0')));
  errno = 0;
  const long long expected = std::strtoll(text.c_str(), nullptr, 10);
  const long long held = expected > INT32_MAX   ? INT32_MAX
                         : expected < INT32_MIN ? INT32_MIN
                                                : expected;
  // strtoll takes a "0x" prefix only with base 16, so base 10 reads as atoi.
  if (fileutil::LeadingDigitsToInt(text) != held) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool c_locale = std::setlocale(LC_NUMERIC, "C") != nullptr;
  (void)c_locale;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckDouble(input);
  CheckInt(input);
  return 0;
}
