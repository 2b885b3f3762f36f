// ETF definition files and the cross-market file arriving by a transfer
// that takes time: a fund cut short is held while the file changes and
// taken as it is once it stays unchanged for a pass.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/etf/etf_fixture.h"

namespace {

using etf_testing::EtfFixture;
using etf_testing::Field;
using testing_support::Gbk;

// One pass over the entry: the file's bytes before it ("=" unchanged), what
// it sends ("112205 CODE DAY" / "112206 CODE ROWS", rows with the closing
// one) and the level-4 line it writes ("held:..." / "taken:..." with the
// missing part, UTF-8; "" none).
struct Pass {
  // The whole file as it stands before the pass, not an addition to it. "=" leaves both the bytes
  // and the modification time alone, which is how a case says the transfer has stopped.
  std::string bytes;
  std::vector<std::string> sent;
  std::string line;
};

// Each case names its own file, because the cases of one test share a temporary folder. An empty
// code is used for the cross-market file, which carries its own fund codes.
struct ArrivalCase {
  const char* name;
  const char* file_name;
  char type;
  const char* code;
  std::vector<Pass> passes;
};

class EtfArrival : public EtfFixture {
 protected:
  void Run(const ArrivalCase& c, const char* where, const char* kind) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty configuration, and Prepare builds a new reader, so nothing
    // remembered about an earlier case's file can decide whether this one is held. The passes
    // inside a case do share the reader, since holding depends on what the previous pass saw.
    config_ = testing_support::MapConfig();
    // Reset so that AddEntry(6) yields a list of exactly seven entries, with the entry under test
    // last.
    count_ = 6;
    const std::string path = dir_.Path(c.file_name);
    AddEntry(6, c.code, c.type, path);
    Prepare();
    // Times are set by hand, starting an hour back, so that two writes differ by a full second
    // however quickly the passes follow each other.
    auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (size_t i = 0; i < c.passes.size(); ++i) {
      SCOPED_TRACE("pass " + std::to_string(i + 1));
      const Pass& pass = c.passes[i];
      if (pass.bytes != "=") {
        WriteFile(c.file_name, pass.bytes);
        stamp += std::chrono::seconds(1);  // a second later, as a transfer goes on
        std::filesystem::last_write_time(path, stamp);
      }
      // After the first pass the cursor has wrapped to 0, so this walks the six built-in entries
      // again. Clearing the host must come after it, or their log lines would be counted as this
      // entry's.
      SkipTo(6);
      host_.Clear();
      RunEntry();
      std::vector<std::string> sent;
      for (const auto& m : host_.Decoded()) {
        const std::string code = Field(*m.data, "stock_code").bytes;
        if (m.function == 112205) {
          sent.push_back("112205 " + code + " " +
                         std::to_string(Field(*m.data, "tradingday").integer));
        } else {
          // Any function other than 112205 is recorded as 112206. A message without a nested
          // record set counts as 0 rows instead of failing on a null pointer.
          const auto& inner = Field(*m.data, "busi_data").nested;
          sent.push_back("112206 " + code + " " + std::to_string(inner ? inner->rows.size() : 0u));
        }
      }
      EXPECT_EQ(sent, pass.sent);
      std::vector<std::string> lines;
      for (const auto& log : host_.logs) {
        if (log.level == 4) lines.push_back(log.text);
      }
      std::vector<std::string> expected;
      if (!pass.line.empty()) {
        // Only the prefix "held:" selects the waiting text; any other non-empty line expects the
        // "taken" wording. The missing part is all that follows the first colon, so
        // "held:缺少TAGTAG行" puts 缺少TAGTAG行 between the parentheses. The path is joined in
        // unconverted, between the GBK pieces.
        const bool held = pass.line.rfind("held:", 0) == 0;
        const std::string missing = pass.line.substr(pass.line.find(':') + 1);
        expected.push_back(
            "vonmar.dll..." + Gbk(std::string(where) + kind + "文件[") + path +
            Gbk("]" + (held ? "尚未完整(" + missing + "),暂不发送"
                            : "不完整(" + missing + "),文件未再变化,按现有内容处理")));
      }
      EXPECT_EQ(lines, expected);
    }
  }
};

const char kHeader[] =
    "Fundid1=510300\r\nCreationRedemptionUnit=900000\r\nRecordnum=2\r\nNAV=3.9\r\n"
    "TradingDay=20261221\r\nPreTradingDay=20261218\r\n";
// Two components, so a complete basket is expected as 3 rows once the closing one is added.
const char kBasket[] = "TAGTAG\r\n600000|A|100|1|||\r\n600001|B|200|1|||\r\nENDENDEND\r\n";

