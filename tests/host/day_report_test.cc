// The day report: the list as the module builds it, which entry or handler
// each message and log line is credited to, the status words, and a table
// that fits its width.
#include "host/day_report.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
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

// A PCF handler's message of one fund.
RenderedMessage Pcf(int32_t function, const char* code, int64_t rows,
                    std::optional<int64_t> day = {}) {
  RenderedMessage message = Message(function, rows, day);
  message.exchange_type = "2";
  message.stock_code = code;
  return message;
}

// A 112229 record of a C1 (no redemption dates) or C2 handler.
RenderedMessage Fund(bool c2, const char* exchange, int64_t rows) {
  RenderedMessage message = Message(112229, rows);
  message.redemption_dates = c2;
  message.exchange_type = exchange;
  return message;
}

// A list of count entries: the six built-in ones with dated paths into dir
// (e_MMDD.txt), then the given extra entries (type code and file name).
struct Extra {
  char type;
  std::string file;
};
std::vector<ListEntry> List(const TempDir& dir, const std::vector<Extra>& extras) {
  MapConfig config;
  config.Set("etf", "count", std::to_string(6 + extras.size()));
  for (int i = 0; i < 6; ++i) {
    config.Set("etf", "etfpath" + std::to_string(i), dir.Path("e_MMDD.txt"));
  }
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
  dir.Write("sfpm011207.txt", "x");
  dir.Write("f.C07", "x");
  DayReport report(List(dir, {{'9', "sfpm01MMDD.txt"}, {'1', "f.MDD"}}), 16);
  const std::vector<ReportRow> rows = report.Rows();
  EXPECT_EQ(rows[6].file, dir.Path("sfpm011207.txt"));
  EXPECT_EQ(rows[7].file, dir.Path("f.C07"));
  EXPECT_TRUE(rows[6].exists);
  EXPECT_EQ(rows[6].size, 1);
}

// GBK texts of the module's lines, cut into literals where a hex escape
// would run on.
constexpr char kHeldText[] =
    "\xC9\xD0\xCE\xB4\xCD\xEA\xD5\xFB"
    "(no end tag),hold";  // "尚未完整"
constexpr char kAsIsText[] =
    "\xB2\xBB\xCD\xEA\xD5\xFB"
    "(no end tag),"
    "\xB0\xB4\xCF\xD6\xD3\xD0\xC4\xDA\xC8\xDD\xB4\xA6\xC0\xED";  // "按现有内容处理"
constexpr char kRefusedText[] = "(bad XML), unchanged";
constexpr char kShenzhenGbk[] = "\xC9\xEE\xDB\xDA";

// The statuses and notes a test expects of some rows.
struct RowExpectation {
  size_t row;
  const char* status;
  const char* note;  // a part of one note, or null for none
};
void ExpectRows(const std::vector<ReportRow>& rows, const std::vector<RowExpectation>& cases) {
  for (const RowExpectation& c : cases) {
    ASSERT_LT(c.row, rows.size());
    const ReportRow& row = rows[c.row];
    EXPECT_EQ(row.status, c.status) << "entry " << c.row;
    if (c.note == nullptr) {
      EXPECT_TRUE(row.notes.empty()) << "entry " << c.row << ": " << row.notes.front();
      continue;
    }
    const bool found = std::any_of(row.notes.begin(), row.notes.end(), [&](const std::string& n) {
      return n.find(c.note) != std::string::npos;
    });
    EXPECT_TRUE(found) << "entry " << c.row << " lacks the note '" << c.note << "'";
  }
}

