/*
 * Formats today's local date and compares it as text with a remembered day. DayChanged leaves
 * m_szLoadDate alone, so it reports the change again until the caller updates that field;
 * DayChangedAndRecord and StartDayTracking update it themselves.
 */
#include "fileutil/dated_name.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "text/date_patterns.h"
#include "text/text_copy.h"

namespace fileutil {

void TodayText(char* buffer) {
  const platform::LocalTime now = platform::Now();
  // The remainder keeps the year to four digits: 2025, 3, 7 gives 20250307.
  std::snprintf(buffer, kDateTextSize, "%04d%02d%02d", now.year % 10000, now.month, now.day);
}

int ResolveDatedName(char* name) {
  if (name == nullptr) {
    plugin::WriteLog("pFileName is NULL", plugin::kLogError);
    return -1;
  }
  const platform::LocalTime now = platform::Now();
  text::ApplyDatePatterns(name, now.year, now.month, now.day);
  return 0;
}

int DayChanged(DayTracker& days) {
  TodayText(days.m_szCurDate);
  // An m_szLoadDate that is still empty differs too, giving -1.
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
