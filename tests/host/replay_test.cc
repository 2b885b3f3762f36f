// The pieces of a replay over days and of a compare of two modules.
#include "host/replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compare_modules.h"

namespace host {
namespace {

// Turns days into plain integers, {2026, 12, 21} into 20261221, so that expected lists are short
// to write and readable when a check fails.
std::vector<int> Numbers(const std::vector<CalendarDay>& days) {
  std::vector<int> numbers;
  for (const CalendarDay& day : days) numbers.push_back(day.Number());
  return numbers;
}

TEST(Replay, DaysBetweenStepsOverMonthsYearsAndWeekends) {
  struct Case {
    CalendarDay from, to;
    bool weekdays;
    std::vector<int> days;
  };
  // Both ends belong to the range, and a start after the end gives no days. 2024 has a 29
  // February; 2100 does not, being divisible by 100 but not by 400.
  const Case cases[] = {
      {{2026, 12, 21}, {2026, 12, 23}, false, {20261221, 20261222, 20261223}},
      {{2026, 12, 21}, {2026, 12, 21}, false, {20261221}},
      {{2026, 12, 22}, {2026, 12, 21}, false, {}},
      {{2026, 12, 30}, {2027, 1, 2}, false, {20261230, 20261231, 20270101, 20270102}},
      {{2024, 2, 28}, {2024, 3, 1}, false, {20240228, 20240229, 20240301}},
      {{2100, 2, 28}, {2100, 3, 1}, false, {21000228, 21000301}},
      // Friday 25 December 2026 to Tuesday 29: the weekend left out.
      {{2026, 12, 25}, {2026, 12, 29}, true, {20261225, 20261228, 20261229}},
      {{2026, 12, 26}, {2026, 12, 27}, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Numbers(DaysBetween(c.from, c.to, c.weekdays)), c.days)
        << c.from.Number() << " to " << c.to.Number();
  }
}

TEST(Replay, WeekdayOfKnownDays) {
  struct Case {
    CalendarDay day;
    int weekday;
  };
  // Weekdays count from Sunday as 0 to Saturday as 6. 29 February 2000 exists because 2000 is
  // divisible by 400.
  const Case cases[] = {{{1970, 1, 1}, 4},   {{2000, 2, 29}, 2},  {{2026, 12, 21}, 1},
                        {{2026, 12, 27}, 0}, {{2199, 12, 31}, 2}, {{2024, 3, 9}, 6}};
  for (const Case& c : cases) EXPECT_EQ(WeekdayOf(c.day), c.weekday) << c.day.Number();
}

TEST(Replay, SummarySinceCountsOnlyTheDay) {
  RunSummary before, after;
  before.ticks = 40;
  before.messages = {{112205, 7}, {112229, 45}};
  before.logs = {{2, 1}};
  after.ticks = 80;
  after.messages = {{112205, 13}, {112229, 90}, {112206, 6}};
  after.logs = {{2, 1}, {8, 3}};
  after.unknown_messages = 1;
  // The last argument is the ticks of one pass: 80 - 40 = 40 ticks, and 40 / 20 = 2 passes.
  const RunSummary day = SummarySince(before, after, 20);
  EXPECT_EQ(day.ticks, 40);
  EXPECT_EQ(day.passes, 2);
  // 112205 gives 13 - 7 = 6 and 112229 gives 90 - 45 = 45; 112206 is missing before and counts
  // from zero.
  EXPECT_EQ(day.messages, (std::map<int32_t, int64_t>{{112205, 6}, {112206, 6}, {112229, 45}}));
  // Level 2 did not grow, so it is left out and not listed with 0.
  EXPECT_EQ(day.logs, (std::map<int, int64_t>{{8, 3}}));
  EXPECT_EQ(day.unknown_messages, 1);
  EXPECT_EQ(DayMarkerLine(CalendarDay{2024, 3, 5}), "{\"day\": 20240305}\n");
}

TEST(CompareModules, EachRunGetsItsOwnFileNames) {
  struct Case {
    const char* path;
    const char* with_a;
  };
  // The suffix goes before the last dot of the file name. A dot in a folder name, after either
  // kind of slash, or at the start of the name does not count as an extension.
  const Case cases[] = {
      {"day.log", "day.a.log"},
      {"out/day.jsonl", "out/day.a.jsonl"},
      {"day", "day.a"},
      {"./run.d/day", "./run.d/day.a"},
      {"C:\\runs.x\\day", "C:\\runs.x\\day.a"},
      {".hidden", ".hidden.a"},
      {"logs/.hidden", "logs/.hidden.a"},
      {"day.tar.gz", "day.tar.a.gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithSuffix(c.path, "a"), c.with_a) << c.path;
}

}  // namespace
}  // namespace host
