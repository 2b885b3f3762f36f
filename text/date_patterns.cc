#include "text/date_patterns.h"

#include <cstdio>
#include <cstring>

namespace text {
namespace {

// "YYYYMMDD" and a terminator, with room for snprintf's view of the year.
constexpr int kDigitsSize = 16;

// Overwrites every occurrence of pattern, searching again from the start
// after each match, with the bytes of replacement (same length).
void ReplaceAll(char* name, const char* pattern, const char* replacement) {
  const size_t length = std::strlen(pattern);
  for (char* hit = std::strstr(name, pattern); hit != nullptr; hit = std::strstr(name, pattern)) {
    std::memcpy(hit, replacement, length);
  }
}

}  // namespace

char MonthCharacter(int month) {
  static const char kMonths[] = "123456789ABC";
  return month >= 1 && month <= 12 ? kMonths[month - 1] : '0';
}

void ApplyDatePatterns(char* name, int year, int month, int day) {
  char d[kDigitsSize];
  std::snprintf(d, sizeof(d), "%04d%02d%02d", year % 10000, month, day);

  ReplaceAll(name, "YYYYMMDD", d);
  ReplaceAll(name, "yyyymmdd", d);
  ReplaceAll(name, "YYMMDD", d + 2);
  ReplaceAll(name, "yymmdd", d + 2);
  ReplaceAll(name, "MMDD", d + 4);
  ReplaceAll(name, "mmdd", d + 4);
  const char month_day[] = {'.', 'M', d[6], d[7], '\0'};
  ReplaceAll(name, ".MDD", month_day);
  const char month_text[] = {'.', MonthCharacter(month), '\0'};
  ReplaceAll(name, ".M", month_text);
}

}  // namespace text
