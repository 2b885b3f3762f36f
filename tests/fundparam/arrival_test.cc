// C1 and C2 files that arrive by a transfer that takes time: cut files are
// held while they change, taken as they are once they stay unchanged, and
// a file taken is read again when it changes during the day.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fundparam/deal_c1.h"
#include "fundparam/deal_c2.h"
#include "tests/fundparam/fund_fixture.h"

namespace {

using fund_testing::FundFile;
using fund_testing::Record;
using testing_support::Gbk;

// A record of the given width with its code at byte 20 and a date at byte
// 62 (the C2 redemption date; inside a C1 record it is filler).
std::string Rec(const std::string& code, size_t width, const std::string& date = "20261228") {
  return Record(width).Put(0, "R").Put(20, code).Put(62, "        " + date).str();
}

enum class Kind { kC1Old, kC1New, kC2 };

struct Layout {
  int count_line;
  size_t width;
};
Layout LayoutOf(Kind kind) {
  switch (kind) {
    case Kind::kC1Old:
      return {87, 659};
    case Kind::kC1New:
      return {92, 918};
    default:
      return {27, 78};
  }
}

// What the file holds before one pass (init: InitHQScan's load), what the
// pass sends (codes, or code:date for C2) and the held / taken line it
// writes ("" none).
struct Pass {
  std::string bytes;  // "=": unchanged since the pass before
  std::vector<std::string> sent;
  std::string line;  // "held(...)" or "taken(...)", the missing part in UTF-8
};

struct ArrivalCase {
  const char* name;
  Kind kind;
  std::vector<Pass> passes;  // the first is InitHQScan's load, which sends nothing
};

class ArrivalTest : public fund_testing::FundFixture {
 protected:
  // Runs one case through a fresh handler of its kind.
  void Run(const ArrivalCase& c) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path("fund_20261221.txt");
    fundparam::CDealC_1 c1;
    fundparam::CDealC_2 c2;
    const bool is_c2 = c.kind == Kind::kC2;
    if (is_c2) {
      c2.Configure(dir_.Path("fund_YYYYMMDD.txt").c_str(), 0);
      ASSERT_EQ(c2.PrePareC2(), 0);
    } else {
      c1.Configure(dir_.Path("fund_YYYYMMDD.txt").c_str(), 0, c.kind == Kind::kC1New ? 1 : 0);
      ASSERT_EQ(c1.PrePareC1(), 0);
    }
    auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (size_t i = 0; i < c.passes.size(); ++i) {
      SCOPED_TRACE(i == 0 ? std::string("InitHQScan") : "pass " + std::to_string(i));
      const Pass& pass = c.passes[i];
      if (pass.bytes != "=") {
        dir_.Write("fund_20261221.txt", pass.bytes);
        // A second later than the version before, as a transfer goes on.
        stamp += std::chrono::seconds(1);
        std::filesystem::last_write_time(path, stamp);
      }
      host_.Clear();
      if (i == 0) {
        ASSERT_EQ(is_c2 ? c2.LoadC2File() : c1.LoadC1File(), 0);
      } else if (is_c2) {
        ASSERT_EQ(c2.RefreshC2File(), 0);
        ASSERT_EQ(c2.DealC2File("1"), 0);
      } else {
        ASSERT_EQ(c1.RefreshC1File(), 0);
        ASSERT_EQ(c1.DealC1File(), 0);
      }
      std::vector<std::string> sent;
      for (const auto& m : host_.Decoded()) {
        std::string text = fund_testing::Field(m, "stock_code").bytes;
        if (is_c2) text += ":" + fund_testing::Field(m, "redemption_date").bytes;
        for (const auto& column : testing_support::DataOf(m).columns) {
          EXPECT_FALSE(column.name == "exchange_type" && !is_c2 &&
                       fund_testing::Field(m, "exchange_type").bytes.empty())
              << "a record went out without its fields";
        }
        sent.push_back(text);
      }
      EXPECT_EQ(sent, pass.sent);
      std::vector<std::string> lines;
      for (const auto& log : host_.logs) {
        EXPECT_EQ(log.level, 4) << log.text;
        lines.push_back(log.text);
      }
      std::vector<std::string> expected;
      if (!pass.line.empty()) expected.push_back(Expected(c.kind, path, pass.line));
      EXPECT_EQ(lines, expected);
    }
  }

  static std::string Expected(Kind kind, const std::string& path, const std::string& line) {
    const bool held = line.rfind("held(", 0) == 0;
    const std::string missing = line.substr(line.find('(') + 1, line.size() - line.find('(') - 2);
    const std::string k = kind == Kind::kC2 ? "2" : "1";
    return Gbk("vonmar.dll...[CDealC_" + k + "::LoadC" + k + "File]C" + k + "文件[" + path + "]" +
               (held ? "尚未完整(" + missing + "),暂不发送"
                     : "不完整(" + missing + "),文件未再变化,按现有内容处理"));
  }
};

std::string File(Kind kind, const std::string& count, const std::vector<std::string>& records) {
  return FundFile(LayoutOf(kind).count_line, count, records);
}

