// The day report: the list as the module builds it, the attribution of
// messages and log lines to entries over the two-ticks-per-entry cycle, and
// the status words.
#include "host/day_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/map_config.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using testing_support::MapConfig;
using testing_support::TempDir;

class ClockPin {
 public:
  ClockPin(int year, int month, int day) {
    platform::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = 9;
    platform::PinClockForTesting(&t);
  }
  ~ClockPin() { platform::PinClockForTesting(nullptr); }
};

RenderedMessage Message(int32_t function, int64_t rows, std::optional<int64_t> day = {}) {
  RenderedMessage message;
  message.function = function;
  message.rows = rows;
  message.tradingday = day;
  return message;
}

// A list of count entries: the six built-in ones with paths into dir, then
// the given extra entries (type code and file name).
struct Extra {
  char type;
  std::string file;
};
std::vector<ListEntry> List(const TempDir& dir, const std::vector<Extra>& extras) {
  MapConfig config;
  config.Set("etf", "count", std::to_string(6 + extras.size()));
  for (int i = 0; i < 6; ++i) config.Set("etf", "etfpath" + std::to_string(i), dir.Path("e.txt"));
  for (size_t k = 0; k < extras.size(); ++k) {
    const std::string n = std::to_string(6 + k);
    config.Set("etf", "etfname" + n, "fund" + n);
    config.Set("etf", "etfcode" + n, "CODE" + n);
    config.Set("etf", "exchangetype" + n, std::string(1, extras[k].type));
    if (!extras[k].file.empty()) config.Set("etf", "etfpath" + n, dir.Path(extras[k].file));
  }
  return ReadListEntries(&config);
}

// Drives one pass: for each tick, the messages and log lines of that tick.
struct TickEvents {
  std::vector<RenderedMessage> messages;
  std::vector<std::pair<int, std::string>> logs;
  int result = 0;
};
void RunPass(DayReport& report, int64_t first_tick, const std::vector<TickEvents>& ticks) {
  for (size_t t = 0; t < ticks.size(); ++t) {
    report.BeginTick(first_tick + static_cast<int64_t>(t));
    for (const auto& [level, text] : ticks[t].logs) report.OnLog(text.c_str(), level);
    for (const RenderedMessage& message : ticks[t].messages) report.OnMessage(message);
    report.EndTick(t + 1 == ticks.size() ? 1 : ticks[t].result);
  }
}

// The two messages of a standard ETF entry on its two ticks.
void EtfTicks(std::vector<TickEvents>* ticks, int64_t day) {
  ticks->push_back({{Message(112205, 1, day)}, {}, 0});
  ticks->push_back({{Message(112206, 10)}, {}, 0});
}

TEST(DayReportList, ReadsTheListAsTheModuleBuildsIt) {
  MapConfig config;
  config.Set("etf", "count", "3");  // below six: the built-in six
  config.Set("etf", "etfpath4", "/d/szYYYYMMDD.txt");
  std::vector<ListEntry> six = ReadListEntries(&config);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[0].code, "ETF50");
  EXPECT_EQ(six[4].code, "ETFSME");
  EXPECT_EQ(six[4].name,
            "\xD6\xD0\xD0\xA1\xB0\xE5"
            "ETF");  // GBK, as the module holds it
  EXPECT_EQ(six[4].path, "/d/szYYYYMMDD.txt");
  EXPECT_EQ(six[2].type, '2');

  config.Set("etf", "count", "9");
  config.Set("etf", "exchangetype6", "?x");  // the first character counts
  config.Set("etf", "exchangetype7", "Z");   // unknown: read like '1'
  config.Set("etf", "etfpath8", std::string(1500, 'p'));
  std::vector<ListEntry> nine = ReadListEntries(&config);
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(nine[6].type, '?');
  EXPECT_EQ(nine[6].owner, sdk::EntryOwner::kPcf);
  EXPECT_EQ(nine[7].owner, sdk::EntryOwner::kEtfFile);
  EXPECT_EQ(nine[8].type, '\0');
  EXPECT_EQ(nine[8].path.size(), 1023u);

  config.Set("etf", "count", "2000000000");  // a list the module refuses
  EXPECT_TRUE(ReadListEntries(&config).empty());
}

