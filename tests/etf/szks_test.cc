// The Shenzhen cross-market ETF file (entry type '3'): the file's keys and
// record lines, the pairing of funds to record blocks, both messages, and
// damaged or hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "etf/szks_file.h"
#include "tests/etf/etf_fixture.h"
#include "tests/support/watchdog.h"
#include "text/bytes.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace {

using etf_testing::ColumnNames;
using etf_testing::EtfFixture;
using etf_testing::Field;
using etf_testing::kSectionColumns;
using etf_testing::RowTexts;
using testing_support::Gbk;
using Row = std::vector<std::string>;

const Row kDeleteRow = {"delete", "", "", "", "", "", "", ""};

// Two funds of three records each, as the exchange writes them (GBK, CRLF).
const char kTwoFunds[] =
    "[FILEBEGIN]\r\n"
    "Version=1.0\r\nFundNum=2\r\nTradingDay=20261221\r\n"
    "[FUNDBEGIN]\r\n"
    "FundID=159919\r\nCreation=1\r\nRedemption=1\r\nTotalRecordNum=3\r\n"
    "NAVperCU=4021378.50\r\nNAV=4.0214\r\nCreationRedemptionUnit=1000000\r\n"
    "EstimateCashComponent=-2418.36\r\nMaxCashRatio=0.50000\r\nPublish=1\r\n"
    "CashComponent=-1766.08\r\nTradingDay=20261221\r\nPreTradingDay=20261218\r\n"
    "CreationLimit=900000000\r\nRedemptionLimit=800000000\r\n"
    "[RECORDBEGIN]\r\n"
    "1|600000|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|5400|1|0.10000|||XSHG\r\n"
    "2|000001|PAB|1200|2|0.15000|18500.00||  XSHE \r\n"
    "3|600519|MT|100|1|||3000|XSHG\r\n"
    "[RECORDEND]\r\n"
    "[FUNDEND]\r\n"
    "[FUNDBEGIN]\r\n"
    "FundID=159925\r\nCreation=1\r\nRedemption=0\r\nTotalRecordNum=3\r\n"
    "CreationRedemptionUnit=500000\r\n"
    "[RECORDBEGIN]\r\n"
    "1|600036|CMB|2300|1|0.1|1|2|XSHG\r\n"
    "2|000002|VK|800|1|0.1|3|4|XSHE\r\n"
    "3|000858|WLY|300|1|0.1|5|6|XSHE\r\n"
    "[RECORDEND]\r\n"
    "[FUNDEND]\r\n"
    "[FILEEND]\r\n";

// Wraps fund blocks into a file with FundNum funds.
std::string CrossMarketFile(int fund_num, const std::string& funds, bool file_end = true) {
  return "[FILEBEGIN]\r\nFundNum=" + std::to_string(fund_num) + "\r\n" + funds +
         (file_end ? "[FILEEND]\r\n" : "");
}
std::string Fund(const std::string& code, const std::string& records) {
  return "[FUNDBEGIN]\r\nFundID=" + code + "\r\n[RECORDBEGIN]\r\n" + records +
         "[RECORDEND]\r\n[FUNDEND]\r\n";
}

class CrossMarket : public EtfFixture {
 protected:
  // Entry 6 names the file; entry 7 belongs to another handler, so the
  // cross-market entry's steps return their own results.
  std::string UseFile(const std::string& bytes, const std::string& name = "szks20261221.txt") {
    const std::string path = WriteFile(name, bytes);
    AddEntry(6, "SZKS", '3', dir_.path() + "/szksYYYYMMDD.txt");
    AddEntry(7, "-", '9', "");
    return path;
  }
  void PrepareAtEntry() {
    Prepare();
    SkipTo(6);
    host_.Clear();
  }
  // The log lines, as UTF-8 texts without the module's prefix.
  std::vector<std::string> Logs() const {
    std::vector<std::string> texts;
    for (const auto& line : host_.logs)
      texts.push_back(std::to_string(line.level) + " " + line.text);
    return texts;
  }
  static std::string Log(int level, const std::string& utf8) {
    return std::to_string(level) + " vonmar.dll..." + Gbk(utf8);
  }
};