// Three complete records A, B, C of the layout.
std::vector<std::string> Three(Kind kind, const std::string& date = "20261228") {
  const size_t w = LayoutOf(kind).width;
  return {Rec("000001", w, date), Rec("000002", w, date), Rec("000003", w, date)};
}

TEST_F(ArrivalTest, CutFilesAreHeldWhileTheyChangeAndTakenOnceTheyStay) {
  const Kind old_layout = Kind::kC1Old;
  const std::string whole = File(old_layout, "3", Three(old_layout));
  const std::string abc[] = {"000001", "000002", "000003"};
  const std::vector<std::string> all(std::begin(abc), std::end(abc));
  const std::vector<std::string> none;
  // The old layout's file cut inside its third record, then a little later.
  const std::string cut1 = whole.substr(0, whole.size() - 400);
  const std::string cut2 = whole.substr(0, whole.size() - 100);
  const std::string new_whole = File(Kind::kC1New, "3", Three(Kind::kC1New));

  const ArrivalCase cases[] = {
      {"cut inside a record, completed two passes later",
       old_layout,
       {{cut1, none, "held(第90行的记录只有261字节,应至少659字节)"},
        {cut2, none, "held(第90行的记录只有561字节,应至少659字节)"},
        {whole, all, ""},
        {"=", all, ""}}},
      {"count 5 with three records, unchanged: three after one held look",
       old_layout,
       {{File(old_layout, "5", Three(old_layout)), none, "held(记录数为5,缺少第91行起的记录)"},
        {"=", all, "taken(记录数为5,缺少第91行起的记录)"},
        {"=", all, ""}}},
      {"a trailing Ctrl-Z ends the file", old_layout, {{whole + "\x1A", none, ""}, {"=", all, ""}}},
      {"a Ctrl-Z and a spare count: no empty record",
       Kind::kC1New,
       {{File(Kind::kC1New, "4", Three(Kind::kC1New)) + "\x1A\r\n", none,
         "held(记录数为4,缺少第96行起的记录)"},
        {"=", all, "taken(记录数为4,缺少第96行起的记录)"}}},
      {"a Ctrl-Z inside a record cuts it",
       Kind::kC1New,
       {{new_whole.substr(0, new_whole.size() - 500) + "\x1A" +
             new_whole.substr(new_whole.size() - 499),
         none, "held(第95行的记录只有420字节,应至少918字节)"},
        {new_whole, all, ""}}},
      {"new layout record one byte short of its last field",
       Kind::kC1New,
       {{File(Kind::kC1New, "1", {Rec("000001", 917)}), none,
         "held(第93行的记录只有917字节,应至少918字节)"},
        {"=", {"000001"}, "taken(第93行的记录只有917字节,应至少918字节)"}}},
      {"an empty file at the start of the copy",
       old_layout,
       {{"", none, "held(缺少第87行的记录数)"}, {whole, all, ""}}},
      {"a file cut before its count line, then unchanged: nothing to send",
       old_layout,
       {{"H1\r\nH2\r\n", none, "held(缺少第87行的记录数)"},
        {"=", none, "taken(缺少第87行的记录数)"},
        {"=", none, ""}}},
      {"a correction caught mid-copy keeps the records taken before",
       old_layout,
       {{File(old_layout, "1", {Rec("000009", 659)}), none, ""},
        {"=", {"000009"}, ""},
        {cut1, {"000009"}, "held(第90行的记录只有261字节,应至少659字节)"},
        {whole, all, ""}}},
  };
  for (const ArrivalCase& c : cases) Run(c);
}

TEST_F(ArrivalTest, AC2FileCorrectedDuringTheDayIsSentAsCorrected) {
  const Kind c2 = Kind::kC2;
  const std::string first = File(c2, "3", Three(c2, "20261228"));
  const std::string corrected = File(c2, "3", Three(c2, "20261229"));
  ASSERT_EQ(first.size(), corrected.size()) << "only the modification time tells them apart";
  const std::vector<std::string> day28 = {"000001:20261228", "000002:20261228", "000003:20261228"};
  const std::vector<std::string> day29 = {"000001:20261229", "000002:20261229", "000003:20261229"};
  const ArrivalCase cases[] = {
      {"corrected in place", c2, {{first, {}, ""}, {"=", day28, ""}, {corrected, day29, ""}}},
      {"corrected by a copy that is seen cut first",
       c2,
       {{first, {}, ""},
        {"=", day28, ""},
        {corrected.substr(0, corrected.size() - 30), day28,
         "held(第30行的记录只有50字节,应至少78字节)"},
        {corrected, day29, ""}}},
      {"a trailing Ctrl-Z and a spare count",
       c2,
       {{File(c2, "4", Three(c2)) + "\x1A", {}, "held(记录数为4,缺少第31行起的记录)"},
        {"=", day28, "taken(记录数为4,缺少第31行起的记录)"}}},
  };
  for (const ArrivalCase& c : cases) Run(c);
}

}  // namespace