TEST_F(EtfArrival, AStandardFileCutShortIsHeldWhileItChanges) {
  const std::string v21 = std::string(kHeader) + kBasket;
  std::string long_basket = std::string(kHeader) + "TAGTAG\r\n";
  // Codes run from 610000 to 610998. These 999 rows plus the closing one give the 1000 expected
  // below, and no ENDENDEND line is ever appended.
  for (int i = 0; i < 999; ++i) long_basket += "6" + std::to_string(10000 + i) + "|N|1|1|||\r\n";
  const std::string section = std::string("[ETF300]\r\n") + kHeader + kBasket;
  // The first section is complete, while the second stops in its only row, without a line end or
  // ENDENDEND. The same bytes therefore serve both the fund that may go out and the fund that must
  // wait.
  const std::string two_funds = section + "[ETF500]\r\nFundid1=510500\r\nTAGTAG\r\n600002|C|1|1|||";
  const std::vector<std::string> both = {"112205 510300 20261221", "112206 510300 3"};
  // The cuts are counted in bytes. The first 40 bytes of v21 end at "CreationRedemptionUnit=9",
  // before TAGTAG; dropping the last 20 ends at "600001|B|2"; dropping 15 from the section file
  // ends at "600001|B|200|1|". Changing the header or basket text moves these points, and with
  // them the missing part each case expects.
  const ArrivalCase cases[] = {
      {"v21 file cut in its header, completed on the next pass",
       "a_v21.ETF",
       '1',
       "510300",
       {{v21.substr(0, 40), {}, "held:缺少TAGTAG行"}, {v21, both, ""}, {"=", both, ""}}},
      {"v21 file growing over three passes",
       "b_v21.ETF",
       '1',
       "510300",
       {{v21.substr(0, 40), {}, "held:缺少TAGTAG行"},
        {v21.substr(0, v21.size() - 20), {}, "held:成份股之后缺少ENDENDEND行"},
        {v21, both, ""}}},
      {"v21 basket of 999 lines without ENDENDEND: held, then as the file stands",
       "c_v21.ETF",
       '1',
       "510300",
       {{long_basket, {}, "held:成份股之后缺少ENDENDEND行"},
        {"=", {"112205 510300 20261221", "112206 510300 1000"}, "taken:成份股之后缺少ENDENDEND行"},
        {"=", {"112205 510300 20261221", "112206 510300 1000"}, ""}}},
      {"v21 header without TAGTAG, unchanged: the code goes out, the basket cannot",
       "d_v21.ETF",
       '1',
       "510300",
       {{kHeader, {}, "held:缺少TAGTAG行"},
        {"=", {"112205 510300 20261221"}, "taken:缺少TAGTAG行"}}},
      {"section file cut inside the fund's basket",
       "e.txt",
       '1',
       "ETF300",
       {{section.substr(0, section.size() - 15), {}, "held:段[ETF300]成份股之后缺少ENDENDEND行"},
        {section, both, ""}}},
      {"section file whose later fund is cut: this fund goes out at once",
       "f.txt",
       '1',
       "ETF300",
       {{two_funds, both, ""}}},
      {"section file whose later fund is cut, read for that fund",
       "g.txt",
       '1',
       "ETF500",
       {{two_funds, {}, "held:段[ETF500]成份股之后缺少ENDENDEND行"}}},
  };
  for (const ArrivalCase& c : cases) Run(c, "[CReadETF::GetETFCode]", "ETF");
}

// The number k opens the component row and matches the fund's place in the file. With ended false
// the text stops after [RECORDEND], leaving the fund open.
std::string Fund(int k, const std::string& code, bool ended) {
  std::string text = "[FUNDBEGIN]\r\nFundID=" + code + "\r\nTradingDay=20261221\r\nNAV=1.5\r\n" +
                     "[RECORDBEGIN]\r\n" + std::to_string(k) + "|600000|A|100|1|||||\r\n" +
                     "[RECORDEND]\r\n";
  return ended ? text + "[FUNDEND]\r\n" : text;
}

TEST_F(EtfArrival, ACrossMarketFileEndingInsideAFundHoldsThatFund) {
  const std::string head = "[FILEBEGIN]\r\nFundNum=2\r\n";
  const std::string whole =
      head + Fund(1, "159901", true) + Fund(2, "159902", true) + "[FILEEND]\r\n";
  // The cut falls after FundID but inside the TradingDay key, so the second fund has a code and no
  // day. That is why it is later sent as "112205 159902 0" and has no 112206 message.
  const std::string cut_in_keys =
      head + Fund(1, "159901", true) + "[FUNDBEGIN]\r\nFundID=159902\r\nTradi";
  const std::vector<std::string> first = {"112205 159901 20261221", "112206 159901 2"};
  // Both 112205 messages come before the first 112206, because the entry's first step sends the
  // codes and its second the baskets. The first fund is expected again here although the held pass
  // already sent it.
  const std::vector<std::string> all = {"112205 159901 20261221", "112205 159902 20261221",
                                        "112206 159901 2", "112206 159902 2"};
  // Both gaps are reported in one line, joined by a comma. A missing [FILEEND] alone holds
  // nothing, as the last case shows.
  const char kMissing[] = "第2个基金缺少[FUNDEND]行,文件缺少[FILEEND]行";
  const ArrivalCase cases[] = {
      {"cut inside the second fund's keys, completed on the next pass",
       "szks_a.txt",
       '3',
       "",
       {{cut_in_keys, first, std::string("held:") + kMissing}, {whole, all, ""}}},
      {"cut inside the second fund's keys and left so",
       "szks_b.txt",
       '3',
       "",
       {{cut_in_keys, first, std::string("held:") + kMissing},
        {"=",
         {"112205 159901 20261221", "112205 159902 0", "112206 159901 2"},
         std::string("taken:") + kMissing}}},
      {"a file without [FILEEND] whose last fund ended goes out as it is",
       "szks_c.txt",
       '3',
       "",
       {{head + Fund(1, "159901", true) + Fund(2, "159902", true), all, ""}}},
  };
  for (const ArrivalCase& c : cases) Run(c, "[CReadETF::UpdateSZKSCodeInfo]", "深圳跨市ETF");
}

}  // namespace