TEST_F(CrossMarket, TwoFundsGiveTwoMessagesOfEachKindInFileOrder) {
  UseFile(kTwoFunds);
  PrepareAtEntry();
  EXPECT_EQ(reader_->UpdateETF(0), 0);
  auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u) << "the code tick publishes every fund";
  for (const auto& m : messages) EXPECT_EQ(m.function, 112205);
  const msgkit::RecordSet& first = testing_support::DataOf(messages[0]);
  EXPECT_EQ(Field(first, "exchange_type").bytes, "2");
  EXPECT_EQ(Field(first, "stock_code").bytes, "159919");
  EXPECT_EQ(Field(first, "channel_type").bytes, "2");
  EXPECT_EQ(Field(first, "exchange_unit").integer, 1000000);
  EXPECT_DOUBLE_EQ(Field(first, "cash_balance").number, -2418.36);
  EXPECT_EQ(Field(first, "max_cash_ratio").bytes, "0.50000");
  EXPECT_EQ(Field(first, "status").bytes, "1");
  EXPECT_EQ(Field(first, "component_num").integer, 3);
  EXPECT_EQ(Field(first, "publish").integer, 1);
  EXPECT_EQ(Field(first, "tradingday").integer, 20261221);
  EXPECT_EQ(Field(first, "pretradingday").integer, 20261218);
  EXPECT_DOUBLE_EQ(Field(first, "cashcomponent").number, -1766.08);
  EXPECT_DOUBLE_EQ(Field(first, "navpercu").number, 4021378.50);
  EXPECT_DOUBLE_EQ(Field(first, "nav").number, 4.0214);
  EXPECT_EQ(Field(first, "priv_component_num").bytes, "0");
  EXPECT_EQ(Field(first, "etfcode_type").bytes, "3");
  EXPECT_EQ(Field(first, "allot_max").bytes, "900000000");
  EXPECT_EQ(Field(first, "redeem_max").bytes, "800000000");
  const msgkit::RecordSet& second = testing_support::DataOf(messages[1]);
  EXPECT_EQ(Field(second, "stock_code").bytes, "159925");
  EXPECT_EQ(Field(second, "status").bytes, "2") << "creation only";
  EXPECT_EQ(Field(second, "exchange_unit").integer, 500000);
  EXPECT_EQ(Field(second, "tradingday").integer, 0) << "the file-level key is not the fund's";
  EXPECT_EQ(Field(second, "max_cash_ratio").bytes, "");
  EXPECT_EQ(Field(second, "allot_max").bytes, "");

  host_.Clear();
  EXPECT_EQ(reader_->UpdateETF(0), 0);
  messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u);
  const std::vector<std::vector<Row>> baskets = {
      {{"600000", "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0", "5400", "1", "0.10000", "0", "", "XSHG"},
       {"000001", "PAB", "1200", "2", "0.15000", "18500.00", "18500.00", "XSHE"},
       {"600519", "MT", "100", "1", "0", "0", "3000", "XSHG"},
       kDeleteRow},
      {{"600036", "CMB", "2300", "1", "0.1", "1", "2", "XSHG"},
       {"000002", "VK", "800", "1", "0.1", "3", "4", "XSHE"},
       {"000858", "WLY", "300", "1", "0.1", "5", "6", "XSHE"},
       kDeleteRow}};
  const char* const codes[] = {"159919", "159925"};
  for (size_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(codes[f]);
    EXPECT_EQ(messages[f].function, 112206);
    const msgkit::RecordSet& envelope = testing_support::DataOf(messages[f]);
    EXPECT_EQ(ColumnNames(envelope),
              (Row{"exchange_type", "stock_code", "channel_type", "busi_data"}));
    EXPECT_EQ(std::string(1, envelope.columns[2].type) + envelope.columns[3].type, "CR");
    EXPECT_EQ(Field(envelope, "exchange_type").bytes, "2");
    EXPECT_EQ(Field(envelope, "stock_code").bytes, codes[f]);
    EXPECT_EQ(Field(envelope, "channel_type").bytes, "2");
    const msgkit::Value& busi = Field(envelope, "busi_data");
    EXPECT_EQ(envelope.columns[3].width, static_cast<int32_t>(busi.bytes.size()));
    ASSERT_TRUE(busi.nested);
    EXPECT_EQ(ColumnNames(testing_support::NestedOf(busi)), kSectionColumns);
    ASSERT_EQ(testing_support::NestedOf(busi).rows.size(), baskets[f].size());
    for (size_t r = 0; r < baskets[f].size(); ++r)
      EXPECT_EQ(RowTexts(testing_support::NestedOf(busi), r), baskets[f][r]);
  }
  EXPECT_TRUE(host_.logs.empty());
}

TEST_F(CrossMarket, KeysBelongToTheFileOrToTheirFund) {
  const std::string long_text(128, 'x');
  const std::string path =
      WriteFile("keys.txt",
                "FundNum=9\r\nignored before the file begins\r\n[FILEBEGIN] v1\r\n"
                "FundNum=2\r\nPublish=7\r\nA=1=2\r\nno equals sign\r\n=empty key\r\nEmpty=\r\n" +
                    long_text + "=1\r\nLong=" + long_text + "\r\nLong127=" + std::string(127, 'v') +
                    "\r\n" + std::string(127, 'k') +
                    "=127 bytes\r\n"
                    "[FUNDBEGIN]\r\nFundID=159001\r\nPublish=1\r\nPublish=\r\n" +
                    std::string(126, 'f') + "=too long with _1\r\n" + std::string(125, 'g') +
                    "\r\n"
                    "[FUNDEND]\r\nAfterEnd=1\r\nfundid=lower\r\n"
                    "[FUNDBEGIN]\r\nFundID=159002\r\nPublish=1\r\nPublish=2\r\nValue= spaced \r\n"
                    "CutHere=1\rjunk\r\n[FUNDEND]\r\n[FILEEND]\r\nAfterFile=1\r\n");
  etf::SZKSFile file;
  ASSERT_EQ(file.LoadSZKSETFFile(path.c_str()), 0);
  struct Lookup {
    std::string key;
    int fund;
    std::string value;
  } lookups[] = {
      {"FundNum", -1, "2"},  // lines before "[FILEBEGIN]" and that line are ignored
      {"Publish", -1, "7"},
      {"A", -1, "1=2"},  // the key ends at the first "="
      {"Empty", -1, ""},
      {"Long", -1, ""},                        // a value of 128 bytes is dropped
      {"Long127", -1, std::string(127, 'v')},  // one of 127 is kept
      {std::string(127, 'k'), -1, "127 bytes"},
      {"FundID", 1, "159001"},
      {"Publish", 1, "1"},   // an empty value does not replace the earlier one
      {"AfterEnd", 1, "1"},  // after "[FUNDEND]" still fund 1
      {"fundid", 1, "lower"},
      {"FundID", 2, "159002"},
      {"Publish", 2, "2"},  // a later key replaces an earlier one
      {"Value", 2, " spaced "},
      {"CutHere", 2, "1"},  // the line ends at its carriage return
      {"AfterFile", -1, ""},
      {"FundID", -1, ""},
      {"FundID", 3, ""},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.key.substr(0, 20) + " " + std::to_string(l.fund));
    EXPECT_EQ(file.GetSZKSValue(l.key, l.fund), l.value);
  }
  EXPECT_EQ(file.GetSZKSValue(std::string(126, 'f'), 1), "") << "key with its suffix too long";
  // FundNum, Publish, A, Long127, 127 k's; FundID_1, Publish_1, AfterEnd_1,
  // fundid_1; FundID_2, Publish_2, Value_2, CutHere_2.
  EXPECT_EQ(file.KeyCount(), 13u);
  EXPECT_EQ(file.FundBlocks(), 2);
  EXPECT_EQ(file.RecordLineCount(), 0u);
}

