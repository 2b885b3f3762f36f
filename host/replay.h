// Replaying a range of archived days in one run (--date FROM --to TO).
//
// The days run one after the other in one process: the module stays loaded
// and the clock steps to the next day between days, so that the module
// meets each midnight as in production and applies its own day-change
// rules. Each day's messages follow a marker line {"day": YYYYMMDD}; the
// day report and the summary JSON have one section per day.
#pragma once

#include <string>
#include <vector>

#include "host/message_json.h"
#include "host/run_summary.h"

namespace host {

struct CalendarDay {
  int year = 0, month = 0, day = 0;
  int Number() const { return year * 10000 + month * 100 + day; }  // YYYYMMDD
};

int DaysInMonth(int year, int month);
// Day of the week, 0 Sunday to 6 Saturday.
int WeekdayOf(const CalendarDay& day);
CalendarDay NextDay(const CalendarDay& day);

// The days from `from` to `to`, both included, Saturdays and Sundays left
// out with weekdays_only. Empty when to is before from.
std::vector<CalendarDay> DaysBetween(const CalendarDay& from, const CalendarDay& to,
                                     bool weekdays_only);

// The marker line that precedes a day's messages, with its line end.
std::string DayMarkerLine(const CalendarDay& day);

// What happened between two readings of one run's summary.
RunSummary SummarySince(const RunSummary& before, const RunSummary& after, int64_t ticks_per_pass);

// One day's section of the summary JSON.
struct DaySection {
  CalendarDay day;
  RunSummary summary;
  std::string report_text;  // the day report's table, when there is one
  Json entries;             // its rows, null without a report
  Json handlers;            // the report's handler rows and unplaced log lines
  Json unplaced_logs;
};
Json DaySectionJson(const DaySection& section);

// The day reports of the sections one after the other, to path ("-":
// standard error), replacing the file. False with the reason in *error.
bool WriteDayReports(const std::vector<DaySection>& sections, const std::string& path,
                     std::string* error);

}  // namespace host
