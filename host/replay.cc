/*
 * Steps through calendar days and turns the running counters of one run into figures per day.
 * DaysBetween walks the range with NextDay and filters with WeekdayOf; SummarySince subtracts an
 * earlier reading from a later one, so the counters need no reset between days. The resulting
 * sections go out as JSON through DaySectionJson and as text through WriteDayReports. Dates are
 * taken as valid: the month indexes the tables directly and must be 1 to 12.
 */
#include "host/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A century year is leap only when 400 divides it: 2000 is, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int WeekdayOf(const CalendarDay& day) {
  // Sakamoto's rule: the month's offset, years counted from March.
  static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 2024-03-01 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5,
  // a Friday.
  const int year = day.month < 3 ? day.year - 1 : day.year;
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[day.month - 1] + day.day) % 7;
}

CalendarDay NextDay(const CalendarDay& day) {
  CalendarDay next = day;
  if (next.day < DaysInMonth(next.year, next.month)) {
    ++next.day;
  } else if (next.month < 12) {
    ++next.month;
    next.day = 1;
  } else {
    ++next.year;
    next.month = 1;
    next.day = 1;
  }
  return next;
}

std::vector<CalendarDay> DaysBetween(const CalendarDay& from, const CalendarDay& to,
                                     bool weekdays_only) {
  std::vector<CalendarDay> days;
  for (CalendarDay day = from; day.Number() <= to.Number(); day = NextDay(day)) {
    const int weekday = WeekdayOf(day);
    if (weekdays_only && (weekday == 0 || weekday == 6)) continue;
    days.push_back(day);
  }
  return days;
}

std::string DayMarkerLine(const CalendarDay& day) {
  return "{\"day\": " + std::to_string(day.Number()) + "}\n";
}

RunSummary SummarySince(const RunSummary& before, const RunSummary& after, int64_t ticks_per_pass) {
  RunSummary since;
  since.ticks = after.ticks - before.ticks;
  // Integer division drops an unfinished pass: 30 ticks at 12 a pass give 2. ticks_per_pass must
  // not be zero.
  since.passes = since.ticks / ticks_per_pass;
  // A key the earlier reading lacks counts from 0, and a key whose count did not change is left
  // out, so a section lists what happened in its own span.
  auto subtract = [](const auto& later, const auto& earlier, auto* out) {
    for (const auto& [key, count] : later) {
      const auto found = earlier.find(key);
      const int64_t difference = count - (found == earlier.end() ? 0 : found->second);
      if (difference != 0) (*out)[key] = difference;
    }
  };
  subtract(after.messages, before.messages, &since.messages);
  subtract(after.logs, before.logs, &since.logs);
  subtract(after.results, before.results, &since.results);
  since.unknown_messages = after.unknown_messages - before.unknown_messages;
  since.elapsed_ms = after.elapsed_ms - before.elapsed_ms;
  return since;
}

Json DaySectionJson(const DaySection& section) {
  Json json = Json::object();
  json["day"] = section.day.Number();
  const Json counts = section.summary.ToJson();
  for (const auto& item : counts.items()) json[item.key()] = item.value();
  if (!section.entries.is_null()) {
    json["entries"] = section.entries;
    json["handlers"] = section.handlers;
    json["unplaced_logs"] = section.unplaced_logs;
  }
  return json;
}

bool WriteDayReports(const std::vector<DaySection>& sections, const std::string& path,
                     std::string* error) {
  std::string text;
  for (const DaySection& section : sections) {
    if (!text.empty()) text += "\n";
    text += section.report_text;
  }
  const bool to_stderr = path == "-";
  std::FILE* file = to_stderr ? stderr : std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Standard error is flushed and stays open for the rest of the process. A file is closed even
  // after a short write, and the result of closing counts, because buffered bytes may fail to
  // reach the disk only then.
  if ((to_stderr ? std::fflush(file) : std::fclose(file)) != 0 || !written) {
    *error = to_stderr ? "cannot write the day report to standard error" : "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace host