// Sets a file's modification time to noon of a local date.
void SetModified(const std::string& path, int year, int month, int day) {
  std::tm noon{};
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = day;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const std::time_t when = std::mktime(&noon);
  utimbuf times{when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

TEST(DayReport, TheStatusWordsOfEtfEntries) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  for (const char* name : {"e_1221.txt", "old_1221.txt", "broken_1221.txt", "cross_1221.txt",
                           "named_1221.txt", "undated.txt", "fresh.txt"}) {
    dir.Write(name, "x");
  }
  dir.Write("blank_1221.txt", "");
  SetModified(dir.Path("undated.txt"), 2026, 12, 18);
  SetModified(dir.Path("fresh.txt"), 2026, 12, 22);  // read the evening before: not stale
  DayReport report(List(dir, {{'1', ""},
                              {'1', "absent_MMDD.txt"},
                              {'1', "old_MMDD.txt"},
                              {'1', "broken_MMDD.txt"},
                              {'1', "blank_MMDD.txt"},
                              {'3', "cross_MMDD.txt"},
                              {'1', "named_MMDD.txt"},
                              {'1', "undated.txt"},
                              {'1', "fresh.txt"}}),
                   30);
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
  ticks.push_back({{}, {}, -3});  // 6: no path
  ticks.push_back({{}, {}, -2});
  ticks.push_back({{}, {{8, "cannot open [" + dir.Path("absent_1221.txt") + "]"}}, -5});
  ticks.push_back({{}, {}, -2});
  EtfTicks(&ticks, 20261218);                                // 8: yesterday's
  ticks.push_back({{Message(112205, 1, 20261221)}, {}, 0});  // 9: no basket
  ticks.push_back({{}, {{8, "no TAGTAG"}}, -4});
  ticks.push_back({});  // 10: nothing
  ticks.push_back({});
  // 11: a fund of the cross-market file fails, the step does not.
  ticks.push_back({{Message(112205, 1, 20261221), Message(112205, 1, 20261221)}, {}, 0});
  ticks.push_back({{Message(112206, 5)}, {{8, "fund 159945: components unreadable"}}, 0});
  EtfTicks(&ticks, 20261221);  // 12: a line names its file
  ticks.back().logs.push_back({8, "file named_1221.txt: field missing"});
  EtfTicks(&ticks, 20261221);  // 13: an undated name of three days ago
  EtfTicks(&ticks, 20261221);  // 14: an undated name of the next day
  RunPass(report, 0, ticks);

  const std::vector<ReportRow> rows = report.Rows();
  ASSERT_EQ(rows.size(), 15u);
  ExpectRows(rows, {{0, "ok", nullptr},
                    {6, "missing", "no path configured"},
                    {7, "missing", nullptr},
                    {8, "stale", "tradingday 20261218, run date 20261221"},
                    {9, "error", nullptr},
                    {10, "empty", nullptr},
                    {11, "ok", nullptr},
                    {12, "error", nullptr},
                    {13, "stale", "modified 2026-12-18"},
                    {14, "ok", nullptr}});
  EXPECT_EQ(rows[7].lines.size(), 1u);
  EXPECT_EQ(rows[9].pass->failed_results, std::vector<int>{-4});
  EXPECT_EQ(rows[8].pass->functions.at(112206).rows, 10);
  EXPECT_EQ(rows[11].pass->functions.at(112205).messages, 2);
  ASSERT_EQ(rows[11].lines.size(), 1u);  // shown, but the step went through
  EXPECT_EQ(rows[11].lines[0]->level, 8);
  EXPECT_EQ(report.passes(), 1);
}

// The pass-ending tick: the last entry's component step, then the
// announcement, C1, PCF and C2 handlers. A message goes to the one entry
// it proves to be from, or stays on its handler.
TEST(DayReport, ThePassEndingTick) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  for (const char* name : {"e_1221.txt", "a_1221.txt", "b_1221.txt", "c1h_1221.txt", "c1z_1221.txt",
                           "c2h_1221.txt", "c2z_1221.txt", "pcf_159915_20261221.xml",
                           "pcf_159925_20261221.xml", "fund_1221.xml", "last_1221.txt"}) {
    dir.Write(name, "x");
  }
  DayReport report(List(dir, {{'9', "a_MMDD.txt"},               // 6: the analyzer's
                              {'9', "b_MMDD.txt"},               // 7: the path checked
                              {':', "c1h_MMDD.txt"},             // 8
                              {';', "c1z_MMDD.txt"},             // 9
                              {'C', "c2h_MMDD.txt"},             // 10
                              {'D', "c2z_MMDD.txt"},             // 11
                              {'<', "pcf_159915_YYYYMMDD.xml"},  // 12
                              {'>', "pcf_159925_YYYYMMDD.xml"},  // 13
                              {'E', "fund_MMDD.xml"},            // 14: names no code
                              {'1', "last_MMDD.txt"}}),          // 15
                   32);
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
  for (int i = 6; i < 15; ++i) {
    ticks.push_back({});
    ticks.push_back({});
  }
  ticks.push_back({{Message(112205, 1, 20261221)}, {}, 0});
  ticks.push_back(
      {{Message(112206, 7),  // the last entry's
        Message(112218, 3), Message(112218, 3), Fund(false, "1", 1), Fund(false, "2", 2),
        Fund(false, "1", 3), Pcf(112205, "159915", 1, 20261221), Pcf(112206, "159915", 4),
        // a record of an earlier day proves nothing of today's file
        Pcf(112205, "159925", 1, 20261218), Pcf(112206, "159925", 5),
        // a fund no file name carries
        Pcf(112205, "159930", 1, 20261221), Pcf(112206, "159930", 6), Fund(true, "1", 4),
        Fund(true, "1", 4), Fund(true, "0", 8)},
       {},
       0});
  RunPass(report, 0, ticks);

  const std::vector<ReportRow> rows = report.Rows();
  ExpectRows(rows, {{15, "ok", nullptr},
                    {6, "ok", "file of entry 7 exists"},
                    {7, "empty", "reads the file of entry 6"},
                    {8, "ok", nullptr},
                    {9, "ok", nullptr},
                    {10, "ok", nullptr},
                    {11, "ok", nullptr},
                    {12, "ok", nullptr},
                    {13, "stale", "tradingday 20261218"},
                    {14, "ok", nullptr}});
  EXPECT_EQ(rows[15].pass->functions.at(112206).rows, 7);
  EXPECT_EQ(rows[6].pass->functions.at(112218).messages, 2);
  EXPECT_TRUE(rows[7].pass->functions.empty());
  for (size_t c1 : {8u, 9u}) {
    EXPECT_TRUE(rows[c1].pass->functions.empty());
    EXPECT_TRUE(rows[c1].on_handler);
  }
  EXPECT_EQ(rows[10].pass->functions.at(112229).messages, 2);
  EXPECT_EQ(rows[11].pass->functions.at(112229).rows, 8);
  EXPECT_EQ(rows[12].pass->functions.at(112206).rows, 4);
  EXPECT_TRUE(rows[13].pass->functions.empty());
  EXPECT_TRUE(rows[14].on_handler);

  const Json handlers = report.HandlersJson();
  ASSERT_EQ(handlers.size(), 2u) << handlers.dump();
  EXPECT_EQ(handlers[0]["handler"], "CDealC_1");
  EXPECT_EQ(handlers[0]["entries"], Json::parse("[8, 9]"));
  EXPECT_EQ(handlers[0]["messages"]["112229"]["rows"], 6);
  EXPECT_EQ(handlers[1]["handler"], "CDealSzPcf");
  EXPECT_EQ(handlers[1]["messages"]["112205"]["messages"], 2);
  EXPECT_EQ(handlers[1]["messages"]["112206"]["rows"], 11);
  const Json entries = report.ToJson();
  EXPECT_EQ(entries[8]["messages_on_handler"], "CDealC_1");
  EXPECT_TRUE(entries[10]["messages_on_handler"].is_null());
}