TEST_F(CrossMarket, RecordFieldsBecomeRows) {
  struct Case {
    std::string line;
    Row row;
  } cases[] = {
      {"1|C|N|100|1||||XSHG", {"C", "N", "100", "1", "0", "0", "", "XSHG"}},
      {"1|C|N|100|1|0.2|500||  XSHE  ", {"C", "N", "100", "1", "0.2", "500", "500", "XSHE"}},
      {"1|C|N|100|1|0.2|||", {"C", "N", "100", "1", "0.2", "0", "", ""}},
      {"1|C|N", {"C", "N", "", "", "0", "0", "", ""}},
      {"   ", {"", "", "", "", "0", "0", "", ""}},
      {"|1|C|N|1|1|1|1|1|XSHG", {"C", "N", "1", "1", "1", "1", "1", "XSHG"}},  // '|' in field 1
      {"1|" + std::string(40, 'c') + "|N|1|1|1|1|1|X",
       {std::string(31, 'c'), "N", "1", "1", "1", "1", "1", "X"}},
      // 億 (83 7C) ends in the separator's byte and stays in its field; so
      // does a "|" after a lead byte of its row; a lead byte of a row
      // without such a character (A1) leaves the "|" a separator.
      {"1|C|\x83\x7C\xD4\xAA|1|1|1|1|1|X", {"C", "\x83\x7C\xD4\xAA", "1", "1", "1", "1", "1", "X"}},
      {"1|C|N\xA1|1|1|1|1|1|X", {"C", "N\xA1", "1", "1", "1", "1", "1", "X"}},
      // 中 across bytes 31 and 32: the cut ends before it.
      {"1|C|" + std::string(30, 'c') + "\xD6\xD0|1|1|1|1|1|X",
       {"C", std::string(30, 'c'), "1", "1", "1", "1", "1", "X"}},
      // The market code is cut to 31 bytes first, then trimmed.
      {"1|C|N|1|1|1|1|1|" + std::string(30, ' ') + "XSHG",
       {"C", "N", "1", "1", "1", "1", "1", "X"}},
      {"1|C|N|1|1|1|1|1|  " + std::string(28, 'M') + "\xD6\xD0",
       {"C", "N", "1", "1", "1", "1", "1", std::string(28, 'M')}},
  };
  std::string records;
  for (const Case& c : cases) records += c.line + "\r\n";
  UseFile(CrossMarketFile(1, Fund("159001", records)));
  PrepareAtEntry();
  reader_->UpdateETF(0);
  host_.Clear();
  reader_->UpdateETF(0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 1u);
  const msgkit::RecordSet& basket =
      testing_support::NestedOf(Field(testing_support::DataOf(messages[0]), "busi_data"));
  ASSERT_EQ(basket.rows.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(RowTexts(basket, i), cases[i].row);
  }
  EXPECT_EQ(RowTexts(basket, std::size(cases)), kDeleteRow);
}

// The fund code is cut to 6 bytes at its last whole character, in both
// messages and in the log line of a fund whose records cannot be read.
TEST_F(CrossMarket, TheFundCodeIsCutAtItsLastWholeCharacter) {
  UseFile(CrossMarketFile(2,
                          "[FUNDBEGIN]\r\nFundID=15990\xD6\xD0\r\nTotalRecordNum=1\r\n"
                          "[RECORDBEGIN]\r\n1|C|N|1|1|1|1|1|X\r\n[RECORDEND]\r\n[FUNDEND]\r\n"
                          "[FUNDBEGIN]\r\nFundID=1599\xD6\xD0\xD6\xD0\r\n"
                          "[RECORDBEGIN]\r\n1|C|N|1|1|1|1|1|X\r\n[FUNDEND]\r\n"));
  PrepareAtEntry();
  reader_->UpdateETF(0);
  const auto infos = host_.Decoded();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(Field(testing_support::DataOf(infos[0]), "stock_code").bytes, "15990");
  EXPECT_EQ(Field(testing_support::DataOf(infos[1]), "stock_code").bytes, "1599\xD6\xD0");
  host_.Clear();
  reader_->UpdateETF(0);
  const auto baskets = host_.Decoded();
  ASSERT_EQ(baskets.size(), 1u) << "the second fund's block is not closed";
  EXPECT_EQ(Field(testing_support::DataOf(baskets[0]), "stock_code").bytes, "15990");
  const std::vector<std::string> logs = {Log(8, "解释深圳跨市ETF[1599中]成份股错误，错误代码: -2"),
                                         Log(8, "取深圳跨市ETF第2个基金成份股失败，返回代码: -5")};
  EXPECT_EQ(Logs(), logs);
}

TEST_F(CrossMarket, StatusFromTheFirstCharactersOfCreationAndRedemption) {
  const struct {
    const char* keys;
    const char* status;
  } cases[] = {{"Creation=1\r\nRedemption=1\r\n", "1"},
               {"Creation=1\r\nRedemption=0\r\n", "2"},
               {"Creation=0\r\nRedemption=1\r\n", "3"},
               {"Creation=Y\r\nRedemption=Y\r\n", "0"},
               {"Creation=10\r\n", "2"},
               {"", "0"}};
  std::string funds;
  for (const auto& c : cases) funds += "[FUNDBEGIN]\r\nFundID=1\r\n" + std::string(c.keys);
  UseFile(CrossMarketFile(static_cast<int>(std::size(cases)), funds));
  PrepareAtEntry();
  reader_->UpdateETF(0);
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].keys);
    EXPECT_EQ(Field(testing_support::DataOf(messages[i]), "status").bytes, cases[i].status);
  }
}

