/*
 * Writes fixed-width text files and follows them through CDealC_1 into the messages that the host
 * double captures. Configure takes a path whose MMDD stands for the pinned day, PrePareC1 sets up
 * what sending needs, LoadC1File takes the lines, and DealC1File sends one message per record.
 * RefreshC1File reads the file again when it has changed, and DayChanged gives -1 until the file
 * of the current day is loaded. The fixture's Load runs these steps up to the loaded file and then
 * empties the double, so a test sees what its own calls produce.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fundparam/deal_c1.h"
#include "tests/fundparam/fund_fixture.h"
#include "tests/support/watchdog.h"
#include "text/numbers.h"

namespace {

using fund_testing::Field;
using fund_testing::FundFile;
using fund_testing::Record;
using fund_testing::Sleeps;
using testing_support::Gbk;

// Each width ends with the last field of its layout: 643 + 16 = 659 and 902 + 16 = 918. A shorter
// record counts as incomplete.
constexpr size_t kOldWidth = 659;
constexpr size_t kNewWidth = 918;

// An old-layout record with every field set.
std::string OldRecord(const std::string& code, const std::string& name) {
  // Amounts are 16 digits without a point, the last two being decimals. One field has leading
  // spaces and one is blank, which reach the other ways a point can be placed.
  return Record(kOldWidth)
      .Put(20, code)
      .Put(67, name)
      .Put(138, "Y")
      .Put(205, "0000000000100000")  // inst_appsubsamnt
      .Put(221, "      1234567890")  // inst_appsubsvol: ten digits after spaces
      .Put(237, "0000000000000150")
      .Put(253, "                ")  // all spaces
      .Put(299, "0000000999999999")
      .Put(315, "0000000000000001")
      .Put(331, "20261201")
      .Put(339, "20261231")
      .Put(358, "0000000000050000")
      .Put(374, "0000000000060000")
      .Put(406, "0000000000000100")
      .Put(440, "1")
      .Put(643, "0000000000001000")
      .str();
}

std::string NewRecord(const std::string& code, const std::string& name) {
  // The same fields at the offsets of the new layout. Exchange, ETF mark and inst_appsubsvol have
  // other values than in OldRecord, so the results also tell which layout was read.
  return Record(kNewWidth)
      .Put(20, code)
      .Put(236, name)
      .Put(327, "N")
      .Put(394, "0000000000100000")
      .Put(410, "0000000000200000")
      .Put(426, "0000000000000150")
      .Put(442, "0000000000000250")
      .Put(503, "0000000999999999")
      .Put(519, "0000000000000001")
      .Put(535, "20261201")
      .Put(543, "20261231")
      .Put(577, "0000000000050000")
      .Put(593, "0000000000060000")
      .Put(625, "0000000000000100")
      .Put(675, "2")
      .Put(902, "0000000000001000")
      .str();
}

class C1Test : public fund_testing::FundFixture {
 protected:
  // Writes the file, configures, prepares and loads the object.
  void Load(const std::string& bytes, int enable_c1new, int interval = 0) {
    const std::string path = dir_.Write("c1/fund1221.txt", bytes);
    c1_.Configure(dir_.Path("c1/fundMMDD.txt").c_str(), interval, enable_c1new);
    // Without this call DealC1File has no packer and returns -1.
    ASSERT_EQ(c1_.PrePareC1(), 0);
    // As InitHQScan and the pass after it: a file that looks incomplete is
    // held on its first look and taken as it is once it stayed unchanged.
    ASSERT_EQ(c1_.LoadC1File(), 0);
    ASSERT_EQ(c1_.LoadC1File(), 0);
    // The log lines of the load are kept aside and the double is emptied, so that a test counts
    // just the messages and lines of its later calls.
    load_logs_ = host_.logs;
    host_.Clear();
  }
  fundparam::CDealC_1 c1_;
  std::vector<testing_support::LogLine> load_logs_;  // written by the last Load
};

TEST_F(C1Test, OldLayoutSendsSeventeenColumnsPerRecordInLineOrder) {
  Load(FundFile(87, "3",
                {OldRecord("510050", Gbk("50ETF")), OldRecord("510300", Gbk("300ETF")),
                 OldRecord("159919", Gbk("  深证ETF  "))}),
       0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  const auto messages = host_.Decoded();
  // One message for each record, each with a single row, in the order of the lines; the count is
  // asserted before the messages are indexed.
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages) {
    EXPECT_EQ(m.function, 112229);
    ASSERT_TRUE(m.data);
    EXPECT_EQ(testing_support::DataOf(m).rows.size(), 1u);
  }
  EXPECT_EQ(fund_testing::ColumnNames(messages[0]),
            (std::vector<std::string>{
                "exchange_type", "stock_code", "stock_name", "inst_appsubsamnt", "inst_appsubsvol",
                "min_amountbyinst", "min_volbyinst", "max_redemptionvol", "min_redemptionvol",
                "min_accountbalance", "ipostart_date", "ipoend_date", "indi_appsubsvol",
                "indi_appsubsamount", "min_subsamountbyindi", "is_etf", "auto_type"}));
  for (const auto& column : testing_support::DataOf(messages[0]).columns) {
    EXPECT_EQ(column.type, column.name == "auto_type" ? 'C' : 'S') << column.name;
    EXPECT_EQ(column.width, 255);
    EXPECT_EQ(column.scale, 4);
  }
  const auto& m = messages[0];
  EXPECT_EQ(Field(m, "exchange_type").bytes, "1");
  EXPECT_EQ(Field(m, "stock_code").bytes, "510050");
  EXPECT_EQ(Field(m, "stock_name").bytes, "50ETF");
  // The point follows the first 14 characters of the field once its spaces are gone:
  // 0000000000100000 becomes 00000000001000.00, the ten digits of inst_appsubsvol all fit before
  // the point and leave nothing after it, and a blank field leaves the point alone.
  EXPECT_EQ(Field(m, "inst_appsubsamnt").bytes, "00000000001000.00");
  EXPECT_EQ(Field(m, "inst_appsubsvol").bytes, "1234567890.");
  EXPECT_EQ(Field(m, "min_volbyinst").bytes, ".");
  EXPECT_EQ(Field(m, "ipostart_date").bytes, "20261201");
  EXPECT_EQ(Field(m, "ipoend_date").bytes, "20261231");
  EXPECT_EQ(Field(m, "min_redemptionvol").bytes, "00000000000010.00");
  EXPECT_EQ(Field(m, "is_etf").bytes, "Y");
  EXPECT_EQ(Field(m, "auto_type").bytes, " ");
  EXPECT_EQ(Field(messages[1], "stock_code").bytes, "510300");
  EXPECT_EQ(Field(messages[2], "stock_name").bytes, Gbk("深证ETF"));
}

TEST_F(C1Test, NewLayoutReadsLineNinetyTwoAndAddsTheWholeFundName) {
  // Twenty double-byte characters: 40 bytes.
  const std::string name = Gbk("华夏上证五十交易型开放式指数证券投资基金");
  ASSERT_EQ(name.size(), 40u);
  // Line 87 holds a count too: the new layout must not read it.
  std::string bytes = FundFile(92, "1", {NewRecord("510050", name)});
  // Eight bytes replace eight, so nothing after them moves; a count taken from this line would be
  // 9 instead of 1.
  bytes.replace(bytes.find("HEADER87"), 8, "9       ");
  Load(bytes, 1);
  ASSERT_EQ(c1_.DealC1File(), 0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 1u);
  const auto columns = fund_testing::ColumnNames(messages[0]);
  ASSERT_EQ(columns.size(), 18u);
  EXPECT_EQ(columns[2], "stock_name");
  EXPECT_EQ(columns[3], "fund_name");
  // 31 bytes would hold 15 characters and half of the next, so the cut falls back to 30; fund_name
  // keeps all 40.
  EXPECT_EQ(Field(messages[0], "stock_name").bytes, name.substr(0, 30));
  EXPECT_EQ(Field(messages[0], "fund_name").bytes, name);
  EXPECT_EQ(Field(messages[0], "exchange_type").bytes, "2");
  EXPECT_EQ(Field(messages[0], "is_etf").bytes, "N");
  EXPECT_EQ(Field(messages[0], "inst_appsubsvol").bytes, "00000000002000.00");
  EXPECT_EQ(Field(messages[0], "min_redemptionvol").bytes, "00000000000010.00");
}

// The mixed names agree with three steps in this order: cut to 31 bytes, drop one closing ASCII
// byte that is neither letter nor digit, then drop a lead byte left without its second byte. One
// byte at most goes in the second step, which is why the space before the dash stays. Pure ASCII
// names get the length limit alone.
TEST(CutStockName, KeepsWholeCharactersAndLettersOrDigitsAtTheEnd) {
  const std::string ab = Gbk("华夏");
  // The 40-byte name cut to 31 bytes holds 15 pairs and one lead byte, so 30 stay; with an A in
  // front, 31 bytes are the A and 15 whole pairs, so all stay. For the bytes 81 7C the | goes
  // first, and then 81, which has lost its second byte.
  const struct {
    std::string name;
    std::string expected;
    const char* why;
  } cases[] = {
      {"ABC)", "ABC)", "ASCII only is taken whole"},
      {std::string(40, 'X'), std::string(31, 'X'), "ASCII only: at most 31 bytes"},
      {ab + "(LOF)", ab + "(LOF", "a ')' after ASCII letters is dropped"},
      {ab + "ETF", ab + "ETF", "ends in a letter"},
      {ab + "50", ab + "50", "ends in a digit"},
      {ab, ab, "ends in a whole double-byte character"},
      {ab + "\xB0", ab, "a lone lead byte at the end is dropped"},
      {ab + " -", ab + " ", "ends in another ASCII byte"},
      {Gbk("华夏上证五十交易型开放式指数证券投资基金"), Gbk("华夏上证五十交易型开放式指数证"),
       "32 bytes and more: an even run keeps 30"},
      {"A" + Gbk("华夏上证五十交易型开放式指数证券投资"),
       "A" + Gbk("华夏上证五十交易型开放式指数证"), "32 bytes and more: an odd run keeps 31"},
      {u8"华夏ETF", ab + "ETF", "UTF-8 is converted to GBK first"},
      {u8"华夏上证五十交易型开放式指数", Gbk("华夏上证五十交易型开放式指数"),
       "UTF-8 converted, short enough"},
      {u8"华夏上证五十交易型开放式指数证券投资基金", Gbk("华夏上证五十交易型开放式指数证"),
       "UTF-8 converted, then cut"},
      {"\xE9\x41"
       "B",
       "\xE9\x41"
       "B",
       "a lead byte without UTF-8 continuation is not converted"},
      {Gbk("睿博成长混合"), Gbk("睿博成长混合"),
       "a GBK name whose first bytes look like UTF-8 (EE A3 B2) is not converted"},
      {Gbk("中") + "\x81\x7C", Gbk("中"), "中亅: the '|' is dropped, then the lead byte it leaves"},
      {ab + "\x81)", ab, "the dropped ')' leaves a lead byte, which goes too"},
      {ab + "\x80", ab, "0x80 alone at the end: an odd run"},
      {"", "", "empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(fundparam::CutStockName(c.name).view()), c.expected) << c.why;
  }
}

TEST_F(C1Test, RecordCountLine) {
  const std::vector<std::string> three = {OldRecord("000001", "A"), OldRecord("000002", "B"),
                                          OldRecord("000003", "C")};
  // The count is read as a leading number: a space, a tab or a plus before it and a letter after
  // it do no harm, while text without digits or a negative number sends nothing. A count above the
  // three records present, even one beyond 32 bits, sends those three.
  const struct {
    std::string count;
    size_t expected;
  } cases[] = {
      {"3", 3},          {"5", 3},           {"2", 2},           {"0", 0},   {"abc", 0},
      {"", 0},           {" 3", 3},          {"+2", 2},          {"-3", 0},  {"3x", 3},
      {"2000000000", 3}, {"99999999999", 3}, {"-2147483648", 0}, {"\t1", 1},
  };
  for (const auto& c : cases) {
    // A count of 5 makes the file look incomplete at first; the second LoadC1File inside Load
    // takes it.
    Load(FundFile(87, c.count, three), 0);
    ASSERT_EQ(c1_.DealC1File(), 0);
    EXPECT_EQ(host_.messages.size(), c.expected) << "count line [" << c.count << "]";
  }
  // No count line at all: the file ends before line 87.
  Load("only\r\nthree\r\nlines\r\n", 0);
  EXPECT_EQ(c1_.DealC1File(), 0);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(C1Test, FieldsBeyondTheEndOfAShortLineAreEmpty) {
  // The line ends inside the name: code whole, name cut, the rest empty.
  Load(FundFile(87, "1", {Record(0).Put(20, "510050").Put(67, "AB").str()}), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Field(messages[0], "stock_code").bytes, "510050");
  EXPECT_EQ(Field(messages[0], "stock_name").bytes, "AB");
  EXPECT_EQ(Field(messages[0], "exchange_type").bytes, "");
  EXPECT_EQ(Field(messages[0], "is_etf").bytes, "");
  EXPECT_EQ(Field(messages[0], "inst_appsubsamnt").bytes, ".");
  EXPECT_EQ(Field(messages[0], "ipostart_date").bytes, "");
}

TEST_F(C1Test, ANewDaysShorterFileReplacesEveryOldLine) {
  Load(FundFile(87, "4",
                {OldRecord("000001", "OLD1"), OldRecord("000002", "OLD2"),
                 OldRecord("000003", "OLD3"), OldRecord("000004", "OLD4")}),
       0);
  PinDay(2026, 12, 22);
  // The new day asks for another file name, fund1222.txt, so the object reports -1 until that file
  // is loaded.
  EXPECT_EQ(c1_.DayChanged(), -1);
  // Today's file holds a complete record and a shorter last line.
  dir_.Write(
      "c1/fund1222.txt",
      FundFile(87, "2", {OldRecord("100001", "NEW1"), OldRecord("100002", "NEW2")}) + "\r\n");
  ASSERT_EQ(c1_.LoadC1File(), 0);
  EXPECT_EQ(c1_.DayChanged(), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  const auto messages = host_.Decoded();
  // Two messages and not four: none of yesterday's lines is left behind the two new ones.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(Field(messages[0], "stock_code").bytes, "100001");
  EXPECT_EQ(Field(messages[1], "stock_code").bytes, "100002");
}

TEST_F(C1Test, AMissingFileKeepsTheOldLinesAndIsTriedAgainUntilItLoads) {
  Load(FundFile(87, "1", {OldRecord("000001", "OLD")}), 0);
  PinDay(2026, 12, 22);
  ASSERT_EQ(c1_.DayChanged(), -1);
  // Returns 0 although the open fails. The failure shows in the level 8 log line and in
  // DayChanged, which stays at -1 so that a later pass can try again.
  ASSERT_EQ(c1_.LoadC1File(), 0);  // fund1222.txt does not exist yet
  const auto failures = host_.LogsContaining(
      Gbk("[LoadC1File]打开C1文件[" + dir_.Path("c1/fund1222.txt") + "]失败,请确认路径!"));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].level, 8);
  EXPECT_EQ(c1_.DayChanged(), -1) << "the day stays unloaded";
  ASSERT_EQ(c1_.DealC1File(), 0);
  ASSERT_EQ(host_.messages.size(), 1u) << "yesterday's lines are kept";
  EXPECT_EQ(Field(host_.Decoded()[0], "stock_code").bytes, "000001");

  dir_.Write("c1/fund1222.txt", FundFile(87, "1", {OldRecord("100001", "NEW")}));
  host_.Clear();
  ASSERT_EQ(c1_.DayChanged(), -1);
  ASSERT_EQ(c1_.LoadC1File(), 0);
  EXPECT_EQ(c1_.DayChanged(), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(Field(host_.Decoded()[0], "stock_code").bytes, "100001");
}

TEST_F(C1Test, AFileReplacedMidDayIsReadAgainOnTheNextPass) {
  Load(FundFile(87, "2", {OldRecord("000001", "A"), OldRecord("000002", "B")}), 0);
  // Unchanged: the pass reads nothing (nothing logged) and sends the lines taken.
  ASSERT_EQ(c1_.RefreshC1File(), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  EXPECT_TRUE(host_.logs.empty());
  EXPECT_EQ(host_.messages.size(), 2u);

  // A correction published during the day reaches the host on the next pass.
  dir_.Write("c1/fund1221.txt", FundFile(87, "1", {OldRecord("999999", "Z")}));
  host_.Clear();
  // The day is the same, so DayChanged gives 0 and it is left to RefreshC1File to notice the new
  // contents.
  EXPECT_EQ(c1_.DayChanged(), 0);
  ASSERT_EQ(c1_.RefreshC1File(), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Field(messages[0], "stock_code").bytes, "999999");

  // Gone during the day: the lines taken stay, without a line on every pass.
  std::filesystem::remove(dir_.Path("c1/fund1221.txt"));
  host_.Clear();
  ASSERT_EQ(c1_.RefreshC1File(), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  EXPECT_TRUE(host_.logs.empty());
  EXPECT_EQ(host_.messages.size(), 1u);

  PinDay(2026, 12, 22);
  dir_.Write("c1/fund1222.txt", FundFile(87, "1", {OldRecord("100001", "N")}));
  ASSERT_EQ(c1_.DayChanged(), -1);
  // After a change of day the refresh follows the new name too, so today's file needs no separate
  // LoadC1File.
  ASSERT_EQ(c1_.RefreshC1File(), 0);
  host_.Clear();
  ASSERT_EQ(c1_.DealC1File(), 0);
  messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Field(messages[0], "stock_code").bytes, "100001");
}

#if !defined(_WIN32)  // FIFOs and unreadable folders are POSIX's
TEST_F(C1Test, AFolderOrAFifoInPlaceOfTheFileKeepsTheOldLinesWithoutWaiting) {
  testing_support::Watchdog watchdog(20);
  Load(FundFile(87, "1", {OldRecord("000001", "OLD")}), 0);
  std::filesystem::create_directories(dir_.Path("c1/fund1222.txt"));
  // The folder stands in for the file of the 22nd, the FIFO for that of the 23rd. Opening a FIFO
  // for reading normally waits for a writer, and there is none, so the load must open it without
  // waiting.
  ASSERT_EQ(mkfifo(dir_.Path("c1/fund1223.txt").c_str(), 0600), 0);
  for (int day : {22, 23}) {
    PinDay(2026, 12, day);
    host_.Clear();
    ASSERT_EQ(c1_.DayChanged(), -1);
    ASSERT_EQ(c1_.LoadC1File(), 0);
    EXPECT_EQ(host_.LogsContaining(Gbk("[LoadC1File]打开C1文件[")).size(), 1u) << day;
    EXPECT_EQ(c1_.DayChanged(), -1) << day;
    // The record of the 21st is sent on both days, because neither failed load touched it.
    ASSERT_EQ(c1_.DealC1File(), 0);
    ASSERT_EQ(host_.messages.size(), 1u) << day;
    EXPECT_EQ(Field(host_.Decoded()[0], "stock_code").bytes, "000001");
  }
}
#endif

TEST_F(C1Test, ALineBeyond4095BytesEndsTheReadingAndIsLogged) {
  std::string long_line = OldRecord("000002", "LONG");
  // The line grows beyond the 659 bytes of the record, so the 4095 bytes that are kept still hold
  // all of its fields.
  long_line.resize(10000, '9');
  Load(FundFile(87, "3", {OldRecord("000001", "A"), long_line, OldRecord("000003", "C")}), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u) << "the line after the long one is not read";
  EXPECT_EQ(Field(messages[1], "stock_code").bytes, "000002");
  EXPECT_EQ(Field(messages[1], "min_redemptionvol").bytes, "00000000000010.00");

  // Logged once for the file's state, over both loads.
  std::vector<testing_support::LogLine> cut;
  for (const auto& log : load_logs_) {
    if (log.text.find(Gbk("行超过")) != std::string::npos) cut.push_back(log);
  }
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].text, Gbk("vonmar.dll...[LoadC1File]C1文件[" + dir_.Path("c1/fund1221.txt") +
                             "]第89行超过4095字节,只保留该行前4095字节,其后各行未读取!"));
  EXPECT_EQ(cut[0].level, 8);
  host_.Clear();
  ASSERT_EQ(c1_.LoadC1File(), 0);  // the same state again: not logged again
  EXPECT_TRUE(host_.LogsContaining(Gbk("行超过")).empty());
}

TEST_F(C1Test, LinesOfExactly4095BytesAreRead) {
  std::string line = OldRecord("000001", "A");
  // 4095 bytes without the line end is the longest line that does not stop the reading, so the
  // record after it still arrives.
  line.resize(4095, '9');
  Load(FundFile(87, "2", {line, OldRecord("000002", "B")}), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  EXPECT_EQ(host_.messages.size(), 2u);
  EXPECT_TRUE(host_.LogsContaining(Gbk("字节,其后各行未读取")).empty());
}

TEST_F(C1Test, LineEndsAndOddBytes) {
  // LF only, a NUL inside a line, a last line without a line end.
  std::string bytes;
  for (int i = 1; i < 87; ++i) bytes += "H\n";
  bytes += "3\n";
  bytes += Record(0).Put(20, "000001").Put(67, "AB").str() + "\n";
  bytes += Record(0).Put(20, "000002").str() + std::string(1, '\0') + "   NAME\n";
  bytes += Record(0).Put(20, "000003").Put(67, "CD").str() + "\r";
  Load(bytes, 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(Field(messages[0], "stock_name").bytes, "AB");
  EXPECT_EQ(Field(messages[1], "stock_code").bytes, "000002");
  EXPECT_EQ(Field(messages[1], "stock_name").bytes, "") << "the line ends at its NUL";
  EXPECT_EQ(Field(messages[2], "stock_name").bytes, "CD\r") << "a CR not before a LF stays";
}

TEST_F(C1Test, EmptyAndBinaryFilesSendNothing) {
  Load("", 1);
  EXPECT_EQ(c1_.DealC1File(), 0);
  std::string binary;
  // 7919 is odd, so 256 bytes in a row hold each byte value once, NUL, line feed and 0x1A
  // included. The product stays below 555 million and fits an int.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
  Load(binary, 1);
  EXPECT_EQ(c1_.DealC1File(), 0);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(C1Test, PausesAfterEachMessageThroughThePlatformSleep) {
  const std::vector<std::string> three = {OldRecord("000001", "A"), OldRecord("000002", "B"),
                                          OldRecord("000003", "C")};
  Load(FundFile(87, "3", three), 0, 5);
  ASSERT_EQ(c1_.DealC1File(), 0);
  // One pause after each message, the last one included; loading adds none.
  EXPECT_EQ(Sleeps(), (std::vector<int>{5, 5, 5}));
  // An interval of 0 or below means no pause and is no error: the three messages still go out.
  for (int interval : {0, -1}) {
    Sleeps().clear();
    Load(FundFile(87, "3", three), 0, interval);
    ASSERT_EQ(c1_.DealC1File(), 0);
    EXPECT_EQ(host_.messages.size(), 3u);
    EXPECT_TRUE(Sleeps().empty()) << interval;
  }
}

TEST_F(C1Test, AnUnpreparedObjectReportsItsMissingPacker) {
  dir_.Write("c1/fund1221.txt", FundFile(87, "1", {OldRecord("000001", "A")}));
  c1_.Configure(dir_.Path("c1/fundMMDD.txt").c_str(), 0, 0);
  // Loading works without PrePareC1; the packer is first needed when a record is sent.
  ASSERT_EQ(c1_.LoadC1File(), 0);
  // One call leaves two log lines, as PackC1Data and DealC1File each report the missing packer.
  EXPECT_EQ(c1_.DealC1File(), -1);
  EXPECT_EQ(host_.LogsContaining(Gbk("[CDealC_1::PackC1Data]指针m_pPackC1为空!")).size(), 1u);
  EXPECT_EQ(
      host_.LogsContaining(Gbk("[CDealC_1::DealC1File]指针m_pC1ESBMessage或m_pPackC1为空!")).size(),
      1u);
  // The data pointer is checked before the packer: both are null here, and the log line names
  // pC1Data.
  EXPECT_EQ(c1_.PackC1NewData(nullptr, 0), -1);
  EXPECT_EQ(host_.LogsContaining(Gbk("[CDealC_1::PackC1NewData]指针pC1Data为空!")).size(), 1u);
  EXPECT_EQ(c1_.PackC1NewData("x", 1), -1);
  EXPECT_EQ(host_.LogsContaining(Gbk("[CDealC_1::PackC1NewData]指针m_pPackC1为空!")).size(), 1u);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(C1Test, PreparingTwiceKeepsOneWorkingSetOfObjects) {
  // Two entries of the same code prepare the object twice.
  Load(FundFile(87, "1", {OldRecord("000001", "A")}), 0);
  // The second call must neither drop the loaded lines nor make a record go out twice; one record
  // still gives one message.
  ASSERT_EQ(c1_.PrePareC1(), 0);
  ASSERT_EQ(c1_.DealC1File(), 0);
  EXPECT_EQ(host_.messages.size(), 1u);
}

}  // namespace
