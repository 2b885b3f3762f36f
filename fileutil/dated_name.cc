#include "fileutil/dated_name.h"

#include <cstdio>
#include <cstring>

#include "fileutil/text/text_copy.h"
#include "platform/platform.h"
#include "plugin/services/host_services.h"

namespace fileutil {
namespace {

char MonthCharacter(int month) {
  static const char kMonths[] = "123456789ABC";
  return month >= 1 && month <= 12 ? kMonths[month - 1] : '0';
}

// Overwrites every occurrence of pattern, searching again from the start
// after each match, with the bytes of replacement (same length).
void ReplaceAll(char* name, const char* pattern, const char* replacement) {
  const size_t length = std::strlen(pattern);
  for (char* hit = std::strstr(name, pattern); hit != nullptr; hit = std::strstr(name, pattern)) {
    std::memcpy(hit, replacement, length);
  }
}

}  // namespace

void TodayText(char* buffer) {
  const platform::LocalTime now = platform::Now();
  std::snprintf(buffer, kDateTextSize, "%04d%02d%02d", now.year % 10000, now.month, now.day);
}

int ResolveDatedName(char* name) {
  if (name == nullptr) {
    plugin::WriteLog("pFileName is NULL", plugin::kLogError);
    return -1;
  }
  const platform::LocalTime now = platform::Now();
  char d[kDateTextSize];
  std::snprintf(d, sizeof(d), "%04d%02d%02d", now.year % 10000, now.month, now.day);

  ReplaceAll(name, "YYYYMMDD", d);
  ReplaceAll(name, "yyyymmdd", d);
  ReplaceAll(name, "YYMMDD", d + 2);
  ReplaceAll(name, "yymmdd", d + 2);
  ReplaceAll(name, "MMDD", d + 4);
  ReplaceAll(name, "mmdd", d + 4);
  const char month_day[] = {'.', 'M', d[6], d[7], '\0'};
  ReplaceAll(name, ".MDD", month_day);
  const char month[] = {'.', MonthCharacter(now.month), '\0'};
  ReplaceAll(name, ".M", month);
  return 0;
}

int DayChanged(DayTracker& days) {
  TodayText(days.m_szCurDate);
  return std::strcmp(days.m_szCurDate, days.m_szLoadDate) != 0 ? -1 : 0;
}

int DayChangedAndRecord(DayTracker& days) {
  TodayText(days.m_szCurDate);
  if (std::strcmp(days.m_szCurDate, days.m_szLoadDate) == 0) return 0;
  CopyText(days.m_szLoadDate, TextOf(days.m_szCurDate));
  return -1;
}

void StartDayTracking(DayTracker& days) {
  TodayText(days.m_szCurDate);
  CopyText(days.m_szLoadDate, TextOf(days.m_szCurDate));
}

}  // namespace fileutil