// Funds and record blocks are paired by order; each case runs both ticks.
TEST_F(CrossMarket, FundsPairWithTheirRecordBlocks) {
  std::string records1200;
  for (int i = 0; i < 1200; ++i)
    records1200 += "1|" + std::to_string(600000 + i) + "|N|100|1||||XSHG\r\n";
  std::string records1000;
  for (int i = 0; i < 1000; ++i)
    records1000 += "1|" + std::to_string(000001 + i) + "|N|1|1||||XSHE\r\n";
  const struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> codes;  // the 112206 messages, in order
    std::vector<size_t> rows;        // rows of each, the "delete" row included
    std::vector<std::pair<int, std::string>> logs;
    size_t code_messages;
  } cases[] = {
      {"a block left unclosed",
       CrossMarketFile(2,
                       "[FUNDBEGIN]\r\nFundID=159001\r\n[RECORDBEGIN]\r\n1|A|a|1|1||||X\r\n"
                       "[FUNDEND]\r\n" +
                           Fund("159002", "1|B|b|1|1||||X\r\n")),
       {"159002"},
       {2},
       {{8, "解释深圳跨市ETF[159001]成份股错误，错误代码: -2"},
        {8, "取深圳跨市ETF第1个基金成份股失败，返回代码: -5"}},
       2},
      {"FundNum larger than the blocks",
       CrossMarketFile(3, Fund("159001", "1|A|a|1|1||||X\r\n") + Fund("159002", "")),
       {"159001", "159002"},
       {2, 1},
       {{8, "取深圳跨市ETF第3个基金成份股失败，返回代码: -3"},
        {8, "深圳跨市ETF文件[@]的FundNum: 3 超过文件中的基金数: 2"}},
       2},
      // A fund takes only a block of its own part of the file: not the
      // next fund's, nor one read before the first "[FUNDBEGIN]".
      {"a fund block without records",
       CrossMarketFile(2, "[FUNDBEGIN]\r\nFundID=159001\r\n[FUNDEND]\r\n" +
                              Fund("159002", "1|B|b|1|1||||X\r\n")),
       {"159002"},
       {2},
       {{8, "取深圳跨市ETF第1个基金成份股失败，返回代码: -3"}},
       2},
      {"[RECORDBEGIN] after a leading space",
       CrossMarketFile(2,
                       "[FUNDBEGIN]\r\nFundID=159001\r\n [RECORDBEGIN]\r\n1|A|a|1|1||||X\r\n"
                       "[RECORDEND]\r\n[FUNDEND]\r\n" +
                           Fund("159002", "1|B|b|1|1||||X\r\n")),
       {"159002"},
       {2},
       {{8, "取深圳跨市ETF第1个基金成份股失败，返回代码: -3"}},
       2},
      {"records before the first fund and a second block of one fund",
       CrossMarketFile(2, "[RECORDBEGIN]\r\n1|Z|z|1|1||||X\r\n[RECORDEND]\r\n" +
                              Fund("159001",
                                   "1|A|a|1|1||||X\r\n[RECORDEND]\r\n[RECORDBEGIN]\r\n"
                                   "1|A2|a|1|1||||X\r\n") +
                              "[FUNDBEGIN]\r\nFundID=159002\r\n"),
       {"159001"},
       {2},
       {{8, "取深圳跨市ETF第2个基金成份股失败，返回代码: -3"}},
       2},
      {"a block left open runs into the next fund's lines",
       CrossMarketFile(2,
                       "[FUNDBEGIN]\r\nFundID=159001\r\n[RECORDBEGIN]\r\n1|A|a|1|1||||X\r\n"
                       "[FUNDBEGIN]\r\nFundID=159002\r\n [RECORDBEGIN]\r\n1|B|b|1|1||||X\r\n"),
       {},
       {},
       {{8, "解释深圳跨市ETF[159001]成份股错误，错误代码: -2"},
        {8, "取深圳跨市ETF第1个基金成份股失败，返回代码: -5"},
        {8, "取深圳跨市ETF第2个基金成份股失败，返回代码: -3"}},
       2},
      {"a block of 1200 records",
       CrossMarketFile(2, Fund("159001", records1200) + Fund("159002", "1|B|b|1|1||||X\r\n")),
       {"159001", "159002"},
       {1001, 2},
       {{4, "深圳跨市ETF[159001]成份股超过1000行, 只发送前1000行!"}},
       2},
      {"a block of exactly 1000 records is not cut",
       CrossMarketFile(1, Fund("159001", records1000)),
       {"159001"},
       {1001},
       {},
       1},
      {"empty lines inside a block are dropped",
       CrossMarketFile(1, Fund("159001", "\r\n1|A|a|1|1||||X\r\n\r\n\r\n1|B|b|1|1||||X\r\n")),
       {"159001"},
       {3},
       {},
       1},
      {"FundNum of 0", CrossMarketFile(0, Fund("159001", "1|A|a|1|1||||X\r\n")), {}, {}, {}, 0},
      {"no FundNum",
       "[FILEBEGIN]\r\n" + Fund("159001", "1|A|a|1|1||||X\r\n") + "[FILEEND]\r\n",
       {},
       {},
       {},
       0},
      {"FundNum of 2000000000 with two funds",
       CrossMarketFile(2000000000, Fund("159001", "1|A|a|1|1||||X\r\n") + Fund("159002", "")),
       {"159001", "159002"},
       {2, 1},
       {{8, "取深圳跨市ETF第3个基金成份股失败，返回代码: -3"},
        {8, "深圳跨市ETF文件[@]的FundNum: 2000000000 超过文件中的基金数: 2"}},
       2},
      {"FundNum of 2000000000 without funds",
       CrossMarketFile(2000000000, ""),
       {},
       {},
       {{8, "取深圳跨市ETF第1个基金成份股失败，返回代码: -3"},
        {8, "深圳跨市ETF文件[@]的FundNum: 2000000000 超过文件中的基金数: 0"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = testing_support::MapConfig();
    count_ = 6;
    const std::string path = UseFile(c.file);
    PrepareAtEntry();
    EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
    std::vector<std::string> codes;
    std::vector<size_t> rows;
    size_t code_messages = 0;
    for (const auto& m : host_.Decoded()) {
      if (m.function == 112205) {
        ++code_messages;
        continue;
      }
      codes.push_back(Field(testing_support::DataOf(m), "stock_code").bytes);
      rows.push_back(
          testing_support::NestedOf(Field(testing_support::DataOf(m), "busi_data")).rows.size());
    }
    EXPECT_EQ(code_messages, c.code_messages);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(rows, c.rows);
    std::vector<std::string> expected;
    for (const auto& [level, text] : c.logs) {
      const size_t at = text.find('@');
      expected.push_back(at == std::string::npos
                             ? Log(level, text)
                             : Log(level, text.substr(0, at)) + path + Gbk(text.substr(at + 1)));
    }
    EXPECT_EQ(Logs(), expected);
  }
}

TEST_F(CrossMarket, TheFileIsReadAgainEveryPass) {
  const std::string path = UseFile(CrossMarketFile(1, Fund("159001", "1|A|a|1|1||||X\r\n"), false));
  PrepareAtEntry();
  // Without "[FILEEND]" the read that meets the end is reported; the funds
  // are published all the same.
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  EXPECT_EQ(host_.Decoded().size(), 2u);
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].level, 8);
  const std::string read_failure = "vonmar.dll...LoadSZKSETFFile " + Gbk("读文件[") + path +
                                   Gbk("]失败, 错误代码: 0, 错误原因: ");
  EXPECT_EQ(host_.logs[0].text.rfind(read_failure, 0), 0u) << host_.logs[0].text;

  // A file whose last line has no line feed ends with it.
  WriteFile("szks20261221.txt",
            CrossMarketFile(1, Fund("159009", "1|B|b|1|1||||X\r\n"), false) + "Trailing=1");
  SkipTo(6);
  host_.Clear();
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(Field(testing_support::DataOf(messages[1]), "stock_code").bytes, "159009")
      << "the new content";
  EXPECT_TRUE(host_.logs.empty());

  // A file that cannot be opened: logged, nothing published, tables empty.
  std::remove(path.c_str());
  SkipTo(6);
  host_.Clear();
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(
      Logs(),
      (std::vector<std::string>{Log(8, "LoadSZKSETFFile 加载文件[") + path +
                                Gbk("]失败, 错误代码: 2, 错误原因: No such file or directory")}));
  EXPECT_EQ(reader_->szks_file().KeyCount(), 0u);
}