TEST(DayReportList, EveryTypeCodeHasOneOwner) {
  const struct {
    char code;
    sdk::EntryOwner owner;
  } cases[] = {
      {'1', sdk::EntryOwner::kEtfFile},      {'2', sdk::EntryOwner::kEtfFile},
      {'8', sdk::EntryOwner::kEtfFile},      {'\0', sdk::EntryOwner::kEtfFile},
      {'F', sdk::EntryOwner::kEtfFile},      {'3', sdk::EntryOwner::kCrossMarket},
      {'9', sdk::EntryOwner::kAnnouncement}, {':', sdk::EntryOwner::kC1Shanghai},
      {';', sdk::EntryOwner::kC1Shenzhen},   {'<', sdk::EntryOwner::kPcf},
      {'B', sdk::EntryOwner::kPcf},          {'E', sdk::EntryOwner::kPcf},
      {'C', sdk::EntryOwner::kC2Shanghai},   {'D', sdk::EntryOwner::kC2Shenzhen},
  };
  for (const auto& c : cases) EXPECT_EQ(sdk::OwnerOf(c.code), c.owner) << "code " << c.code;
}

TEST(DayReport, ResolvesTheFileForTheModulesDate) {
  const ClockPin pin(2026, 12, 7);
  TempDir dir;
  dir.Write("e.txt", "x");
  dir.Write("sfpm011207.txt", "x");
  dir.Write("f.C07", "x");
  DayReport report(List(dir, {{'9', "sfpm01MMDD.txt"}, {'1', "f.MDD"}}), 16);
  const std::vector<ReportRow> rows = report.Rows();
  EXPECT_EQ(rows[6].file, dir.Path("sfpm011207.txt"));
  EXPECT_EQ(rows[7].file, dir.Path("f.C07"));
  EXPECT_TRUE(rows[6].exists);
  EXPECT_EQ(rows[6].size, 1);
}

TEST(DayReport, TheStatusWordsOfAPass) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  dir.Write("e.txt", "x");
  dir.Write("old.txt", "x");
  dir.Write("broken.txt", "x");
  dir.Write("blank.txt", "");
  // 6 no path, 7 no file, 8 yesterday's, 9 broken, 10 publishes nothing.
  DayReport report(List(dir, {{'1', ""},
                              {'1', "absent.txt"},
                              {'1', "old.txt"},
                              {'1', "broken.txt"},
                              {'1', "blank.txt"},
                              {'1', "e.txt"}}),
                   24);
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
  ticks.push_back({{}, {{8, "no file"}}, -3});
  ticks.push_back({{}, {}, -2});
  ticks.push_back({{}, {{8, "cannot open absent.txt"}}, -5});
  ticks.push_back({{}, {}, -2});
  EtfTicks(&ticks, 20261218);
  ticks.push_back({{Message(112205, 1, 20261221)}, {}, 0});
  ticks.push_back({{}, {{8, "no TAGTAG"}}, -4});
  ticks.push_back({{}, {}, 0});
  ticks.push_back({{}, {}, 0});
  EtfTicks(&ticks, 20261221);
  RunPass(report, 0, ticks);

  const std::vector<ReportRow> rows = report.Rows();
  const char* expected[] = {"ok",      "ok",      "ok",    "ok",    "ok",    "ok",
                            "missing", "missing", "stale", "error", "empty", "ok"};
  ASSERT_EQ(rows.size(), 12u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].status, expected[i]) << "entry " << i;
  EXPECT_EQ(rows[9].pass->logs.size(), 1u);
  EXPECT_EQ(rows[9].pass->failed_results, std::vector<int>{-4});
  EXPECT_EQ(rows[8].pass->functions.at(112206).rows, 10);
  EXPECT_EQ(report.passes(), 1);
}