// Who can have sent a message of the pass end depends on the list: a lone
// C1 handler's records are its own, and a C2 record of an exchange text no
// C2 handler writes, or a 112218 without an announcement entry, stay on the
// handler.
TEST(DayReport, MessagesOfTheHandlersAlone) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  for (const char* name : {"e_1221.txt", "c1_1221.txt", "c2_1221.txt"}) dir.Write(name, "x");
  const struct {
    const char* name;
    std::vector<Extra> extras;
    RenderedMessage message;
    int entry;            // credited to, or -1
    const char* handler;  // else stands on
  } cases[] = {
      {"lone C1", {{';', "c1_MMDD.txt"}}, Fund(false, "2", 3), 6, nullptr},
      {"C2 of another exchange", {{'C', "c2_MMDD.txt"}}, Fund(true, "2", 3), -1, "CDealC_2"},
      {"C2 Shenzhen without its entry", {{'C', "c2_MMDD.txt"}}, Fund(true, "0", 3), -1, "CDealC_2"},
      {"announcement without an entry",
       {{'1', "c1_MMDD.txt"}},
       Message(112218, 3),
       -1,
       "CDealsfpm"},
      {"a function nobody sends", {{'1', "c1_MMDD.txt"}}, Message(112299, 3), -1, "no handler"},
  };
  for (const auto& c : cases) {
    DayReport report(List(dir, c.extras), 14);
    std::vector<TickEvents> ticks;
    for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
    ticks.push_back({});
    ticks.push_back({{c.message}, {}, 0});
    RunPass(report, 0, ticks);
    const std::vector<ReportRow> rows = report.Rows();
    const Json handlers = report.HandlersJson();
    if (c.entry >= 0) {
      EXPECT_EQ(rows[static_cast<size_t>(c.entry)].pass->functions.at(112229).rows, 3) << c.name;
      EXPECT_EQ(rows[static_cast<size_t>(c.entry)].status, "ok") << c.name;
      EXPECT_TRUE(handlers.empty()) << c.name;
    } else {
      ASSERT_EQ(handlers.size(), 1u) << c.name;
      EXPECT_EQ(handlers[0]["handler"], c.handler) << c.name;
      EXPECT_TRUE(rows[6].pass->functions.empty()) << c.name;
    }
  }
}

