/*
 * Runs the C2 handler CDealC_2 by itself on files written into a temporary folder and checks the
 * messages it hands to the captured host. Load takes the handler from a path to held lines:
 * Configure, PrePareC2, then LoadC2File twice. DealC2File then publishes one message per counted
 * record from those lines and can be repeated without loading again. The fixture's pinned clock
 * picks the dated file name, and its sleep hook counts pauses instead of waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fundparam/deal_c2.h"
#include "tests/fundparam/fund_fixture.h"

namespace {

using fund_testing::Field;
using fund_testing::FundFile;
using fund_testing::Record;
using fund_testing::Sleeps;
using testing_support::Gbk;

// The code starts at byte 20 and the date at byte 62; a date of 16 characters fills bytes 62 to
// 77, within the 100 spaces.
std::string C2Record(const std::string& code, const std::string& date) {
  return Record(100).Put(0, "C2").Put(20, code).Put(62, date).str();
}

class C2Test : public fund_testing::FundFixture {
 protected:
  // Returns void because the ASSERT macros leave with a bare return. The file name is the pattern
  // filled in for the pinned 21 December 2026, so a test that pins another day must write its own
  // file. The last Clear leaves host_ with only what the test itself causes.
  void Load(const std::string& bytes, int interval = 0) {
    dir_.Write("c2/c2_20261221.txt", bytes);
    c2_.Configure(dir_.Path("c2/c2_YYYYMMDD.txt").c_str(), interval);
    ASSERT_EQ(c2_.PrePareC2(), 0);
    // As InitHQScan and the pass after it: a file that looks incomplete is
    // held on its first look and taken as it is once it stayed unchanged.
    ASSERT_EQ(c2_.LoadC2File(), 0);
    ASSERT_EQ(c2_.LoadC2File(), 0);
    host_.Clear();
  }
  fundparam::CDealC_2 c2_;
};

TEST_F(C2Test, FourColumnsWithTheExchangeTextAndTheDateAsAnInteger) {
  Load(FundFile(27, "2",
                {C2Record("510050", "        20261228"), C2Record("  1599", "                ")}));
  for (const char* exchange : {"1", "0"}) {
    // Both rounds publish the same held lines; without this the second would count four messages.
    host_.Clear();
    ASSERT_EQ(c2_.DealC2File(exchange), 0);
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].function, 112229);
    EXPECT_EQ(
        fund_testing::ColumnNames(messages[0]),
        (std::vector<std::string>{"exchange_type", "stock_code", "redemption_date", "auto_type"}));
    const auto& columns = testing_support::DataOf(messages[0]).columns;
    EXPECT_EQ(columns[2].type, 'S') << "declared as text, put as an integer (sent in decimal)";
    EXPECT_EQ(columns[3].type, 'C');
    EXPECT_EQ(Field(messages[0], "exchange_type").bytes, exchange);
    EXPECT_EQ(Field(messages[0], "stock_code").bytes, "510050");
    EXPECT_EQ(Field(messages[0], "redemption_date").bytes, "20261228");
    EXPECT_EQ(Field(messages[0], "auto_type").bytes, "2");
    EXPECT_EQ(Field(messages[1], "stock_code").bytes, "1599");
    EXPECT_EQ(Field(messages[1], "redemption_date").bytes, "0") << "a field of spaces";
  }
}

TEST_F(C2Test, CountLineTwentySevenAndRecordsThatExist) {
  // The count is read as leading digits after spaces and a sign, so "0x3" stops at the x and gives
  // 0. The records present limit it: "9" gives 3. 4294967297 is 2^32 + 1; cut to 32 bits it would
  // be 1 and publish one record instead of three.
  const struct {
    std::string count;
    size_t expected;
  } cases[] = {{"2", 2},          {"9", 3},          {"x", 0},
               {"2000000000", 3}, {"-1", 0},         {" +1", 1},
               {"0x3", 0},        {"0b11", 0},       {std::string(30, '0') + "2", 2},
               {"4294967297", 3}, {"-4294967297", 0}};
  for (const auto& c : cases) {
    Load(FundFile(27, c.count,
                  {C2Record("000001", "20261221"), C2Record("000002", "20261222"),
                   C2Record("000003", "2026122x")}));
    ASSERT_EQ(c2_.DealC2File("1"), 0);
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), c.expected) << c.count;
    if (!messages.empty()) {
      EXPECT_EQ(Field(messages[0], "redemption_date").bytes, "20261221");
    }
  }
}

// The date is read by the leading-digits rule; past 32 bits it is held at
// the range's end (a wrapped value would be a real-looking date).
TEST_F(C2Test, TheDateIsItsLeadingDigitsHeldInsideTheRange) {
  // Reading stops at the first character that is no digit: "0x20261221" gives 0, while "xyz" after
  // a full date is dropped. 4294967297 would wrap to 1.
  const struct {
    const char* date;
    const char* expected;
  } cases[] = {
      {"9999999999999999", "2147483647"},
      {"-999999999999999", "-2147483648"},
      {"0x20261221", "0"},
      {"  20261221xyz", "20261221"},
      {"0000000020261221", "20261221"},
      {"4294967297", "2147483647"},
  };
  for (const auto& c : cases) {
    Load(FundFile(27, "1", {C2Record("510050", c.date)}));
    ASSERT_EQ(c2_.DealC2File("1"), 0);
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), 1u) << c.date;
    EXPECT_EQ(Field(messages[0], "redemption_date").bytes, c.expected) << c.date;
  }
}

TEST_F(C2Test, ShortLinesGiveEmptyFields) {
  // The first line ends at byte 23, before the date at 62, so its date reads as 0. The second is
  // empty, yet counts as a record and gives a message.
  Load(FundFile(27, "2", {Record(0).Put(20, "510").str(), ""}));
  ASSERT_EQ(c2_.DealC2File("0"), 0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(Field(messages[0], "stock_code").bytes, "510");
  EXPECT_EQ(Field(messages[0], "redemption_date").bytes, "0");
  EXPECT_EQ(Field(messages[1], "stock_code").bytes, "");
}

TEST_F(C2Test, FailuresGiveMinusOne) {
  Load(FundFile(27, "1", {C2Record("000001", "20261221")}));
  EXPECT_EQ(c2_.DealC2File(nullptr), -1);
  EXPECT_EQ(c2_.PackC2Data(nullptr, 0, "1"), -1);
  EXPECT_TRUE(host_.messages.empty());

  // Loaded without being prepared: the packer is missing.
  fundparam::CDealC_2 unprepared;
  unprepared.Configure(dir_.Path("c2/c2_YYYYMMDD.txt").c_str(), 0);
  // Loading works without PrePareC2. One call is enough here, as the count of 1 matches the single
  // record.
  ASSERT_EQ(unprepared.LoadC2File(), 0);
  EXPECT_EQ(unprepared.DealC2File("1"), -1);
  EXPECT_EQ(host_.LogsContaining(Gbk("[CDealC_2::PackC2Data]指针m_pPackC2为空!")).size(), 1u);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(C2Test, ReloadsOnANewDayAndKeepsTheOldLinesWhileTheFileIsMissing) {
  Load(FundFile(27, "3",
                {C2Record("000001", "20261221"), C2Record("000002", "20261221"),
                 C2Record("000003", "20261221")}));
  PinDay(2026, 12, 22);
  // DayChanged gives -1 as long as today's file has not been taken. The load that follows returns
  // 0 although the file is missing, so the log line and the second -1 are what show the failure.
  ASSERT_EQ(c2_.DayChanged(), -1);
  ASSERT_EQ(c2_.LoadC2File(), 0);
  EXPECT_EQ(host_
                .LogsContaining(Gbk("[LoadC2File]打开C2文件[" + dir_.Path("c2/c2_20261222.txt") +
                                    "]失败,请确认路径!"))
                .size(),
            1u);
  EXPECT_EQ(c2_.DayChanged(), -1);
  dir_.Write("c2/c2_20261222.txt", FundFile(27, "1", {C2Record("100001", "20261222")}));
  ASSERT_EQ(c2_.LoadC2File(), 0);
  EXPECT_EQ(c2_.DayChanged(), 0);
  host_.Clear();
  ASSERT_EQ(c2_.DealC2File("1"), 0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 1u) << "only today's record";
  EXPECT_EQ(Field(messages[0], "stock_code").bytes, "100001");
}

TEST_F(C2Test, PausesAfterEachMessage) {
  Load(FundFile(27, "3",
                {C2Record("000001", "1"), C2Record("000002", "2"), C2Record("000003", "3")}),
       5);
  ASSERT_EQ(c2_.DealC2File("1"), 0);
  // Three records give three pauses, so the last message is followed by one too.
  EXPECT_EQ(Sleeps(), (std::vector<int>{5, 5, 5}));
}

}  // namespace