// A warning-free error in a file whose two messages came anyway is shown,
// but the entry is not an "error": both its messages went out.
TEST(DayReport, ErrorsWithEveryMessageSentStayOk) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  dir.Write("e.txt", "x");
  DayReport report(List(dir, {}), 12);
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
  ticks[3].logs.push_back({8, "one fund's basket failed"});
  ticks[3].logs.push_back({2, "lifecycle lines are not kept"});
  RunPass(report, 0, ticks);
  const std::vector<ReportRow> rows = report.Rows();
  EXPECT_EQ(rows[1].status, "ok");
  ASSERT_EQ(rows[1].pass->logs.size(), 1u);
  EXPECT_EQ(rows[1].pass->logs[0].level, 8);
}

// The pass-ending tick: the last entry's component step, then the
// announcement, C1, PCF and C2 handlers. What only one entry can have sent
// goes to it; what several can have sent is shared and says with whom.
TEST(DayReport, ThePassEndingTick) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  for (const char* name : {"e.txt", "a.txt", "a2.txt", "c1.txt", "p1.xml", "p2.xml", "last.txt"}) {
    dir.Write(name, "x");
  }
  // 6, 7 announcement (the handler keeps 7's path), 8 C1 Shanghai, 9 and
  // 10 PCF, 11 a standard file last.
  DayReport report(List(dir, {{'9', "a.txt"},
                              {'9', "a2.txt"},
                              {':', "c1.txt"},
                              {'<', "p1.xml"},
                              {'=', "p2.xml"},
                              {'1', "last.txt"}}),
                   24);
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
  for (int i = 6; i < 11; ++i) {
    ticks.push_back({});
    ticks.push_back({});
  }
  ticks.push_back({{Message(112205, 1, 20261221)}, {}, 0});
  TickEvents end;
  end.logs.push_back({4, "[CReadETF::GetETFComponent] basket cut"});      // the last entry
  end.messages.push_back(Message(112206, 7));                             // the last entry
  end.logs.push_back({8, "[CDealsfpm::Dealsfpm01MMDD] bad record"});      // entry 7
  end.logs.push_back({8, "[CDealSzPcf::DealPcf] one of the PCF files"});  // 9 or 10
  end.logs.push_back({8, "cannot read " + dir.Path("p2.xml")});           // names entry 10
  ticks.push_back(end);
  RunPass(report, 0, ticks);

  std::vector<ReportRow> rows = report.Rows();
  EXPECT_EQ(rows[11].pass->functions.at(112206).rows, 7);
  ASSERT_EQ(rows[11].pass->logs.size(), 1u);
  EXPECT_EQ(rows[7].pass->logs.size(), 1u);
  EXPECT_TRUE(rows[6].pass->logs.empty());
  ASSERT_EQ(rows[9].pass->logs.size(), 1u);
  EXPECT_TRUE(rows[9].pass->logs[0].shared);
  ASSERT_EQ(rows[10].pass->logs.size(), 2u);
  EXPECT_FALSE(rows[10].pass->logs[1].shared);
  EXPECT_EQ(rows[9].pass->shared_with, std::set<int>{10});
  bool noted = false;
  for (const std::string& note : rows[6].notes) noted = noted || note.find("entry 7") != note.npos;
  EXPECT_TRUE(noted);

  // A second pass: after an announcement message, 112205 and 112206 can
  // only be the PCF handler's, and two PCF entries share them.
  ticks.back().logs.clear();
  ticks.back().messages = {Message(112206, 3), Message(112218, 2), Message(112229, 4),
                           Message(112205, 1, 20261221), Message(112206, 5)};
  RunPass(report, 24, ticks);
  rows = report.Rows();
  EXPECT_EQ(rows[11].pass->functions.at(112206).messages, 1);
  EXPECT_EQ(rows[11].pass->functions.at(112206).rows, 3);
  EXPECT_EQ(rows[7].pass->functions.at(112218).rows, 2);
  EXPECT_TRUE(rows[6].pass->functions.empty());
  EXPECT_EQ(rows[8].pass->functions.at(112229).rows, 4);
  for (int pcf : {9, 10}) {
    EXPECT_TRUE(rows[static_cast<size_t>(pcf)].pass->functions.empty());
    EXPECT_EQ(rows[static_cast<size_t>(pcf)].pass->shared.at(112206).rows, 5);
    EXPECT_EQ(rows[static_cast<size_t>(pcf)].status, "ok");
  }
  EXPECT_EQ(rows[6].status, "empty");
  EXPECT_EQ(report.passes(), 2);
}