// Every kept line goes to one place: an entry whose key or file it names,
// the tick's entry, the one entry of the handler it names, the handler, or
// the list of lines of no entry.
TEST(DayReport, EveryLineBelongsSomewhere) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  for (const char* name : {"e_1221.txt", "a_1221.txt", "b_1221.txt", "c1h_1221.txt", "c1z_1221.txt",
                           "c2h_1221.txt", "pcf_159915_20261221.xml", "last_1221.txt"}) {
    dir.Write(name, "x");
  }
  DayReport report(List(dir, {{'9', "a_MMDD.txt"},               // 6
                              {'9', "b_MMDD.txt"},               // 7
                              {':', "c1h_MMDD.txt"},             // 8
                              {';', "c1z_MMDD.txt"},             // 9
                              {'C', "c2h_MMDD.txt"},             // 10
                              {'<', "pcf_159915_YYYYMMDD.xml"},  // 11
                              {'1', "last_MMDD.txt"}}),          // 12
                   26);
  const std::string pcf = dir.Path("pcf_159915_20261221.xml");
  enum Phase { kStart, kTickOfEntry3, kPassEndFirst, kPassEndLater };
  struct Case {
    Phase phase;
    int level;
    std::string text;
    int entry;            // the entry it goes to, or -1
    const char* handler;  // else the handler, or null for no entry at all
  };
  const std::vector<Case> cases = {
      {kStart, 4,
       "\xB4\xD3\xC5\xE4\xD6\xC3\xD6\xD0\xC8\xA1"
       "etfpath12"
       "\xCA\xA7\xB0\xDC\xA3\xA1",
       12, nullptr},
      {kStart, 8, "[InitHQScan::NewAnalyzeObject]LoadsfpmXml failed!", 6, nullptr},
      {kStart, 4,
       "[InitHQScan::NewAnalyzeObject] "
       "\xBB\xF9\xBD\xF0",
       7, nullptr},
      {kStart, 8, std::string("vonmar.dll...PrePareC1") + kShenzhenGbk + " -2", 9, nullptr},
      {kStart, 4, "a line of nobody", -1, nullptr},
      {kStart, 4, "[CDealSzPcf::LoadPcfFile]pcf[" + pcf + "]" + kHeldText, 11, nullptr},
      {kTickOfEntry3, 8, "a finding of the tick", 3, nullptr},
      {kTickOfEntry3, 8, "file [" + dir.Path("c2h_1221.txt") + "] odd", 10, nullptr},
      {kPassEndFirst, 4, "basket cut", 12, nullptr},
      {kPassEndLater, 8, "[CDealC_1::DealC1File]record not sent", -1, "CDealC_1"},
      {kPassEndLater, 8, "[CDealC_2::DealC2File]record not sent", 10, nullptr},
      {kPassEndLater, 4, "a later line of nobody", -1, nullptr},
  };
  auto feed = [&](Phase phase) {
    for (const Case& c : cases) {
      if (c.phase == phase) report.OnLog(c.text.c_str(), c.level);
    }
  };
  feed(kStart);
  for (int64_t tick = 0; tick < 26; ++tick) {
    report.BeginTick(tick);
    // The ETF entries' two messages.
    if (tick < 12 || tick == 24) report.OnMessage(Message(112205, 1, 20261221));
    if (tick < 12 && tick % 2 == 1) report.OnMessage(Message(112206, 1));
    if (tick == 6) feed(kTickOfEntry3);
    if (tick == 25) {
      feed(kPassEndFirst);
      report.OnMessage(Message(112206, 1));
      report.OnMessage(Message(112218, 1));
      feed(kPassEndLater);
    }
    report.EndTick(tick == 25 ? 1 : 0);
  }

  const Json entries = report.ToJson();
  const Json handlers = report.HandlersJson();
  const Json unplaced = report.UnplacedJson();
  auto holds = [](const Json& logs, const std::string& text) {
    for (const Json& line : logs) {
      if (line["text"] == platform::GbkToUtf8(text, true)) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    for (size_t e = 0; e < entries.size(); ++e) {
      EXPECT_EQ(holds(entries[e]["logs"], c.text), static_cast<int>(e) == c.entry)
          << "entry " << e << ", line " << c.text;
    }
    bool on_handler = false;
    for (const Json& handler : handlers) {
      if (holds(handler["logs"], c.text)) {
        EXPECT_EQ(handler["handler"], c.handler == nullptr ? "" : c.handler) << c.text;
        on_handler = true;
      }
    }
    EXPECT_EQ(on_handler, c.entry < 0 && c.handler != nullptr) << c.text;
    EXPECT_EQ(holds(unplaced, c.text), c.entry < 0 && c.handler == nullptr) << c.text;
  }
  ExpectRows(report.Rows(), {{3, "ok", nullptr},
                             {6, "error", "file of entry 7"},
                             {9, "error", nullptr},
                             {10, "error", nullptr},
                             {11, "waiting", nullptr},
                             {12, "ok", nullptr}});
  const std::string text = report.ToText(TextLayout{});
  EXPECT_NE(text.find("lines of no entry:\n    4 a line of nobody\n    4 a later line of nobody\n"),
            std::string::npos)
      << text;
}