#if !defined(_WIN32)  // FIFOs and unreadable folders are POSIX's
TEST_F(CrossMarket, AFifoOrAFolderFailsLikeAFileThatCannotBeOpened) {
  const struct {
    const char* name;
    bool fifo;  // else a folder
    const char* error;
  } cases[] = {{"FIFO without a writer", true, "6, 错误原因: No such device or address"},
               {"folder", false, "21, 错误原因: Is a directory"}};
  // A load that waits on the FIFO ends the program instead of hanging it.
  testing_support::Watchdog watchdog(60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = testing_support::MapConfig();
    count_ = 6;
    const std::string path = UseFile("");
    std::remove(path.c_str());
    ASSERT_EQ(c.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
    PrepareAtEntry();
    EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(Logs(), (std::vector<std::string>{Log(8, "LoadSZKSETFFile 加载文件[") + path +
                                                Gbk(std::string("]失败, 错误代码: ") + c.error)}));
    std::filesystem::remove(path);
  }
}
#endif

TEST_F(CrossMarket, HostileFilesHaveDefinedResults) {
  std::string binary;
  for (int i = 0; i < 1 << 16; ++i) binary += static_cast<char>((i * 7919) >> 3);
  const std::string ten_mb_line =
      "[FILEBEGIN]\r\nFundNum=1\r\n[FUNDBEGIN]\r\nFundID=159001\r\n"
      "[RECORDBEGIN]\r\n" +
      std::string(10 << 20, 'r') + "\r\n[FILEEND]\r\n";
  std::string long_lines =
      "[FILEBEGIN]\r\nFundNum=1\r\n[FUNDBEGIN]\r\nFundID=" + std::string(100 << 10, '9') +
      "\r\n[RECORDBEGIN]\r\n";
  for (int i = 0; i < 3; ++i) long_lines += std::string(100 << 10, 'a' + i) + "\r\n";
  long_lines += "[RECORDEND]\r\n[FILEEND]\r\n";
  const struct {
    const char* name;
    std::string bytes;
    size_t messages;
    size_t rows;  // of the component message, when one was sent
  } cases[] = {
      {"binary", binary, 0, 0},
      {"NUL bytes end a line's text",
       std::string("[FILEBEGIN]\0junk\r\nFundNum=1\0=9\r\n", 32) + Fund("159001", ""), 2, 1},
      // 10 MB cut into lines of 1023 bytes: the first 1000 are rows (logged
      // as cut), the rest are skipped.
      {"one line of 10 MB in a block", ten_mb_line, 2, 1001},
      // The 100 KB FundID line becomes lines of 1023 bytes, none a key;
      // each 100 KB record line becomes 101 rows.
      {"lines of 100 KB", long_lines, 2, 304},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = testing_support::MapConfig();
    count_ = 6;
    UseFile(c.bytes);
    PrepareAtEntry();
    EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), c.messages);
    if (c.messages == 2) {
      EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "stock_code").bytes.size(),
                c.name[0] == 'l' ? 0u : 6u);
      EXPECT_EQ(testing_support::NestedOf(Field(testing_support::DataOf(messages[1]), "busi_data"))
                    .rows.size(),
                c.rows);
    }
  }
}

