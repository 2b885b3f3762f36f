// The clock: pinning, the shift variable, ShiftToDate; environment and path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

// Checks that Now gives a pinned time first and otherwise the real date moved by the shift
// variable. ShiftToDate supplies the shift as a number; the tests store it as text in the
// environment, read the clock back and compare dates as the YYYYMMDD strings that DateOf builds.
// The pin and the variable belong to the whole process, so the fixture clears both around its
// tests. The last two tests cover environment values and the path of the running program.
std::string DateOf(const platform::LocalTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  return text;
}

// SetUp clears the variable because the test process may inherit one from whoever started it;
// TearDown clears it along with the pin so that no later test runs on a moved clock.
class Clock : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetEnvironmentValue(platform::kClockShiftVariable, nullptr); }
  void TearDown() override {
    platform::PinClockForTesting(nullptr);
    platform::SetEnvironmentValue(platform::kClockShiftVariable, nullptr);
  }
};

TEST_F(Clock, PinnedTimeIsReturnedAsIsAndWinsOverTheShift) {
  const platform::LocalTime fixed{2014, 3, 5, 23, 59, 58, 999};
  platform::PinClockForTesting(&fixed);
  platform::SetEnvironmentValue(platform::kClockShiftVariable, "86400");
  const platform::LocalTime t = platform::Now();
  EXPECT_EQ(DateOf(t), "20140305");
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.millisecond, 999);
}

TEST_F(Clock, RealClockLooksLikeALocalTime) {
  const platform::LocalTime t = platform::Now();
  EXPECT_GE(t.year, 2024);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.second, 59);
  EXPECT_LE(t.millisecond, 999);
}

TEST_F(Clock, ShiftToDateReplaysThatDay) {
  // 29 February 2000 exists because 2000 divides by 400. 1900-01-01 and 2199-12-31 are the ends of
  // the accepted range: the next test sees the days just outside them refused.
  const int dates[][3] = {{2014, 3, 5}, {2000, 2, 29}, {2199, 12, 31}, {1900, 1, 1}, {2030, 10, 7}};
  for (const auto& d : dates) {
    const std::string shift = std::to_string(platform::ShiftToDate(d[0], d[1], d[2]));
    ASSERT_TRUE(platform::SetEnvironmentValue(platform::kClockShiftVariable, shift.c_str()));
    char want[16];
    std::snprintf(want, sizeof want, "%04d%02d%02d", d[0], d[1], d[2]);
    EXPECT_EQ(DateOf(platform::Now()), want) << shift;
  }
}

TEST_F(Clock, ImpossibleDatesGiveNoShift) {
  // 2100 divides by 100 but not by 400, so it has no 29 February.
  const int dates[][3] = {{2014, 2, 29}, {2100, 2, 29}, {2014, 4, 31},  {2014, 0, 1},
                          {2014, 13, 1}, {2014, 1, 0},  {1899, 12, 31}, {2200, 1, 1}};
  for (const auto& d : dates) {
    EXPECT_EQ(platform::ShiftToDate(d[0], d[1], d[2]), 0) << d[0] << "-" << d[1] << "-" << d[2];
  }
}

TEST_F(Clock, MalformedShiftsLeaveTheRealDate) {
  // The real clock cannot show 5 March 2014, so that date proves a form was accepted. Blanks
  // around the number pass; other text beside it, a lone sign or too many digits do not.
  const std::string base = std::to_string(platform::ShiftToDate(2014, 3, 5));
  struct Form {
    std::string text;
    bool shifted;
  };
  const Form forms[] = {
      {base, true},        {" " + base + "\t", true}, {"+86400" + base, false},
      {base + "x", false}, {"x" + base, false},       {"", false},
      {"-", false},        {base + " 1", false},      {"99999999999999999999", false},
  };
  for (const Form& f : forms) {
    platform::SetEnvironmentValue(platform::kClockShiftVariable, nullptr);
    const std::string before = DateOf(platform::Now());
    platform::SetEnvironmentValue(platform::kClockShiftVariable, f.text.c_str());
    const std::string now = DateOf(platform::Now());
    platform::SetEnvironmentValue(platform::kClockShiftVariable, nullptr);
    const std::string after = DateOf(platform::Now());
    if (f.shifted) {
      EXPECT_EQ(now, "20140305") << '"' << f.text << '"';
    } else {
      // The real date (midnight may pass in between).
      EXPECT_TRUE(now == before || now == after) << '"' << f.text << "\" gave " << now;
    }
  }
}

TEST(Environment, SetAndUnset) {
  EXPECT_TRUE(platform::SetEnvironmentValue("VONMAR_PLATFORM_TEST", "v1"));
  ASSERT_NE(std::getenv("VONMAR_PLATFORM_TEST"), nullptr);
  EXPECT_STREQ(std::getenv("VONMAR_PLATFORM_TEST"), "v1");
  EXPECT_TRUE(platform::SetEnvironmentValue("VONMAR_PLATFORM_TEST", nullptr));
  EXPECT_EQ(std::getenv("VONMAR_PLATFORM_TEST"), nullptr);
  EXPECT_FALSE(platform::SetEnvironmentValue("", "v"));
  EXPECT_FALSE(platform::SetEnvironmentValue(nullptr, "v"));
  // An environment entry is stored as name=value, so a name holding = could not be told from its
  // value.
  EXPECT_FALSE(platform::SetEnvironmentValue("A=B", "v"));
}

TEST(HostExecutable, IsThisTestProgram) {
  const std::string path = platform::HostExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // Holds only while the test binary's name contains platform_test.
  EXPECT_NE(path.find("platform_test"), std::string::npos) << path;
}

}  // namespace