// 112229 of the four fund-parameter handlers: C2 records (with their
// redemption dates) carry the exchange text of the handler that sent them;
// C1 records carry the file's, so the two C1 entries share theirs.
TEST(DayReport, FundParameterMessagesOfThePassEnd) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  for (const char* name : {"e.txt", "c1h.txt", "c1z.txt", "c2h.txt", "c2z.txt"}) {
    dir.Write(name, "x");
  }
  DayReport report(
      List(dir, {{':', "c1h.txt"}, {';', "c1z.txt"}, {'C', "c2h.txt"}, {'D', "c2z.txt"}}), 20);
  auto fund = [](bool c2, const char* exchange, int64_t rows) {
    RenderedMessage message = Message(112229, rows);
    message.redemption_dates = c2;
    message.exchange_type = exchange;
    return message;
  };
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
  for (int i = 0; i < 7; ++i) ticks.push_back({});
  ticks.push_back({{fund(false, "1", 1), fund(false, "2", 2), fund(true, "1", 4),
                    fund(true, "0", 8), fund(true, "0", 16)},
                   {},
                   0});
  RunPass(report, 0, ticks);
  const std::vector<ReportRow> rows = report.Rows();
  for (int c1 : {6, 7}) {
    EXPECT_TRUE(rows[static_cast<size_t>(c1)].pass->functions.empty());
    EXPECT_EQ(rows[static_cast<size_t>(c1)].pass->shared.at(112229).rows, 3);
  }
  EXPECT_EQ(rows[8].pass->functions.at(112229).rows, 4);
  EXPECT_EQ(rows[9].pass->functions.at(112229).messages, 2);
  EXPECT_EQ(rows[9].pass->functions.at(112229).rows, 24);
  EXPECT_TRUE(rows[9].pass->shared.empty());
}

// Log lines from before the first tick stay with the entry whose file they
// name; the table is aligned on display columns and coloured only on ask.
TEST(DayReport, LinesBeforeTheFirstTickAndTheTable) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  dir.Write("e.txt", "x");
  DayReport report(List(dir, {{'9', "sfpmMMDD.txt"}}), 14);
  const std::string line = "[CDealsfpm::LoadsfpmXml] cannot open " + dir.Path("sfpm1221.txt");
  report.OnLog(line.c_str(), 8);
  report.OnLog("from config: etfcode9 missing", 4);  // names no file: no entry's
  const std::string text = report.ToText(false);
  EXPECT_NE(text.find("6: 8 " + line), std::string::npos) << text;
  EXPECT_NE(text.find("1 warning or error line(s) belong to no entry"), std::string::npos);
  EXPECT_EQ(text.find("\x1b["), std::string::npos);
  EXPECT_NE(report.ToText(true).find("\x1b[31mmissing\x1b[0m"), std::string::npos);
  // Every entry line has its status in the same column.
  size_t status_column = std::string::npos;
  for (size_t at = text.find('\n') + 1; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string row = text.substr(at, end - at);
    at = end + 1;
    if (row.rfind("notes", 0) == 0) break;
    // Wide characters take more bytes than columns: ASCII rows only.
    if (std::any_of(row.begin(), row.end(), [](char c) { return (c & 0x80) != 0; })) continue;
    const size_t column = row.find_last_of(' ') + 1;
    if (status_column == std::string::npos) status_column = column;
    EXPECT_EQ(column, status_column) << row;
  }
  const Json rows = report.ToJson();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[6]["status"], "missing");
  EXPECT_EQ(rows[6]["errors"], 1);
  EXPECT_EQ(rows[4]["name"], "中小板ETF");
}

}  // namespace
}  // namespace host
