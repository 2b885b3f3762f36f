// The module's number conversions on arbitrary bytes. Where the input is a
// plain decimal number (what the C library's strtod takes without meeting a
// hexadecimal prefix, "inf" or "nan") and strtod reports no range error,
// TextToDouble must give strtod's value bit for bit; whatever the input,
// it never gives an infinity or a NaN. TextToInt must see only the first 29
// bytes after the blanks, as the profile lookup does.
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
  if (!std::isfinite(value)) std::abort();
  // strtod wants a terminated text; a NUL inside ends it early, and the
  // comparison then uses the text before it.
  const std::string text(input.substr(0, input.find('\0')));
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double expected = std::strtod(start, &end);
  if (errno != 0) return;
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