// The module writes a line about a file once per file state; the row keeps
// it until the file changes. Held, then taken as it is, then refused.
TEST(DayReport, ALineAboutAFileLastsAsLongAsTheFile) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  dir.Write("e_1221.txt", "x");
  const std::string pcf = dir.Write("pcf_159915_20261221.xml", "<PCFFile");
  DayReport report(List(dir, {{'<', "pcf_159915_YYYYMMDD.xml"}}), 14);
  const std::string where = "[CDealSzPcf::LoadPcfFile]pcf[" + pcf + "]";
  auto pass = [&](int64_t first, const std::vector<std::string>& lines, bool published) {
    std::vector<TickEvents> ticks;
    for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
    ticks.push_back({});
    TickEvents end;
    for (const std::string& line : lines) {
      end.logs.push_back({line.find(kRefusedText) != std::string::npos ? 8 : 4, line});
    }
    if (published) {
      end.messages = {Pcf(112205, "159915", 1, 20261221), Pcf(112206, "159915", 3)};
    }
    ticks.push_back(end);
    RunPass(report, first, ticks);
    return report.Rows()[6].status;
  };
  EXPECT_EQ(pass(0, {where + kHeldText}, false), "waiting");
  EXPECT_EQ(pass(14, {}, false), "waiting");  // nothing new: still held
  EXPECT_EQ(pass(28, {where + kAsIsText}, true), "ok");
  EXPECT_EQ(pass(42, {}, false), "error");  // taken as it is, and nothing came
  EXPECT_EQ(pass(56, {where + kRefusedText}, true), "error");
  dir.Write("pcf_159915_20261221.xml", "<PCFFile></PCFFile>");  // the file changed
  EXPECT_EQ(report.Rows()[6].status, "ok");
  EXPECT_TRUE(report.Rows()[6].lines.empty());
  EXPECT_EQ(pass(70, {}, false), "empty");
}

