// Dated file names and the day-change check.
//
// Configured paths carry date patterns that name a new file each day.
// ResolveDatedName rewrites them in place with today's local date from the
// platform clock (one date per call): YYYYMMDD, yyyymmdd, YYMMDD, yymmdd,
// MMDD, mmdd, then .MDD (the DD only), then every .M gets the month character
// '1'..'9', 'A'..'C'. The text keeps its length.
#pragma once

namespace fileutil {

constexpr int kDateTextSize = 16;  // "YYYYMMDD" and a terminator, with room to spare

// Writes today's date "YYYYMMDD" into buffer (kDateTextSize bytes).
void TodayText(char* buffer);

// Replaces the date patterns of name in place. 0, or -1 (logged as
// "pFileName is NULL") when name is null.
int ResolveDatedName(char* name);

// The two date texts of a handler that follows the day: both empty at first.
struct DayTracker {
  char m_szCurDate[kDateTextSize] = {};   // rewritten at every check
  char m_szLoadDate[kDateTextSize] = {};  // the day of the last load
};

// Compare only (C1, C2): writes today into m_szCurDate; -1 when it differs
// from m_szLoadDate, else 0. The loader records the day after a good load.
int DayChanged(DayTracker& days);

// Compare and record (PCF): as above, but on a change today is copied into
// m_szLoadDate, so the change is reported once.
int DayChangedAndRecord(DayTracker& days);

// Sets both days to today (the PCF handler's prepare step).
void StartDayTracking(DayTracker& days);

}  // namespace fileutil