TEST_F(CrossMarket, MissingObjectsAreReported) {
  etf::CReadETF unprepared;
  EXPECT_EQ(unprepared.UpdateSZKSCodeInfo(0), -1);
  size_t position = 0;
  EXPECT_EQ(unprepared.ExplainSZKSComponent(position), -1);
  EXPECT_EQ(position, 1u) << "moved past the block's first line before the check";
  EXPECT_EQ(unprepared.SendComponent('3', "159001", '2'), -1);
  EXPECT_EQ(unprepared.UpdateSZKSComponent(0), 0);
  EXPECT_EQ(
      Logs(),
      (std::vector<std::string>{
          Log(8, "[CReadETF::UpdateSZKSCodeInfo]指针m_pETFConfig为空!"),
          Log(8, "[CReadETF::ExplainSZKSComponent]指针m_pPackBusi为空!"),
          Log(8, "[CReadETF::SendComponent]指针m_pPack112206或m_pPackBusi或m_pESBMessge为空!"),
      }));
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(CrossMarket, AnEmptyPathPublishesNothing) {
  AddEntry(6, "SZKS", '3', "");
  AddEntry(7, "-", '9', "");
  PrepareAtEntry();
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_TRUE(host_.logs.empty());
}

}  // namespace

// The stored key is the text key + "_" + fund: a file-level "X_1" and fund
// 1's "X" are one key, the later value wins. A table of many keys is found
// whole, and a second load answers only from its own file.
TEST_F(CrossMarket, StoredKeysAreTextsAndEachLoadStartsAnew) {
  std::string text =
      "[FILEBEGIN]\r\nShared_1=file\r\nOnly_1=file level\r\n[FUNDBEGIN]\r\n"
      "Shared=fund\r\n";
  for (int i = 0; i < 500; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  text += "[FUNDEND]\r\n[FILEEND]\r\n";
  const std::string first = WriteFile("first.txt", text);
  etf::SZKSFile file;
  ASSERT_EQ(file.LoadSZKSETFFile(first.c_str()), 0);
  EXPECT_EQ(file.GetSZKSValue("Shared", 1), "fund");
  EXPECT_EQ(file.GetSZKSValue("Shared_1", -1), "fund");
  EXPECT_EQ(file.GetSZKSValue("Only", 1), "file level");
  EXPECT_EQ(file.GetSZKSValue("Only", 0), "");
  for (int i = 0; i < 500; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file.GetSZKSValue("K" + std::to_string(i), 1), std::to_string(i));
  }
  EXPECT_EQ(file.KeyCount(), 502u);

  const std::string second =
      WriteFile("second.txt", "[FILEBEGIN]\r\nK7_1=again\r\nNew=1\r\n[FILEEND]\r\n");
  ASSERT_EQ(file.LoadSZKSETFFile(second.c_str()), 0);
  EXPECT_EQ(file.GetSZKSValue("K7", 1), "again");
  EXPECT_EQ(file.GetSZKSValue("K8", 1), "");
  EXPECT_EQ(file.GetSZKSValue("Shared", 1), "");
  EXPECT_EQ(file.GetSZKSValue("New", -1), "1");
  EXPECT_EQ(file.KeyCount(), 2u);
}