// The two C1 files share their base name; a line about one names it by its
// path. The handler's records prove nothing of the file the line is about.
TEST(DayReport, HandlerMessagesProveNothingOfAFileWithALine) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  dir.Write("e_1221.txt", "x");
  dir.Write("sh/c1_20261221.txt", "x");
  dir.Write("sz/c1_20261221.txt", "x");
  // The module names the file as it resolves the configured path.
  const std::string broken = dir.Path("sz/c1_20261221.txt");
  DayReport report(List(dir, {{':', "sh/c1_YYYYMMDD.txt"}, {';', "sz/c1_YYYYMMDD.txt"}}), 16);
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 6; ++i) EtfTicks(&ticks, 20261221);
  for (int i = 0; i < 3; ++i) ticks.push_back({});  // entries 6 and 7 send nothing themselves
  ticks.push_back({{Fund(false, "1", 1), Fund(false, "1", 1)},
                   {{4, "[CDealC_1::LoadC1File]C1[" + broken + "]" + kAsIsText}},
                   0});
  RunPass(report, 0, ticks);
  const std::vector<ReportRow> rows = report.Rows();
  ExpectRows(rows, {{6, "ok", nullptr}, {7, "error", nullptr}});
  EXPECT_TRUE(rows[6].lines.empty());
  ASSERT_EQ(rows[7].lines.size(), 1u);
  EXPECT_EQ(report.HandlersJson()[0]["messages"]["112229"]["messages"], 2);
}

// Display columns of UTF-8 text, counted apart from the report's own code:
// CJK ideographs and full-width forms take two.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x80) {
      ++columns;
      ++i;
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    uint32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length && i + k < line.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    }
    const bool wide = (code >= 0x3000 && code <= 0x9FFF) || (code >= 0xFF00 && code <= 0xFF60);
    columns += wide ? 2 : 1;
    i += length;
  }
  return columns;
}

