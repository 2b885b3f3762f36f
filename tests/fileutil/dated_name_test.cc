/*
 * Checks how date patterns in file names are filled in and how a new day is noticed. Most tests
 * pin the platform clock, so the results do not depend on the day of the run. The name tests pass
 * patterns through a helper that has them rewritten in place. The day tests move the clock under a
 * DayTracker and check its two dates, one for the load and one for the latest check. The last test
 * drops the pin and shifts the machine's clock through an environment variable.
 */
#include "fileutil/dated_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/support/host_double.h"

namespace {

// Holds the process's clock while in scope. The destructor removes the pin whatever was set
// before, so an inner ClockPin would also end an outer one.
class ClockPin {
 public:
  ClockPin(int year, int month, int day, int hour = 10, int minute = 0) {
    Set(year, month, day, hour, minute);
  }
  ~ClockPin() { platform::PinClockForTesting(nullptr); }
  // Replaces the pinned time without unpinning, which lets one test step across midnight.
  void Set(int year, int month, int day, int hour, int minute, int second = 0) {
    platform::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    platform::PinClockForTesting(&t);
  }
};

// The function overwrites its argument, so the pattern goes into a writable buffer first. The
// buffer starts zeroed and strncpy leaves its last byte alone, so the text stays terminated;
// patterns over 1023 bytes would be cut.
std::string Resolve(const std::string& pattern) {
  char name[1024] = {};
  std::strncpy(name, pattern.c_str(), sizeof(name) - 1);
  EXPECT_EQ(fileutil::ResolveDatedName(name), 0);
  return name;
}

struct NameCase {
  int year, month, day;
  const char* pattern;
  const char* expected;
};

// Longer patterns have to go first: were MMDD replaced before YYYYMMDD, "/d/YYYYMMDD" on 5 March
// would become "/d/YYYY0305".
TEST(ResolveDatedName, ReplacesEveryPatternInOrder) {
  const NameCase cases[] = {
      {2014, 3, 5, "/d/YYYYMMDD/etf.txt", "/d/20140305/etf.txt"},
      {2014, 3, 5, "etf_yymmdd.txt", "etf_140305.txt"},
      {2014, 3, 5, "x/mmdd/yyyymmdd", "x/0305/20140305"},
      {2014, 3, 5, "YYMMDD_yymmdd", "140305_140305"},
      {2014, 3, 5, "MMDDmmddMMDD", "030503050305"},
      {2014, 3, 5, "yyyyMMDD.txt", "yyyy0305.txt"},  // mixed case: only MMDD matches
      {2014, 3, 5, "no/patterns/here.etf", "no/patterns/here.etf"},
      {2014, 3, 5, "a/YYYYMMDD/b/YYYYMMDD", "a/20140305/b/20140305"},
      {2014, 3, 5, "", ""},
      // .MDD keeps ".M" for the month step; every ".M" gets the month character.
      {2026, 1, 7, "fund.MDD", "fund.107"},
      {2026, 2, 7, "fund.MDD", "fund.207"},
      {2026, 3, 7, "fund.MDD", "fund.307"},
      {2026, 4, 30, "fund.MDD", "fund.430"},
      {2026, 5, 1, "fund.MDD", "fund.501"},
      {2026, 6, 15, "fund.MDD", "fund.615"},
      {2026, 7, 31, "fund.MDD", "fund.731"},
      {2026, 8, 8, "fund.MDD", "fund.808"},
      {2026, 9, 9, "fund.MDD", "fund.909"},
      {2026, 10, 10, "fund.MDD", "fund.A10"},
      {2026, 11, 11, "fund.MDD", "fund.B11"},
      {2026, 12, 7, "fund.MDD", "fund.C07"},
      {2026, 12, 7, "/data/.Mirror/c1.M", "/data/.Cirror/c1.C"},  // every ".M", folders too
      {2026, 10, 2, "f.MDD.MDD", "f.A02.A02"},
      {2026, 12, 31, "YYYYMMDD.MDD", "20261231.C31"},
      {2000, 2, 29, "yymmdd", "000229"},
  };
  for (const NameCase& c : cases) {
    ClockPin pin(c.year, c.month, c.day);
    const std::string resolved = Resolve(c.pattern);
    EXPECT_EQ(resolved, c.expected)
        << c.pattern << " on " << c.year << "-" << c.month << "-" << c.day;
    // ResolveDatedName is given no buffer size, so a result longer than the pattern could overrun
    // a caller's array.
    EXPECT_EQ(resolved.size(), std::strlen(c.pattern)) << "the text keeps its length";
  }
}

TEST(ResolveDatedName, NullNameIsLoggedAndRefused) {
  testing_support::CapturedHost host;
  EXPECT_EQ(fileutil::ResolveDatedName(nullptr), -1);
  ASSERT_EQ(host.logs.size(), 1u);
  EXPECT_EQ(host.logs[0].level, 8);
  EXPECT_EQ(host.logs[0].text, "vonmar.dll...pFileName is NULL");
}

TEST(TodayText, EightDigitsOfTheLocalDate) {
  ClockPin pin(2026, 7, 4);
  char text[fileutil::kDateTextSize];
  // The filler makes a missing terminator show: the comparison would run on past the eight digits.
  std::memset(text, 'x', sizeof(text));
  fileutil::TodayText(text);
  EXPECT_STREQ(text, "20260704");
}

// DayChanged refreshes m_szCurDate and compares it with m_szLoadDate, which it never writes. The
// copy below therefore needs an earlier call to have filled the current date.
TEST(DayChanged, CompareOnlyReportsUntilTheLoaderRecordsTheDay) {
  ClockPin pin(2026, 12, 21, 23, 59);
  fileutil::DayTracker days;
  EXPECT_EQ(fileutil::DayChanged(days), -1) << "nothing loaded yet";
  EXPECT_EQ(fileutil::DayChanged(days), -1) << "still nothing loaded: a failed load retries";
  std::strcpy(days.m_szLoadDate, days.m_szCurDate);  // what a good load does
  EXPECT_EQ(fileutil::DayChanged(days), 0);
  pin.Set(2026, 12, 21, 23, 59, 59);
  EXPECT_EQ(fileutil::DayChanged(days), 0) << "same day, a second before midnight";
  pin.Set(2026, 12, 22, 0, 0, 0);
  EXPECT_EQ(fileutil::DayChanged(days), -1) << "midnight passed";
  EXPECT_EQ(fileutil::DayChanged(days), -1) << "compare only: reported until reloaded";
  EXPECT_STREQ(days.m_szCurDate, "20261222");
  EXPECT_STREQ(days.m_szLoadDate, "20261221");
}

TEST(DayChanged, CompareAndRecordReportsEachChangeOnce) {
  ClockPin pin(2026, 12, 31, 23, 59);
  fileutil::DayTracker days;
  // Records today as the load date, so the first check gives 0, unlike the fresh tracker above.
  fileutil::StartDayTracking(days);
  EXPECT_STREQ(days.m_szLoadDate, "20261231");
  EXPECT_EQ(fileutil::DayChangedAndRecord(days), 0);
  pin.Set(2027, 1, 1, 0, 0);
  EXPECT_EQ(fileutil::DayChangedAndRecord(days), -1) << "new year's midnight";
  EXPECT_EQ(fileutil::DayChangedAndRecord(days), 0) << "recorded: reported once";
  EXPECT_STREQ(days.m_szLoadDate, "20270101");
}

TEST(DayChanged, FollowsTheShiftedClockOfAHost) {
  // With no pin the clock is the machine's, shifted by the host's variable.
  platform::PinClockForTesting(nullptr);
  fileutil::DayTracker days;
  fileutil::StartDayTracking(days);
  // 86400 seconds is one full day, so the date changes whatever the hour of the run.
  ASSERT_TRUE(platform::SetEnvironmentValue(platform::kClockShiftVariable, "86400"));
  EXPECT_EQ(fileutil::DayChangedAndRecord(days), -1) << "a day later";
  // The variable outlives this test, so the shift is put back to zero. The check above is an
  // EXPECT, so this runs even if it fails.
  ASSERT_TRUE(platform::SetEnvironmentValue(platform::kClockShiftVariable, "0"));
}

}  // namespace