// The loader against a plain reading of the format: lines taken as a
// 1024-byte buffer takes them, cut at their first CR, LF or NUL, classified
// by the first marker rule that applies. The files are random mixes of
// markers, separators, line ends and NUL bytes, with lines around the
// 1023-byte cut and the scanner's 64-byte blocks.
TEST_F(CrossMarket, LinesAndKeysAgreeWithAPlainReadingOfTheFormat) {
  struct Expected {
    std::vector<std::pair<std::string, int>> records;  // text, fund
    std::map<std::string, std::string> keys;
    int result = 0;
  };
  auto expected_of = [](const std::string& bytes) {
    Expected e;
    bool begun = false, record_mode = false;
    int fund = 0;
    size_t pos = 0;
    for (;;) {
      if (pos == bytes.size()) {
        e.result = -3;
        break;
      }
      const size_t room = std::min<size_t>(bytes.size() - pos, 1023);
      size_t take = room;
      bool fed = false;
      for (size_t i = 0; i < room; ++i) {
        if (bytes[pos + i] == '\n') {
          take = i + 1;
          fed = true;
          break;
        }
      }
      const bool at_end = !fed && room < 1023;
      std::string line = bytes.substr(pos, take);
      line = line.substr(0, std::min(line.find_first_of(std::string("\r\n\0", 3)), line.size()));
      pos += take;
      auto has = [&](const char* marker) { return line.find(marker) != std::string::npos; };
      if (!begun) {
        begun = has("[FILEBEGIN]");
      } else if (has("[FILEEND]")) {
        break;
      } else if (has("[FUNDBEGIN]")) {
        ++fund;
        record_mode = false;
      } else if (has("[FUNDEND]")) {
        record_mode = false;
      } else {
        if (has("[RECORDBEGIN]")) record_mode = true;
        if (record_mode) {
          if (!line.empty()) e.records.emplace_back(line, fund);
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
          std::string key = line.substr(0, eq);
          const std::string value = line.substr(eq + 1);
          if (fund > 0) key += "_" + std::to_string(fund);
          if (eq > 0 && eq <= 127 && !value.empty() && value.size() <= 127 && key.size() <= 127) {
            e.keys[key] = value;
          }
        }
      }
      if (at_end) break;
    }
    return e;
  };
  const std::vector<std::string> pieces = {"[FILEBEGIN]",
                                           "[FILEEND]",
                                           "[FUNDBEGIN]",
                                           "[FUNDEND]",
                                           "[RECORDBEGIN]",
                                           "[RECORDEND]",
                                           "FundID=1599",
                                           "K=v",
                                           "=",
                                           "|",
                                           "[",
                                           "a",
                                           "\r\n",
                                           "\n",
                                           "\r",
                                           std::string(1, '\0'),
                                           "\r\n\r\n"};
  std::mt19937 random(20261221);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string bytes = round % 3 == 0 ? "" : "[FILEBEGIN]\r\n";
    const int count = static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) {
      const uint32_t pick = random() % (pieces.size() + 3);
      if (pick < pieces.size()) {
        bytes += pieces[pick];
      } else {
        // A long run: around the 1023-byte cut, or across a few blocks.
        const size_t lengths[] = {1021, 1022, 1023, 1024, 1025, 2046, 63, 64, 65, 127, 128};
        bytes += std::string(lengths[random() % std::size(lengths)], "xy=|"[pick % 4]);
      }
    }
    const Expected e = expected_of(bytes);
    const std::string path = WriteFile("random.txt", bytes);
    etf::SZKSFile file;
    const int result = file.LoadSZKSETFFile(path.c_str());
    EXPECT_EQ(result, e.result);
    ASSERT_EQ(file.RecordLineCount(), e.records.size());
    for (size_t i = 0; i < e.records.size(); ++i) {
      EXPECT_EQ(file.RecordLine(i), e.records[i].first) << i;
      EXPECT_EQ(file.RecordFund(i), e.records[i].second) << i;
    }
    EXPECT_EQ(file.KeyCount(), e.keys.size());
    for (const auto& [key, value] : e.keys) EXPECT_EQ(file.GetSZKSValue(key, -1), value) << key;
  }
}

// Each record line's values against the split the component step made of
// every line before (fileutil::CutLine, cut and defaulted as the columns
// take them): random lines of separators, GBK lead and trail bytes (0x7C
// among them), spaces and runs around the 31-byte cut, some longer than the
// 64 bytes one scan block holds and some cut at 1023 bytes. The values are
// taken twice, as two passes over the same bytes take them (the file read
// again between them), and each line still reads as the file wrote it.
TEST_F(CrossMarket, RecordValuesAgreeWithTheSplitOfEachLine) {
  auto reference = [](const std::string& line) {
    fileutil::CutLine cut;
    cut.Split(line, '|', etf::kSZKSRecordFields);
    auto value = [&](int n, const char* when_empty) {
      return std::string(cut.Cut(n - 1, etf::kSZKSValueCut, when_empty));
    };
    Row row = {value(2, nullptr), value(3, nullptr), value(4, nullptr),
               value(5, nullptr), value(6, "0"),     value(7, "0")};
    row.push_back(cut[7].empty() ? value(7, nullptr) : value(8, nullptr));
    row.push_back(cut.Text(text::TrimSpaces(text::WholeCharacters(cut[8], etf::kSZKSValueCut))));
    return row;
  };
  const std::vector<std::string> pieces = {"|",    "|",    "|",    "a",          "7",        " ",
                                           "  ",   "\x83", "\x7C", "\xA1",       "\xD6\xD0", "\x81",
                                           "\xFE", "\x80", "XSHG", "[RECORDEND]"};
  std::mt19937 random(20261225);
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    std::string line = i % 2 == 0 ? "1|600000|" : "";
    const int count = static_cast<int>(random() % 40);
    for (int p = 0; p < count; ++p) {
      const uint32_t pick = random() % (pieces.size() + 2);
      if (pick < pieces.size()) {
        line += pieces[pick];
      } else {
        const size_t runs[] = {29, 30, 31, 32, 33, 62, 63, 64, 65};
        line += std::string(runs[random() % std::size(runs)], pick % 2 == 0 ? 'c' : ' ');
      }
    }
    if (i % 500 == 7) line += std::string(1100, 'L') + "|9|X";  // cut at 1023 bytes
    if (line.empty()) line = "x";
    lines.push_back(line);
  }
  std::string records;
  for (const std::string& line : lines) records += line + "\r\n";
  const std::string path = WriteFile("values.txt", CrossMarketFile(1, Fund("159001", records)));
  etf::SZKSFile file;
  ASSERT_EQ(file.LoadSZKSETFFile(path.c_str()), 0);
  // The lines as the loader took them, in file order after "[RECORDBEGIN]".
  std::vector<std::string> taken;
  for (const std::string& line : lines) {
    for (size_t at = 0; at < line.size(); at += etf::kMaxLineBytes)
      taken.push_back(line.substr(at, etf::kMaxLineBytes));
  }
  taken.push_back("[RECORDEND]");
  ASSERT_EQ(file.RecordLineCount(), taken.size() + 1);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass > 0) {
      ASSERT_EQ(file.LoadSZKSETFFile(path.c_str()), 0);
    }
    for (size_t i = 0; i < taken.size(); ++i) {
      SCOPED_TRACE(testing::Message()
                   << "pass " << pass << " line " << i << " [" << taken[i] << "]");
      const char* values[etf::kSZKSRecordValues];
      file.RecordValues(i + 1, values);
      ASSERT_EQ(Row(std::begin(values), std::end(values)), reference(taken[i]));
      ASSERT_EQ(file.RecordLine(i + 1), taken[i]);
    }
  }
}