TEST(DayReport, TheTableFitsItsWidth) {
  const ClockPin pin(2026, 12, 21);
  TempDir dir;
  dir.Write("e_1221.txt", "x");
  const std::string long_name = "a_rather_long_file_name_of_the_exchange_1221.txt";
  dir.Write(long_name, "x");
  MapConfig config;
  config.Set("etf", "count", "8");
  for (int i = 0; i < 6; ++i)
    config.Set("etf", "etfpath" + std::to_string(i), dir.Path("e_MMDD.txt"));
  config.Set("etf", "etfname6", platform::Utf8ToGbk("深圳证券交易所跨市场交易型开放式指数基金"));
  config.Set("etf", "exchangetype6", "1");
  config.Set("etf", "etfpath6", dir.Path("a_rather_long_file_name_of_the_exchange_MMDD.txt"));
  config.Set("etf", "etfname7", "missing");
  config.Set("etf", "exchangetype7", "1");
  config.Set("etf", "etfpath7", dir.Path("nowhere_MMDD.txt"));
  DayReport report(ReadListEntries(&config), 16);
  std::vector<TickEvents> ticks;
  for (int i = 0; i < 7; ++i) EtfTicks(&ticks, 20261221);
  ticks[12].logs.push_back(
      {4, platform::Utf8ToGbk("深圳跨市ETF[159935]成份股超过1000行, 只发送前1000行! ") +
              std::string(120, 'x')});
  ticks.push_back({{}, {{8, "cannot open [" + dir.Path("nowhere_1221.txt") + "]"}}, -5});
  ticks.push_back({});
  RunPass(report, 0, ticks);

  for (size_t width : {80u, 60u, 120u}) {
    const std::string text = report.ToText(TextLayout{width, false});
    size_t entry_lines = 0;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      EXPECT_LE(Columns(line), width) << "width " << width << ": " << line;
      for (const char* word : {"ok ", "missing "}) {
        if (line.rfind(word, 0) == 0) ++entry_lines;
      }
    }
    EXPECT_EQ(entry_lines, 8u) << text;  // one line per entry, its status first
    // The file's base name keeps its end; the full path stands under a row
    // that is not ok.
    if (width >= 80) {
      EXPECT_NE(text.find("_exchange_1221.txt  "), std::string::npos) << text;
    }
    // (The temporary folder's path is long on some machines: the widest
    // table has it on one line.)
    if (width >= 120) {
      EXPECT_NE(text.find("    " + dir.Path("nowhere_1221.txt") + ": no such file"),
                std::string::npos)
          << text;
    }
    EXPECT_EQ(text.find("\x1b["), std::string::npos);
  }
  const std::string at80 = report.ToText(TextLayout{80, false});
  EXPECT_NE(at80.find("\xE2\x80\xA6"), std::string::npos) << at80;  // a cut, marked
  EXPECT_NE(report.ToText(TextLayout{80, true}).find("\x1b[31mmissing\x1b[0m"), std::string::npos);

  const Json rows = report.ToJson();
  EXPECT_EQ(rows[7]["status"], "missing");
  EXPECT_EQ(rows[7]["errors"], 1);
  EXPECT_EQ(rows[4]["name"], "中小板ETF");
}

// COLUMNS as the C runtime sees it (null removes it).
void SetColumns(const char* value) {
#if defined(_WIN32)
  _putenv_s("COLUMNS", value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv("COLUMNS", value, 1);
  } else {
    unsetenv("COLUMNS");
  }
#endif
}

TEST(DayReport, TheWidthComesFromColumnsElseEighty) {
  const char* saved = std::getenv("COLUMNS");
  const std::string kept = saved != nullptr ? saved : "";
  const bool had = saved != nullptr;
  const struct {
    const char* columns;  // null: unset
    size_t width;
  } cases[] = {{"100", 100}, {"40", 40}, {"abc", 80}, {"0", 80}, {"", 80}, {nullptr, 80}};
  for (const auto& c : cases) {
    SetColumns(c.columns);
    // No stream is a terminal here.
    EXPECT_EQ(ReportWidth(nullptr), c.width) << (c.columns ? c.columns : "unset");
  }
  SetColumns(had ? kept.c_str() : nullptr);
}

}  // namespace
}  // namespace host
