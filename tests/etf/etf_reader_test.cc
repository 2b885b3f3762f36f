/*
 * Runs the ETF reader on small definition files written into the fixture's folder and checks what
 * it returns, logs and publishes. A test first sets the path or adds the entry, then calls
 * Prepare, moves to the entry with SkipTo where needed, and runs it with RunEntry, whose pair
 * holds the header result and the component result. The header step publishes message 112205 with
 * the fund's own values; the component step publishes 112206, an envelope whose busi_data column
 * holds the basket as a nested record set closed by a "delete" row. Two file layouts are covered:
 * v21 files, recognised by name and holding one fund, and section files, where the entry's code
 * picks a "[...]" block. Log texts and Chinese names are compared as GBK bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/etf/etf_fixture.h"
#include "tests/support/watchdog.h"

namespace {

using etf_testing::ColumnNames;
using etf_testing::EtfFixture;
using etf_testing::Field;
using etf_testing::kSectionColumns;
using etf_testing::RowTexts;
using testing_support::Gbk;

// Order matters, because RowTexts gives a row's values by position. This layout has nine columns,
// while a row of a section file has eight values.
const std::vector<std::string> kV21Columns = {
    "component_code_str",  "component_name_str",         "component_amount_str",
    "replace_flag_str",    "replace_ratio_str",          "redeem_replace_ratio",
    "replace_balance_str", "redeem_replace_balance_str", "secu_market_code_str"};

// One complete v21 file: header keys up to TAGTAG, components up to ENDENDEND, CRLF line ends and
// no section line. The two cash values differ (53348.71 and 53246.71) so that a mix-up of
// cash_balance and cashcomponent shows. The three component lines have different numbers of filled
// fields, to exercise the defaults.
const char kShanghaiV21[] =
    "Fundid1=510050\r\nCreationRedemptionUnit=900000\r\nMaxCashRatio=0.50000\r\nPublish=1\r\n"
    "CreationRedemption=1\r\nRecordnum=3\r\nEstimateCashComponent=53348.71\r\n"
    "TradingDay=20261221\r\nPreTradingDay=20261218\r\nCashComponent=53246.71\r\n"
    "NAVperCU=2548887.71\r\nNAV=2.832\r\nTAGTAG\r\n"
    "600000|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|5400|1|0.10000||\r\n"
    "600009|AIRPORT|400|1|0.10000|0.2|100.5\r\n"
    "X01|AAA|100|1||\r\n"
    "ENDENDEND\r\n";

class EtfReader : public EtfFixture {};

TEST_F(EtfReader, ShanghaiV21EntryPublishesBothMessages) {
  // YYYYMMDD in the configured path has to be replaced by the trading date before the file can be
  // found: here it must become 20261221, as in the name written below. The Shenzhen test does the
  // same with a lower-case placeholder.
  SetBuiltInPath(0, dir_.path() + "/sse/510050YYYYMMDDv21.etf");
  WriteFile("sse/51005020261221v21.etf", kShanghaiV21);
  Prepare();
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  EXPECT_TRUE(host_.logs.empty());
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u);

  // Fatal assertions guard the function number and the data, since the lines below take the record
  // set out of this message.
  ASSERT_EQ(messages[0].function, 112205);
  ASSERT_TRUE(messages[0].data.has_value());
  const msgkit::RecordSet& info = testing_support::DataOf(messages[0]);
  EXPECT_EQ(ColumnNames(info),
            (std::vector<std::string>{"exchange_type", "stock_code", "channel_type",
                                      "exchange_unit", "cash_balance", "max_cash_ratio", "status",
                                      "component_num", "publish", "tradingday", "pretradingday",
                                      "cashcomponent", "navpercu", "nav", "priv_component_num",
                                      "etfcode_type", "allot_max", "redeem_max"}));
  // Joins the columns' type letters into one string, so that a single comparison checks the type
  // of all 18 columns and their order. The letter also tells which member of a value to read
  // below: integer for I, number for F, bytes for S and C.
  std::string letters;
  for (const auto& column : info.columns) {
    letters += column.type;
    EXPECT_EQ(column.width, 255);
    EXPECT_EQ(column.scale, 4);
  }
  EXPECT_EQ(letters, "SSCIFSSIIIIFFFSCSS");
  ASSERT_EQ(info.rows.size(), 1u);
  EXPECT_EQ(Field(info, "exchange_type").bytes, "1");
  EXPECT_EQ(Field(info, "stock_code").bytes, "510050");
  EXPECT_EQ(Field(info, "channel_type").bytes, "0");
  EXPECT_EQ(Field(info, "exchange_unit").integer, 900000);
  // cash_balance comes from EstimateCashComponent, not from CashComponent, which has its own
  // column.
  EXPECT_DOUBLE_EQ(Field(info, "cash_balance").number, 53348.71);
  EXPECT_EQ(Field(info, "max_cash_ratio").bytes, "0.50000");
  EXPECT_EQ(Field(info, "status").bytes, "1");
  // Recordnum=3 is published twice: here as an integer and in priv_component_num as the text "3".
  EXPECT_EQ(Field(info, "component_num").integer, 3);
  EXPECT_EQ(Field(info, "publish").integer, 1);
  EXPECT_EQ(Field(info, "tradingday").integer, 20261221);
  EXPECT_EQ(Field(info, "pretradingday").integer, 20261218);
  EXPECT_DOUBLE_EQ(Field(info, "cashcomponent").number, 53246.71);
  EXPECT_DOUBLE_EQ(Field(info, "navpercu").number, 2548887.71);
  EXPECT_DOUBLE_EQ(Field(info, "nav").number, 2.832);
  EXPECT_EQ(Field(info, "priv_component_num").bytes, "3");
  EXPECT_EQ(Field(info, "etfcode_type").bytes, "1");
  // The file sets no creation or redemption limit, so both limit columns hold the default "0".
  EXPECT_EQ(Field(info, "allot_max").bytes, "0");
  EXPECT_EQ(Field(info, "redeem_max").bytes, "0");

  ASSERT_EQ(messages[1].function, 112206);
  const msgkit::RecordSet& envelope = testing_support::DataOf(messages[1]);
  EXPECT_EQ(ColumnNames(envelope),
            (std::vector<std::string>{"exchange_type", "stock_code", "channel_type", "busi_data"}));
  EXPECT_EQ(envelope.columns[3].type, 'R');
  const msgkit::Value& busi = Field(envelope, "busi_data");
  // The width of the R column is not a fixed 255 as in the header message: it must equal the byte
  // length of the packed basket it carries.
  EXPECT_EQ(envelope.columns[3].width, static_cast<int32_t>(busi.bytes.size()));
  EXPECT_EQ(Field(envelope, "exchange_type").bytes, "1");
  EXPECT_EQ(Field(envelope, "stock_code").bytes, "510050");
  EXPECT_EQ(Field(envelope, "channel_type").bytes, "0");
  ASSERT_TRUE(busi.nested);
  const msgkit::RecordSet& basket = testing_support::NestedOf(busi);
  EXPECT_EQ(ColumnNames(basket), kV21Columns);
  // Three component lines plus the closing "delete" row.
  ASSERT_EQ(basket.rows.size(), 4u);
  // The line ends in two empty fields. Both become "0", while the last two columns, for which the
  // line has no field at all, stay empty.
  EXPECT_EQ(RowTexts(basket, 0),
            (std::vector<std::string>{"600000", "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0", "5400", "1",
                                      "0.10000", "0", "0", "", ""}));
  EXPECT_EQ(RowTexts(basket, 1), (std::vector<std::string>{"600009", "AIRPORT", "400", "1",
                                                           "0.10000", "0.2", "100.5", "", ""}));
  // This line has only six fields, the last two empty. The seventh column still gets "0", so a
  // field that is absent is treated like one that is empty.
  EXPECT_EQ(RowTexts(basket, 2),
            (std::vector<std::string>{"X01", "AAA", "100", "1", "0", "0", "0", "", ""}));
  // The closing row has its mark in the first column and empty text in the other eight.
  EXPECT_EQ(RowTexts(basket, 3),
            (std::vector<std::string>{"delete", "", "", "", "", "", "", "", ""}));
}

TEST_F(EtfReader, ShenzhenSectionFileOfTypeThree) {
  // The file written below holds two sections. [ETF40] comes first with its own TAGTAG and
  // ENDENDEND, so the reader must pass over a complete foreign block before it reaches [ETF100],
  // whose fund is 159901.
  SetBuiltInPath(2, dir_.path() + "/szse/sz_etf_yyyymmdd.txt");
  WriteFile("szse/sz_etf_20261221.txt",
            "[ETF40]\r\nFundID=159903\r\nTAGTAG\r\nENDENDEND\r\n"
            "[ETF100]\r\nFundID=159901\r\nCreation=1\r\nRedemption=0\r\nNAVperCU=1000\r\n"
            "NAV=1.0\r\nRecordNum=2\r\nType=3\r\nCreationLimit=100000\r\nRedemptionLimit=200000\r\n"
            "CreationRedemptionUnit=1000000\r\nEstimateCashComponent=100\r\nMaxCashRatio=0.4\r\n"
            "Publish=1\r\nCashComponent=50\r\nTradingDay=20261221\r\nPreTradingDay=20261218\r\n"
            "TAGTAG\r\n"
            "000001|PAB|100|1|0.1|10|20|  XSHE \r\n"
            "\r\n"
            "000002|VANKE|200|2|0.1|||\r\n"
            "|X03|1|1|0.1|5|||    \r\n"
            "ENDENDEND\r\n");
  Prepare();
  SkipTo(2);
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u);
  const msgkit::RecordSet& info = testing_support::DataOf(messages[0]);
  EXPECT_EQ(Field(info, "exchange_type").bytes, "2");
  EXPECT_EQ(Field(info, "stock_code").bytes, "159901");
  EXPECT_EQ(Field(info, "channel_type").bytes, "1");
  // The status is built from two keys here: Creation=1 with Redemption=0 gives "2". The v21 file
  // above has the single key CreationRedemption=1 instead and gives "1".
  EXPECT_EQ(Field(info, "status").bytes, "2") << "creation only";
  EXPECT_EQ(Field(info, "etfcode_type").bytes, "3");
  EXPECT_EQ(Field(info, "component_num").integer, 2) << "TotalRecordNum defaults to RecordNum";
  EXPECT_EQ(Field(info, "priv_component_num").bytes, "2");
  // CreationLimit and RedemptionLimit are passed on as the text the file holds.
  EXPECT_EQ(Field(info, "allot_max").bytes, "100000");
  EXPECT_EQ(Field(info, "redeem_max").bytes, "200000");

  const msgkit::RecordSet& envelope = testing_support::DataOf(messages[1]);
  EXPECT_EQ(Field(envelope, "channel_type").bytes, "1");
  const msgkit::RecordSet& basket = testing_support::NestedOf(Field(envelope, "busi_data"));
  EXPECT_EQ(ColumnNames(basket), kSectionColumns);
  ASSERT_EQ(basket.rows.size(), 4u) << "the blank line gives no row";
  // The blanks around "  XSHE " are trimmed on both sides.
  EXPECT_EQ(RowTexts(basket, 0),
            (std::vector<std::string>{"000001", "PAB", "100", "1", "0.1", "10", "20", "XSHE"}));
  // Field 6 is empty, so its own column gets "0", but field 7 copies the raw empty text and not
  // that "0". A v21 row differs: there an empty field 7 becomes "0".
  EXPECT_EQ(RowTexts(basket, 1),
            (std::vector<std::string>{"000002", "VANKE", "200", "2", "0.1", "0", "", "XSHE"}))
      << "field 7 falls back to field 6 as written; a missing market is XSHE in Shenzhen";
  // As the first | does not separate, the values sit one column further left than in the other
  // rows: the code is "|X03" and the name column holds "1". The market is given, though blank, so
  // trimming leaves it empty and the XSHE default is not used.
  EXPECT_EQ(RowTexts(basket, 2),
            (std::vector<std::string>{"|X03", "1", "1", "0.1", "5", "0", "", ""}))
      << "a leading | belongs to field 1; a market of only spaces is empty";
  EXPECT_EQ(RowTexts(basket, 3)[0], "delete");
}

TEST_F(EtfReader, ABasketOf1200LinesPublishesTheFirst1000) {
  std::string file = "[ETFHL]\nFundid1=510880\nRecordnum=1200\nTAGTAG\n";
  // The codes count up from 600000, so a row's code tells which line it came from: row 999 must be
  // 600999.
  for (int i = 0; i < 1200; ++i) file += std::to_string(600000 + i) + "|N|100|1|0.1|||\n";
  file += "ENDENDEND\n";
  SetBuiltInPath(3, WriteFile("big.txt", file));
  Prepare();
  SkipTo(3);
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u);
  const msgkit::RecordSet& basket =
      testing_support::NestedOf(Field(testing_support::DataOf(messages[1]), "busi_data"));
  // The limit counts component rows only. The "delete" row is added after the cut, which makes
  // 1001.
  ASSERT_EQ(basket.rows.size(), 1001u);
  EXPECT_EQ(basket.rows[999][0].bytes, "600999");
  EXPECT_EQ(basket.rows[1000][0].bytes, "delete");
  EXPECT_EQ(basket.rows[0][7].bytes, " ") << "a Shanghai row without a market gets one space";
  ASSERT_EQ(host_.logs.size(), 1u) << "the cut is reported";
  // A cut basket is still published with results 0 and 0, so its log line has level 4, unlike the
  // level 8 expected of the failures further down.
  EXPECT_EQ(host_.logs[0].level, 4);
  EXPECT_EQ(host_.logs[0].text,
            "vonmar.dll..." + Gbk("ETF[510880]成份股超过1000行, 只发送前1000行!"));
}

// The other side of the limit: 1000 lines fit exactly. Together with the test above, this pins the
// report to a basket that really has a line beyond the thousandth.
TEST_F(EtfReader, ABasketOfExactly1000LinesIsNotReportedAsCut) {
  std::string file = "[ETFHL]\nFundid1=510880\nTAGTAG\n";
  for (int i = 0; i < 1000; ++i) file += std::to_string(600000 + i) + "|N|100|1|0.1|||\n";
  SetBuiltInPath(3, WriteFile("full.txt", file + "ENDENDEND\n"));
  Prepare();
  SkipTo(3);
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  ASSERT_EQ(host_.Decoded().size(), 2u);
  EXPECT_TRUE(host_.logs.empty());
}

// The GBK form of a UTF-8 log text whose every '@' stands for `path`.
std::string WithPath(const std::string& text, const std::string& path) {
  // Only the text around each '@' is converted; the path is inserted as it is. '@' is ASCII and
  // cannot occur inside a multi-byte UTF-8 character, so cutting there leaves whole characters for
  // the conversion. A text without '@' skips the loop and is converted in one piece by the return.
  std::string out;
  size_t start = 0;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', start)) {
    out += testing_support::Gbk(text.substr(start, at - start)) + path;
    start = at + 1;
  }
  return out + testing_support::Gbk(text.substr(start));
}

// Header and component steps of one entry on a damaged or odd file.
struct FailureCase {
  const char* name;
  const char* file_name;  // "" for an empty path
  std::string bytes;      // not written when null-like (file_name "missing")
  // '1' stands for a Shanghai entry and '2' for a Shenzhen one.
  char type;
  // The section name without brackets. A v21 file has no section, so there the code only shows up
  // in the log text about a missing field.
  const char* code;
  // In this table the header result is 0 or -1 and the component result 0 or 4. The steps succeed
  // or fail independently: a missing fund code fails the header (-1) while the basket still goes
  // out (0).
  int header_result;
  int component_result;
  std::vector<std::string> logs;  // UTF-8 with @ standing for the file's path
  // Equals the number of steps that return 0, since a failed step sends nothing: results 0 and 4
  // give one message, -1 and 4 give none.
  size_t messages;
  enum class Kind { kFile, kFifo, kFolder } kind = Kind::kFile;  // what stands at the path
  // What the file lacks, when it looks incomplete: the first pass holds it
  // (nothing sent), the next takes it as it is with the results above.
  const char* missing = nullptr;
};

TEST_F(EtfReader, FailuresGiveTheirResultsAndLogLines) {
  const std::string good_header = "Fundid1=510300\nRecordnum=1\n";
  // The header lookups are more lenient than the component step: "[ETF50] " with a trailing blank
  // still yields the header, but the component step wants the exact line and returns 4. Markers
  // are matched exactly too, so "ENDENDEND " counts as a component and reading goes on to the next
  // exact ENDENDEND. When the path cannot be opened, a v21 file logs the open error in both steps,
  // around the missing field line; a section file logs it in the component step only.
  const FailureCase cases[] = {
      {"section line with a trailing blank",
       "a.txt",
       "[ETF50] \nFundid1=510050\nTAGTAG\nA|B|1|1|||\nENDENDEND\n",
       '1',
       "ETF50",
       0,
       4,
       {"ETF段名配置错误，ETF段名：[ETF50],文件路径信息：@!"},
       1},
      {"no TAGTAG",
       "b.txt",
       "[ETF50]\nFundid1=510050\nA|B|1|1|||\nENDENDEND\n",
       '1',
       "ETF50",
       0,
       4,
       {"ETF文件无TAGTAG标志请检查! 文件路径信息：@!"},
       1,
       FailureCase::Kind::kFile,
       "段[ETF50]缺少TAGTAG行"},
      {"no ENDENDEND",
       "c.txt",
       "[ETF50]\nFundid1=510050\nTAGTAG\nA|B|1|1|||\n",
       '1',
       "ETF50",
       0,
       4,
       {"解释ETF成份股错误，错误代码: -2"},
       1,
       FailureCase::Kind::kFile,
       "段[ETF50]成份股之后缺少ENDENDEND行"},
      {"TAGTAG then ENDENDEND",
       "d.txt",
       "[ETF50]\nFundid1=510050\nTAGTAG\nENDENDEND\n",
       '1',
       "ETF50",
       0,
       0,
       {},
       2},
      {"empty path", "", "", '1', "ETF50", -1, 4, {}, 0},
      {"required key missing (Shenzhen)",
       "e.txt",
       "[ETF100]\nFund=1\nTAGTAG\nENDENDEND\n",
       '2',
       "ETF100",
       -1,
       0,
       {"ETF文件[@]转入错误,文件中不存在字段:ETF100"},
       1},
      {"required key empty (v21)",
       "f_v21.etf",
       "Fundid1=\nTAGTAG\nENDENDEND\n",
       '1',
       "ETF50",
       -1,
       0,
       {"ETF文件[@]转入错误,文件中不存在字段:ETF50"},
       1},
      {"v21 file missing",
       "missing_v21.etf",
       "",
       '1',
       "ETF50",
       -1,
       4,
       {"打开文件[路径:@]失败,请检查!错误代码: 2, 错误原因: No such file or directory",
        "ETF文件[@]转入错误,文件中不存在字段:ETF50",
        "打开文件[路径:@]失败,请检查!错误代码: 2, 错误原因: No such file or directory"},
       0},
      {"v21 marker line with a trailing blank",
       "g_v21.etf",
       good_header + "TAGTAG \nA|B|1|1|||\nENDENDEND\n",
       '1',
       "X",
       0,
       4,
       {"ETF文件无TAGTAG标志请检查! 文件路径信息：@!"},
       1,
       FailureCase::Kind::kFile,
       "缺少TAGTAG行"},
      {"FIFO in place of a v21 file",
       "fifo_v21.etf",
       "",
       '1',
       "ETF50",
       -1,
       4,
       {"打开文件[路径:@]失败,请检查!错误代码: 6, 错误原因: No such device or address",
        "ETF文件[@]转入错误,文件中不存在字段:ETF50",
        "打开文件[路径:@]失败,请检查!错误代码: 6, 错误原因: No such device or address"},
       0,
       FailureCase::Kind::kFifo},
      {"FIFO in place of a section file",
       "fifo.txt",
       "",
       '1',
       "ETF50",
       -1,
       4,
       {"ETF文件[@]转入错误,文件中不存在字段:ETF50",
        "打开文件[路径:@]失败,请检查!错误代码: 6, 错误原因: No such device or address"},
       0,
       FailureCase::Kind::kFifo},
      {"folder in place of a v21 file",
       "folder_v21.etf",
       "",
       '1',
       "ETF50",
       -1,
       4,
       {"打开文件[路径:@]失败,请检查!错误代码: 21, 错误原因: Is a directory",
        "ETF文件[@]转入错误,文件中不存在字段:ETF50",
        "打开文件[路径:@]失败,请检查!错误代码: 21, 错误原因: Is a directory"},
       0,
       FailureCase::Kind::kFolder},
      {"folder in place of a section file",
       "folder.txt",
       "",
       '2',
       "ETF100",
       -1,
       4,
       {"ETF文件[@]转入错误,文件中不存在字段:ETF100",
        "打开文件[路径:@]失败,请检查!错误代码: 21, 错误原因: Is a directory"},
       0,
       FailureCase::Kind::kFolder},
      {"ENDENDEND with a trailing blank is a component line",
       "h_v21.etf",
       good_header + "TAGTAG\nA|B|1|1|||\nENDENDEND \nC|D|1|1|||\nENDENDEND\n",
       '1',
       "X",
       0,
       0,
       {},
       2},
  };
  // A load that waits on the FIFO ends the program instead of hanging it.
  testing_support::Watchdog watchdog(60);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Logs and messages are counted per case below, so those of the case before have to go first.
    host_.Clear();
    std::string path;
    // With an empty file name the path stays empty and nothing is created, which is the "empty
    // path" case.
    if (*c.file_name != '\0') {
      path = dir_.path() + "/" + c.file_name;
#if defined(_WIN32)
      // No FIFOs, and a folder opened as a file is "access denied".
      if (c.kind != FailureCase::Kind::kFile) continue;
#else
      if (c.kind == FailureCase::Kind::kFifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      } else if (c.kind == FailureCase::Kind::kFolder) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      } else
#endif
      if (std::string(c.file_name).rfind("missing", 0) != 0) {
        // rfind with position 0 is a "starts with" test: names beginning with "missing" are not
        // written, so that opening them fails. Outside Windows this is the last branch of the
        // chain begun above the #endif, so a FIFO or folder just created is not written to.
        WriteFile(c.file_name, c.bytes);
      }
    }
    // Each case starts from a fresh configuration. Index 6 is the first one after the built-in
    // entries, and the entry under test goes there.
    config_ = testing_support::MapConfig();
    count_ = 6;
    AddEntry(6, c.code, c.type, path);
    // A filler entry behind the one under test, so that entry 6 is not the last and its component
    // step does not also end the pass.
    AddEntry(7, "-", '9', "");
    Prepare();
    SkipTo(6);
    std::vector<std::string> expected;
    // An incomplete file needs two passes. In the first one both steps fail whatever the table
    // says, because its results describe the second pass.
    if (c.missing != nullptr) {
      // Seen for the first time: held, nothing sent, one line.
      EXPECT_EQ(RunEntry(), std::make_pair(-1, 4));
      EXPECT_TRUE(host_.messages.empty());
      ASSERT_EQ(host_.logs.size(), 1u);
      EXPECT_EQ(host_.logs[0].text,
                "vonmar.dll..." + WithPath("[CReadETF::GetETFCode]ETF文件[@]尚未完整(" +
                                               std::string(c.missing) + "),暂不发送",
                                           path));
      EXPECT_EQ(host_.logs[0].level, 4);
      host_.Clear();
      SkipTo(6);  // the next pass: unchanged
      // The second pass first says that it takes the file as it is, then logs the ordinary errors.
      // For "no TAGTAG" that makes two lines, this one and the one from the table, so it has to go
      // into the list first.
      expected.push_back("vonmar.dll..." +
                         WithPath("[CReadETF::GetETFCode]ETF文件[@]不完整(" +
                                      std::string(c.missing) + "),文件未再变化,按现有内容处理",
                                  path));
    }
    EXPECT_EQ(RunEntry(), std::make_pair(c.header_result, c.component_result));
    for (const std::string& line : c.logs)
      expected.push_back("vonmar.dll..." + WithPath(line, path));
    std::vector<std::string> got;
    for (const auto& line : host_.logs) {
      got.push_back(line.text);
      // Level 4 marks the notice that an incomplete file is processed anyway; the other lines of
      // this test are errors of level 8. The search text is converted too, because the logged text
      // is GBK.
      EXPECT_EQ(line.level,
                line.text.find(testing_support::Gbk("不完整(")) != std::string::npos ? 4 : 8)
          << line.text;
    }
    // Comparing whole lists also checks the order and number of lines, so an extra or repeated
    // line fails the case.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(host_.messages.size(), c.messages);
  }
}

// Files a careless editor or a new exchange layout produces, read as their
// ordinary forms are.
struct OddFileCase {
  const char* name;
  const char* file_name;
  std::string bytes;
  char type;
  const char* code;
  // Texts that do not fit are cut between characters. "51005" plus a two-byte character is 7
  // bytes, one more than a six-digit code, so "51005" remains. In the same way 14 letters plus a
  // two-byte character are 16 bytes and only the 14 letters are kept.
  std::vector<std::pair<std::string, std::string>> texts;  // 112205 column, value
  // Numbers stop at the first character that cannot continue a decimal: "0x10" gives 0 and "
  // -1.5e2x" gives -150, while "inf" and "nan" give 0. The size is judged after the exponent is
  // applied: 99e307 is 9.9e308, above the largest double, so it is an infinity, but 1000e-1000 is
  // 0.
  std::vector<std::pair<std::string, double>> numbers;     // 'I' and 'F' columns
  // A | can be the second byte of a GBK character, as in 0x83 0x7C, and does not separate there.
  // After 0xA1 it does, so "N\xA1" is a complete field.
  std::vector<std::vector<std::string>> rows;              // basket rows before "delete"
};

TEST_F(EtfReader, OddFilesAreReadLikeTheirOrdinaryForms) {
  // Makes the cut before the trim visible: 30 blanks plus "XSHG" are 34 bytes, the first 31 are
  // the blanks and "X", and trimming leaves "X".
  const std::string spaces30(30, ' ');
  // Longer than the 31 bytes kept of a market code, so 31 of the 40 letters remain.
  const std::string m40(40, 'M');
  // An oversized record count ends differently in the two layouts. A v21 file holds it at
  // 2147483647. A section file keeps the low 32 bits: 99999999999999999999 modulo 2^32 is
  // 1661992959. The byte order mark is a literal of its own before "Fundid1", because the F would
  // otherwise be read as a further hexadecimal digit of the \xBF escape.
  const OddFileCase cases[] = {
      {"UTF-8 byte order mark before the section line",
       "bom.txt",
       "\xEF\xBB\xBF[ETFB]\r\nFundid1=510001\r\nRecordnum=1\r\nTAGTAG\r\nA|B|1|1|||"
       "\r\nENDENDEND\r\n",
       '1',
       "ETFB",
       {{"stock_code", "510001"}},
       {{"component_num", 1}},
       {{"A", "B", "1", "1", "0", "0", "", " "}}},
      {"UTF-8 byte order mark before the first v21 key",
       "bom_v21.etf",
       "\xEF\xBB\xBF"
       "Fundid1=510002\r\nRecordnum=1\r\nTAGTAG\r\nA|B|1|1|||\r\nENDENDEND\r\n",
       '1',
       "X",
       {{"stock_code", "510002"}},
       {{"component_num", 1}},
       {{"A", "B", "1", "1", "0", "0", "0", "", ""}}},
      // A v21 header is file contents: decimal digits only, a value past the
      // 32-bit range held at its end.
      {"record count beyond 32 bits in a v21 file",
       "big_v21.etf",
       "Fundid1=510003\nRecordnum=99999999999999999999\nTAGTAG\nENDENDEND\n",
       '1',
       "X",
       {{"priv_component_num", "2147483647"}},
       {{"component_num", 2147483647}},
       {}},
      {"a fund code and texts cut at their last whole character",
       "gbk_code_v21.etf",
       "Fundid1=51005\xD6\xD0\nMaxCashRatio=" + std::string(14, 'r') +
           "\xD6\xD0\nTAGTAG\nENDENDEND\n",
       '1',
       "X",
       {{"stock_code", "51005"}, {"max_cash_ratio", std::string(14, 'r')}},
       {},
       {}},
      {"hexadecimal record count in a v21 file",
       "hex_v21.etf",
       "Fundid1=510013\nRecordnum=0x3\nTAGTAG\nENDENDEND\n",
       '1',
       "X",
       {{"priv_component_num", "0"}},
       {{"component_num", 0}},
       {}},
      {"record count after 30 zeros in a v21 file",
       "zeros_v21.etf",
       "Fundid1=510023\nRecordnum= 0000000000000000000000000000004\nTAGTAG\nENDENDEND\n",
       '1',
       "X",
       {{"priv_component_num", "4"}},
       {{"component_num", 4}},
       {}},
      {"a key only after TAGTAG in a v21 file gets its default",
       "late_v21.etf",
       "Fundid1=510033\nTAGTAG\nRecordnum=5\nENDENDEND\n",
       '1',
       "X",
       {{"priv_component_num", "0"}},
       {{"component_num", 0}},
       {{"Recordnum=5", "", "", "", "0", "0", "0", "", ""}}},
      {"record count beyond 32 bits in a section file",
       "big.txt",
       "[ETFC]\nFundid1=510004\nRecordnum=99999999999999999999\nTAGTAG\nENDENDEND\n",
       '1',
       "ETFC",
       {{"priv_component_num", "1661992959"}},
       {{"component_num", 1661992959}},
       {}},
      {"numbers are decimal only",
       "numbers_v21.etf",
       "Fundid1=510005\nNAV=0x10\nNAVperCU=inf\nCashComponent=nan\n"
       "EstimateCashComponent=1e999\nTAGTAG\nENDENDEND\n",
       '1',
       "X",
       {},
       {{"nav", 0.0},
        {"navpercu", 0.0},
        {"cashcomponent", 0.0},
        {"cash_balance", std::numeric_limits<double>::infinity()}},
       {}},
      {"a decimal too large to hold is an infinity",
       "huge_v21.etf",
       "Fundid1=510015\nNAV=-1.8e308\nNAVperCU=1000e-1000\nCashComponent=99e307\n"
       "EstimateCashComponent=0.01e311\nTAGTAG\nENDENDEND\n",
       '1',
       "X",
       {},
       {{"nav", -std::numeric_limits<double>::infinity()},
        {"navpercu", 0.0},
        {"cashcomponent", std::numeric_limits<double>::infinity()},
        {"cash_balance", std::numeric_limits<double>::infinity()}},
       {}},
      {"decimal numbers with blanks, signs and exponents",
       "decimal_v21.etf",
       "Fundid1=510006\nNAV= -1.5e2x\nNAVperCU=+.5\nCashComponent=12.\n"
       "EstimateCashComponent=2E-3\nTAGTAG\nENDENDEND\n",
       '1',
       "X",
       {},
       {{"nav", -150.0}, {"navpercu", 0.5}, {"cashcomponent", 12.0}, {"cash_balance", 0.002}},
       {}},
      {"GBK names: 億 ends in the separator's byte, a character across byte 31 is left out",
       "names.txt",
       "[ETFN]\nFundID=159002\nTAGTAG\n"
       "A|\x83\x7C\xD4\xAA|1|1|0|1|2|X\n"
       "B|" +
           std::string(30, 'n') +
           "\xD6\xD0|1|1|0|1|2|X\n"
           "C|N\xA1|1|1|0|1|2|  " +
           std::string(28, 'M') +
           "\xD6\xD0\n"
           "ENDENDEND\n",
       '2',
       "ETFN",
       {{"stock_code", "159002"}},
       {},
       {{"A", "\x83\x7C\xD4\xAA", "1", "1", "0", "1", "2", "X"},
        {"B", std::string(30, 'n'), "1", "1", "0", "1", "2", "X"},
        {"C", "N\xA1", "1", "1", "0", "1", "2", std::string(28, 'M')}}},
      {"the market code is cut to 31 bytes before it is trimmed",
       "market.txt",
       "[ETFM]\nFundID=159001\nTAGTAG\n"
       "A|N|1|1|0|1|2|" +
           spaces30 +
           "XSHG\n"
           "B|N|1|1|0|1|2|  XSHG \n"
           "C|N|1|1|0|1|2|" +
           m40 +
           "\n"
           "D|N|1|1|0|1|2|\n"
           "ENDENDEND\n",
       '2',
       "ETFM",
       {{"stock_code", "159001"}},
       {},
       {{"A", "N", "1", "1", "0", "1", "2", "X"},
        {"B", "N", "1", "1", "0", "1", "2", "XSHG"},
        {"C", "N", "1", "1", "0", "1", "2", std::string(31, 'M')},
        {"D", "N", "1", "1", "0", "1", "2", "XSHE"}}},
  };
  for (const OddFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = testing_support::MapConfig();
    count_ = 6;
    AddEntry(6, c.code, c.type, WriteFile(c.file_name, c.bytes));
    AddEntry(7, "-", '9', "");
    Prepare();
    SkipTo(6);
    EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
    EXPECT_TRUE(host_.logs.empty());
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), 2u);
    const msgkit::RecordSet& info = testing_support::DataOf(messages[0]);
    // Only the columns a case names are checked, so each case lists just what its oddity touches.
    for (const auto& [column, text] : c.texts) EXPECT_EQ(Field(info, column).bytes, text) << column;
    for (const auto& [column, number] : c.numbers) {
      const msgkit::Value& value = Field(info, column);
      // The conditional turns an integer into a double, which holds any 32-bit count exactly. The
      // comparison is exact, so infinities match and 0.002 must be the same double as the literal.
      EXPECT_EQ(value.type == 'I' ? value.integer : value.number, number) << column;
    }
    const msgkit::RecordSet& basket =
        testing_support::NestedOf(Field(testing_support::DataOf(messages[1]), "busi_data"));
    // One row more than listed, for the closing "delete" row. The size is asserted first because
    // the loop below indexes the rows.
    ASSERT_EQ(basket.rows.size(), c.rows.size() + 1);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(RowTexts(basket, i), c.rows[i]) << i;
  }
}

// A section file named without a folder is the one in the working directory,
// for the header lookups as for the basket.
TEST_F(EtfReader, ASectionFileWithoutAFolderIsReadFromTheWorkingDirectory) {
  WriteFile("rel.txt", "[ETFR]\nFundid1=510007\nRecordnum=1\nTAGTAG\nA|B|1|1|||\nENDENDEND\n");
  const std::filesystem::path before = std::filesystem::current_path();
  // The entry's path is just "rel.txt", so the file can be found only while the fixture's folder
  // is the working directory.
  std::filesystem::current_path(dir_.path());
  AddEntry(6, "ETFR", '1', "rel.txt");
  AddEntry(7, "-", '9', "");
  Prepare();
  SkipTo(6);
  // The results are stored and checked later, so that the working directory, which belongs to the
  // whole process, is restored before an assertion can leave the test.
  const auto results = RunEntry();
  std::filesystem::current_path(before);
  EXPECT_EQ(results, std::make_pair(0, 0));
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "stock_code").bytes, "510007");
  // The default would be 0, so 1 shows that the header lookups really read the file.
  EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "component_num").integer, 1);
  EXPECT_EQ(Field(testing_support::DataOf(messages[1]), "stock_code").bytes, "510007");
}

// The layout comes from the name: "v21.etf", "v21.ETF", "V21.etf" or
// "V21.ETF" anywhere in it makes a v21 file (a header without a section
// line); any other name a section file, where this header stands in no
// section and nothing is published.
TEST_F(EtfReader, TheFourV21MarkersAnywhereInTheNameAndNothingElseMakeAV21File) {
  // The names sit close to the rule: "a_vv21.etf" contains "v21.etf" and counts, as does
  // "v21.etf.old" with more text behind it. "a_v2121.etf" does not, since its "21.etf" follows a 1
  // and not a v, and "a_v21.Etf" fails because mixed case in the ending is not among the four
  // markers.
  const struct {
    const char* name;
    bool v21;
  } cases[] = {
      {"a_v21.etf", true},   {"a_v21.ETF", true},    {"a_V21.etf", true},   {"a_V21.ETF", true},
      {"v21.etf.old", true}, {"a_vv21.etf", true},   {"x21.v21.ETF", true}, {"a_v21.Etf", false},
      {"a_21.etf", false},   {"a_v2121.etf", false}, {"a_v21_etf", false},  {"a_v21.et", false},
  };
  for (const auto& c : cases) {
    AddEntry(6, "ETF50", '1',
             WriteFile(c.name, "Fundid1=510001\nRecordnum=1\nTAGTAG\nA|B|1|1|||\nENDENDEND\n"));
    AddEntry(7, "-", '9', "");
    Prepare();
    SkipTo(6);
    // The results are not compared, since they differ between the two layouts; the number of
    // messages and the basket's columns decide.
    RunEntry();
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), c.v21 ? 2u : 0u) << c.name;
    if (!c.v21) continue;
    const msgkit::Value& busi = Field(testing_support::DataOf(messages[1]), "busi_data");
    ASSERT_TRUE(busi.nested) << c.name;
    // The nine-column basket proves that the file was read in the v21 layout, which the message
    // count alone would not.
    EXPECT_EQ(ColumnNames(testing_support::NestedOf(busi)), kV21Columns) << c.name;
  }
}

TEST_F(EtfReader, AMissingRequiredKeyStillPublishesTheBasketWithAnEmptyCode) {
  AddEntry(6, "ETF50", '1', WriteFile("k_v21.etf", "NAV=1\nTAGTAG\nX|Y|1|1|||\nENDENDEND\n"));
  AddEntry(7, "-", '9', "");
  Prepare();
  SkipTo(6);
  // The empty code is reported on standard output and not only in the log. Capturing must start
  // before RunEntry and end with GetCapturedStdout, which returns the text.
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunEntry(), std::make_pair(-1, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "m_cStockCode is empty!\n");
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 1u);
  // The one message is the basket; the header message is not sent when the fund code is missing.
  EXPECT_EQ(messages[0].function, 112206);
  EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "stock_code").bytes, "");
}

TEST_F(EtfReader, ShanghaiKindsAndStatusFromTheTypeCode) {
  const struct {
    // The type code gives both the exchange and the kind. '1' and '4' to '8' are all published as
    // exchange '1', and from '4' on the kind is the digit less two, so '8' gives '6'. 'F' keeps
    // itself as exchange and has kind '1'.
    char type;
    char exchange_info, exchange_components, kind;
  } cases[] = {{'1', '1', '1', '1'}, {'4', '1', '1', '2'}, {'5', '1', '1', '3'},
               {'6', '1', '1', '4'}, {'7', '1', '1', '5'}, {'8', '1', '1', '6'},
               {'F', 'F', 'F', '1'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.type));
    config_ = testing_support::MapConfig();
    count_ = 6;
    // The file is the same for each type, so differences in the messages can come only from the
    // type code.
    AddEntry(6, "K", c.type,
             WriteFile("kind_v21.etf", "Fundid1=510500\nNAV=1\nTAGTAG\nENDENDEND\n"));
    AddEntry(7, "-", '9', "");
    Prepare();
    SkipTo(6);
    EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
    const auto messages = host_.Decoded();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "exchange_type").bytes,
              std::string(1, c.exchange_info));
    EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "etfcode_type").bytes,
              std::string(1, c.kind));
    EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "status").bytes, "")
        << "no CreationRedemption: zero character";
    EXPECT_EQ(Field(testing_support::DataOf(messages[0]), "max_cash_ratio").bytes, "0")
        << "absent: its default";
    EXPECT_EQ(Field(testing_support::DataOf(messages[1]), "exchange_type").bytes,
              std::string(1, c.exchange_components));
  }
}

}  // namespace

namespace {

// A v21 file is read once per pass, by the code step: the basket published
// by the component step comes from the same bytes as the header (a rewrite
// in between is not mixed in), and the next pass reads the file again.
TEST_F(EtfReader, AV21FileIsReadOncePerPassAndAgainTheNextPass) {
  const std::string path = dir_.path() + "/once_v21.etf";
  SetBuiltInPath(0, path);
  WriteFile("once_v21.etf", "Fundid1=510050\r\nTAGTAG\r\nX01|AAA|100|1|||\r\nENDENDEND\r\n");
  Prepare();
  // UpdateETF performs one step per call, so the first call handles the header and the second the
  // components. Calling it directly instead of RunEntry leaves room to change the file between the
  // two.
  ASSERT_EQ(reader_->UpdateETF(0), 0);  // the code step
  // Fund and component both change, but the file keeps its length, so its size does not reveal the
  // rewrite.
  WriteFile("once_v21.etf", "Fundid1=510051\r\nTAGTAG\r\nY02|BBB|200|1|||\r\nENDENDEND\r\n");
  ASSERT_EQ(reader_->UpdateETF(0), 0);  // the component step
  // Moves on through the other entries until entry 0 is due again, which begins its second pass.
  SkipTo(0);
  EXPECT_EQ(RunEntry(), std::make_pair(0, 0));
  EXPECT_TRUE(host_.logs.empty());
  const auto messages = host_.Decoded();
  ASSERT_EQ(messages.size(), 4u);
  const std::pair<const char*, const char*> expected[] = {{"510050", "X01"}, {"510051", "Y02"}};
  // The messages lie in pairs, header before basket: pass 0 has indexes 0 and 1, pass 1 has 2 and
  // 3. Had the component step read the file again, pass 0 would show Y02 under fund 510050.
  for (int pass = 0; pass < 2; ++pass) {
    const msgkit::RecordSet& info = *messages[2 * pass].data;
    EXPECT_EQ(Field(info, "stock_code").bytes, expected[pass].first) << "pass " << pass;
    const msgkit::RecordSet& basket =
        testing_support::NestedOf(Field(*messages[2 * pass + 1].data, "busi_data"));
    // One component and the "delete" row.
    ASSERT_EQ(basket.rows.size(), 2u) << "pass " << pass;
    EXPECT_EQ(RowTexts(basket, 0)[0], expected[pass].second) << "pass " << pass;
  }
}

}  // namespace