// A load of the bytes the tables were filled from keeps them; any other
// bytes fill them again. After each step the object reads as a new one
// that loaded the same file: result, log lines, keys, record lines, funds
// and values (some of them taken before the step, some not).
TEST_F(CrossMarket, ALoadOfOtherBytesGivesWhatANewObjectGives) {
  const std::string good = CrossMarketFile(
      2, Fund("159001", "1|600000|\xC6\xD6\xB7\xA2|100|1|0.1|2|3|XSHG\r\n2|A|a|1|1||||X\r\n") +
             Fund("159002", "1|000001|PAB|200|2|0.2|4|5|XSHE\r\n"));
  std::string middle = good;
  middle[good.find("PAB")] = 'Q';
  std::string last_byte = good;
  last_byte.back() = '\r';
  struct Step {
    const char* what;
    std::string bytes;  // absent: the file is removed
    bool exists = true;
  };
  const std::vector<Step> steps = {
      {"first load", good},
      {"the same bytes", good},
      {"a value's byte changed", middle},
      {"the bytes before it again", good},
      {"the first byte changed", "X" + good.substr(1)},
      {"the last byte changed", last_byte},
      {"a byte more", good + "\n"},
      {"a byte less", good.substr(0, good.size() - 1)},
      {"the same bytes again", good.substr(0, good.size() - 1)},
      {"no file", "", false},
      {"the file back as it was", good},
      {"no [FILEEND], logged", CrossMarketFile(1, Fund("159003", "1|B|b|1|1|1|1|1|X\r\n"), false)},
      {"the same, logged again",
       CrossMarketFile(1, Fund("159003", "1|B|b|1|1|1|1|1|X\r\n"), false)},
      {"empty", ""},
      {"empty again", ""},
      {"the file back", good},
  };
  auto state = [&](etf::SZKSFile& file, int result, bool take_values) {
    std::string s = "result " + std::to_string(result) + " funds " +
                    std::to_string(file.FundBlocks()) + " cut " +
                    std::to_string(file.FundCutAtEnd()) + " keys " +
                    std::to_string(file.KeyCount()) + "\n";
    for (const char* key : {"FundNum"}) s += std::string(file.GetSZKSValue(key, -1)) + "\n";
    for (int fund = 1; fund <= 3; ++fund)
      s += std::string(file.GetSZKSValue("FundID", fund)) + "\n";
    for (const auto& line : host_.logs) s += line.text + "\n";
    for (size_t i = 0; i < file.RecordLineCount(); ++i) {
      s += std::to_string(file.RecordFund(i)) + " " + std::string(file.RecordLine(i)) + "\n";
      if (!take_values) continue;
      const char* values[etf::kSZKSRecordValues];
      file.RecordValues(i, values);
      for (const char* value : values) s += std::string(value) + "/";
      s += "\n";
    }
    return s;
  };
  const std::string path = dir_.path() + "/szks.txt";
  etf::SZKSFile held;
  for (size_t n = 0; n < steps.size(); ++n) {
    const Step& step = steps[n];
    SCOPED_TRACE(step.what);
    if (step.exists) {
      WriteFile("szks.txt", step.bytes);
    } else {
      std::filesystem::remove(path);
    }
    // Values taken on every other step: some loads follow a pass that
    // split no line.
    const bool take_values = n % 2 == 0 || n + 1 == steps.size();
    etf::SZKSFile fresh;
    host_.Clear();
    const int fresh_result = fresh.LoadSZKSETFFile(path.c_str());
    const std::string expected = state(fresh, fresh_result, take_values);
    host_.Clear();
    const int held_result = held.LoadSZKSETFFile(path.c_str());
    EXPECT_EQ(state(held, held_result, take_values), expected);
  }
}

// Nothing is kept between passes: every pass reads the file again, so a
// file rewritten with the same size and modification time (a copy that
// keeps the source's times) is published as it now stands, and the log line
// of a read that met the end comes on every pass.
TEST_F(CrossMarket, EveryPassReadsTheFileAgain) {
  namespace fs = std::filesystem;
  // Without "[FILEEND]": every pass logs the read that met the end.
  auto file_of = [](const char* code) {
    return CrossMarketFile(1, Fund(code, "1|A|a|1|1||||X\r\n"), false);
  };
  const std::string path = UseFile(file_of("159001"));
  // The name the entry resolves to, as the log lines give it (the entry's
  // pattern joins folder and name with '/' on every system).
  const std::string resolved = dir_.path() + "/szks20261221.txt";
  const fs::file_time_type settled = fs::file_time_type::clock::now() - std::chrono::seconds(60);
  fs::last_write_time(path, settled);
  auto published = [&] {
    SkipTo(6);
    host_.Clear();
    EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
    const auto messages = host_.Decoded();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(Logs(),
              (std::vector<std::string>{Log(8, "LoadSZKSETFFile 读文件[") + resolved +
                                        Gbk("]失败, 错误代码: 0, 错误原因: ") + std::strerror(0)}));
    return messages.size() == 2u ? Field(testing_support::DataOf(messages[1]), "stock_code").bytes
                                 : std::string();
  };
  Prepare();
  EXPECT_EQ(published(), "159001");
  EXPECT_EQ(published(), "159001");

  // The same size and time, other bytes.
  WriteFile("szks20261221.txt", file_of("159002"));
  fs::last_write_time(path, settled);
  EXPECT_EQ(published(), "159002");
  WriteFile("szks20261221.txt", file_of("159003"));
  fs::last_write_time(path, settled);
  EXPECT_EQ(published(), "159003");
}
