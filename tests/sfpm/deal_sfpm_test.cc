// CDealsfpm with the real analyzer library: what one publication run sends,
// the bound on the instrument rows, the day's file, the failure texts, and
// the release order (checked with recorded analyzer calls).
#include "sfpm/deal_sfpm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sfpm/sfpm_fixture.h"
#include "tests/support/host_double.h"
#include "tests/support/map_config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

using sfpm_testing::Published;
using testing_support::Gbk;

class DealsfpmTest : public ::testing::Test {
 protected:
  DealsfpmTest() : day_(2026, 12, 21) { path_ = dir_.Path("sfpm01MMDD.txt"); }

  // Prepares the handler on path_ and connects it to the analyzer.
  void Connect() {
    handler_.SetPath(path_.c_str());
    ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
    ASSERT_EQ(handler_.LoadsfpmXml(), 0);
    ASSERT_EQ(handler_.CreateAnalyzeObject(), 0);
  }
  // Writes the day's file (UTF-8 lines, CRLF ends, stored as GBK).
  void WriteDay(const std::string& mmdd, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += Gbk(line) + "\r\n";
    dir_.Write("sfpm01" + mmdd + ".txt", bytes);
  }
  // One pass as the scan cycle runs it: check, then publish.
  std::vector<Published> Pass() {
    host_.Clear();
    if (handler_.ChecksfpmPath(handler_.path()) == 0) {
      EXPECT_EQ(handler_.Dealsfpm01MMDD(0), 0);
    }
    return sfpm_testing::Decode(host_);
  }

  testing_support::TempDir dir_;
  testing_support::CapturedHost host_;
  testing_support::MapConfig config_;
  sfpm_testing::SteeredDay day_;
  std::string path_;
  sfpm::CDealsfpm handler_;
};

const std::vector<std::string> kInnerColumns = {"stock_code", "stock_name_reset",
                                                "mergesplit_amount", "en_business_status"};

TEST_F(DealsfpmTest, PublishesEveryFundRecordWithItsInstruments) {
  WriteDay("1221", {
                       "H0100|SFPM01|20261221|6",
                       "R0106|502000| 中证500分级 |3|1000|1|50000|50000| 11 | 2 |"
                       "502001|中证500A|0.50| 11|502002| 中证500B | 0.50 |11 ",
                       "R0105|501018|原油LOF|1|1",
                       "R0106|502040|医药分级|3|2|1|10000|10000|10",
                       "R0106|502030|军工分级|3|2|1|10000|10000|00|0",
                       // 億 is 83 7C: it ends in the separator's byte.
                       "R0106|150100|億元分级|3|  1000|1|50000|50000|11|2|"
                       "150101|億A|0.50|11|150102|億B|0.50|11",
                       "R0106|150200|億|3|2|1|10000|10000|11|0x1|150201|X|1.00|11",
                       "T0100|6",
                   });
  Connect();
  const std::vector<Published> sent = Pass();
  ASSERT_EQ(sent.size(), 5u);

  EXPECT_EQ(sent[0].outer, (std::vector<std::string>{"502000", Gbk("中证500分级"), "3", "1000", "1",
                                                     "50000", "50000", " 11 ", "2"}));
  EXPECT_EQ(sent[0].inner_columns, kInnerColumns);
  EXPECT_EQ(sent[0].inner_rows,
            (std::vector<std::vector<std::string>>{{"502001", Gbk("中证500A"), "0.50", " 11"},
                                                   {"502002", Gbk("中证500B"), "0.50", "11 "}}));

  // The record after the other kind; it has no NoInstruments field.
  EXPECT_EQ(sent[1].outer[0], "502040");
  EXPECT_EQ(sent[1].outer[8], "");
  EXPECT_TRUE(sent[1].inner_columns.empty());
  EXPECT_TRUE(sent[1].inner_rows.empty());

  EXPECT_EQ(sent[2].outer[8], "0");
  EXPECT_EQ(sent[2].inner_columns, kInnerColumns);
  EXPECT_TRUE(sent[2].inner_rows.empty());

  // Leading spaces alone are trimmed too; a name and share class names that
  // hold 億 are whole fields.
  EXPECT_EQ(sent[3].outer, (std::vector<std::string>{"150100", Gbk("億元分级"), "3", "1000", "1",
                                                     "50000", "50000", "11", "2"}));
  EXPECT_EQ(sent[3].inner_rows,
            (std::vector<std::vector<std::string>>{{"150101", Gbk("億A"), "0.50", "11"},
                                                   {"150102", Gbk("億B"), "0.50", "11"}}));
  // The count is read by its leading digits: "0x1" is 0, and no row is sent.
  EXPECT_EQ(sent[4].outer[1], Gbk("億"));
  EXPECT_EQ(sent[4].outer[8], "0x1");
  EXPECT_TRUE(sent[4].inner_rows.empty());

  const auto path_lines = host_.LogsContaining(Gbk("基金业务参数公告文件路径:["));
  ASSERT_EQ(path_lines.size(), 1u);
  EXPECT_EQ(path_lines[0].level, 31);
  EXPECT_NE(path_lines[0].text.find("sfpm011221.txt]"), std::string::npos);

  // The next pass sends the whole file again.
  EXPECT_EQ(Pass().size(), 5u);
}

TEST_F(DealsfpmTest, AFileWhoseLastLineHasNoLineEndIsHeldWhileItChanges) {
  const std::string head =
      Gbk("H0100|SFPM01|20261221|2\r\nR0106|502000|中证500分级|3|1000|1|50000|50000|11|0\r\n");
  const std::string last = Gbk("R0106|502040|国防分级|3|2|1|10000|10000|10|0\r\n");
  const std::string whole = head + last + "T0100|2\r\n";
  // Cut after the first byte of a double-byte character of the name.
  const std::string torn = head + last.substr(0, last.find(Gbk("国")) + 1);
  const std::string path = dir_.Path("sfpm011221.txt");
  const std::string held = Gbk("vonmar.dll...[CDealsfpm::ChecksfpmPath]基金业务参数公告文件[") +
                           path + Gbk("]尚未完整(最后一行没有换行符),暂不发送");
  const std::string taken = Gbk("vonmar.dll...[CDealsfpm::ChecksfpmPath]基金业务参数公告文件[") +
                            path + Gbk("]不完整(最后一行没有换行符),文件未再变化,按现有内容处理");
  const struct {
    std::string bytes;  // "=": unchanged
    std::vector<std::string> codes;
    std::vector<std::string> lines;  // level-4 lines
  } passes[] = {
      {torn, {}, {held}},
      {torn + Gbk("分级"), {}, {held}},  // grown: still changing
      {whole, {"502000", "502040"}, {}},
      {head + last + "T0100|2", {}, {held}},  // rewritten in place, torn at the end
      {"=", {"502000", "502040"}, {taken}},   // unchanged: as it stands, the trailer cut
      {"=", {"502000", "502040"}, {}},
  };
  Connect();
  auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  int n = 0;
  for (const auto& pass : passes) {
    SCOPED_TRACE("pass " + std::to_string(++n));
    if (pass.bytes != "=") {
      dir_.Write("sfpm011221.txt", pass.bytes);
      stamp += std::chrono::seconds(1);
      std::filesystem::last_write_time(path, stamp);
    }
    std::vector<std::string> codes;
    for (const Published& p : Pass()) codes.push_back(p.outer.at(0));
    EXPECT_EQ(codes, pass.codes);
    std::vector<std::string> lines;
    for (const auto& log : host_.logs) {
      if (log.level == 4) lines.push_back(log.text);
    }
    EXPECT_EQ(lines, pass.lines);
  }
}

TEST_F(DealsfpmTest, BoundsTheInstrumentRowsOfAHugeCount) {
  WriteDay("1221", {"R0106|502000|分级|3|2|1|1|1|11|2000000000|502001|A|0.5|11|502002|B|0.5|11",
                    "R0106|502010|证券分级|3|2|1|1|1|11|1|502011|证券A|1|11"});
  Connect();
  const std::vector<Published> sent = Pass();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].outer[8], "2000000000");
  ASSERT_EQ(sent[0].inner_rows.size(), static_cast<size_t>(sfpm::kMaxInstruments));
  EXPECT_EQ(sent[0].inner_rows[1], (std::vector<std::string>{"502002", "B", "0.5", "11"}));
  EXPECT_EQ(sent[0].inner_rows[2], (std::vector<std::string>{"", "", "", ""}));
  const auto limit = host_.LogsContaining(Gbk("超过上限"));
  ASSERT_EQ(limit.size(), 1u);
  EXPECT_EQ(limit[0].level, 8);
  EXPECT_EQ(limit[0].text, Gbk("vonmar.dll...[CDealsfpm::DealsfpmPacker]基金[502000]的份额数"
                               "NoInstruments: 2000000000超过上限1000,只打包前1000条!"));
  EXPECT_EQ(sent[1].inner_rows.size(), 1u) << "the record after it is whole";
}

// Row names are made once for the first rows and built per row past them:
// every row of a record of many share classes, on both sides of that
// border and of the two-digit numbers, reads its own fields.
TEST_F(DealsfpmTest, ReadsEveryShareClassOfAWideRecord) {
  constexpr int kClasses = 40;
  std::string line = "R0106|502000|W|3|2|1|1|1|11|" + std::to_string(kClasses);
  std::vector<std::vector<std::string>> expected;
  for (int k = 0; k < kClasses; ++k) {
    const std::vector<std::string> row = {std::to_string(600000 + k), "C" + std::to_string(k),
                                          "0." + std::to_string(k), std::to_string(10 + k)};
    for (const std::string& value : row) line += "|" + value;
    expected.push_back(row);
  }
  WriteDay("1221", {line});
  Connect();
  const std::vector<Published> sent = Pass();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].outer[8], std::to_string(kClasses));
  EXPECT_EQ(sent[0].inner_rows, expected);
}

TEST_F(DealsfpmTest, FindsTheNextDaysFileAfterMidnight) {
  WriteDay("1221", {"R0106|502000|分级|3|2|1|1|1|11|0"});
  Connect();
  ASSERT_EQ(Pass().size(), 1u);

  day_.Set(2026, 12, 22);
  EXPECT_TRUE(Pass().empty());
  const auto missing = host_.LogsContaining(Gbk("]失败,请确认路径!"));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].level, 8);
  EXPECT_EQ(missing[0].text,
            Gbk("vonmar.dll...[CDealsfpm::ChecksfpmPath]打开基金业务参数公告文件[") +
                dir_.Path("sfpm011222.txt") + Gbk("]失败,请确认路径!"));

  WriteDay("1222", {"R0106|502099|新分级|3|2|1|1|1|11|0"});
  const std::vector<Published> sent = Pass();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].outer[0], "502099");
}

#if !defined(_WIN32)  // FIFOs and unreadable folders are POSIX's
// A FIFO or a folder in place of the day's file fails like a missing file,
// at once: the check never waits for a writer.
TEST_F(DealsfpmTest, AFifoOrAFolderInPlaceOfTheFileFailsWithoutWaiting) {
  testing_support::Watchdog watchdog(60);
  const struct {
    const char* name;
    bool fifo;
  } cases[] = {{"FIFO without a writer", true}, {"folder", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path(std::string("odd_") + (c.fifo ? "fifo" : "dir"));
    ASSERT_EQ(c.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
    host_.Clear();
    EXPECT_EQ(handler_.ChecksfpmPath(path.c_str()), -3);
    ASSERT_EQ(host_.logs.size(), 1u);
    EXPECT_EQ(host_.logs[0].level, 8);
    EXPECT_EQ(host_.logs[0].text,
              Gbk("vonmar.dll...[CDealsfpm::ChecksfpmPath]打开基金业务参数公告文件[") + path +
                  Gbk("]失败,请确认路径!"));
  }
}
#endif

// The analyzer passes over a line beyond its limit and refuses a file
// beyond its size without a word: the module says so, once per state of
// the file, and the records it can read still go out.
TEST_F(DealsfpmTest, SaysWhatTheAnalyzerSkipsOrRefusesOncePerFileState) {
  Connect();
  const std::string record = "R0106|502000|A|3|1000|1|50000|50000|11|0";
  const std::string long_line = "R0106|502001|" + std::string(sfpm::kAnalyzerMaxLineBytes, 'x');
  const std::string name = dir_.Path("sfpm011221.txt");
  const std::string named = "vonmar.dll...[CDealsfpm::ChecksfpmPath]基金业务参数公告文件[" + name;
  const struct {
    const char* name;
    std::string bytes;
    uint64_t size;  // the file made this large (sparse) when not 0
    size_t records;
    int level;
    std::string line;  // "" none
  } cases[] = {
      {"a line at the limit", record + "\r\nR0106|" + std::string(65536 - 6, 'y') + "\r\n", 0, 2, 0,
       ""},
      // 13 bytes of kind and code, then the limit.
      {"a line past the limit",
       record + "\r\n" + record + "\n" + long_line + "\r\n" + record + "\n", 0, 3, 4,
       Gbk(named + "]第3行长65549字节,超过分析器的上限65536字节,该行不会发送")},
      {"a file over the analyzer's size", record + "\n", sfpm::kAnalyzerMaxFileBytes + 1, 0, 8,
       Gbk("vonmar.dll...[CDealsfpm::Dealsfpm01MMDD]分析器读取基金业务参数公告文件[" + name +
           "]失败, Start返回: -2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("sfpm011221.txt", c.bytes);
    if (c.size != 0) {
      // Zeros up to the size, then a line end: the file is complete.
      std::filesystem::resize_file(name, c.size - 1);
      std::ofstream(name, std::ios::binary | std::ios::app) << '\n';
    }
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(Pass().size(), c.records);
      std::vector<testing_support::LogLine> said;
      for (const testing_support::LogLine& log : host_.logs) {
        if (log.level != 31) said.push_back(log);
      }
      if (pass == 1 || c.line.empty()) {
        EXPECT_TRUE(said.empty()) << "pass " << pass;
        continue;
      }
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].level, c.level);
      EXPECT_EQ(said[0].text, c.line);
    }
  }
}

// The linked library has the optional export: the module finds it at run
// time and its reason reaches the log.
TEST_F(DealsfpmTest, TheLinkedLibrarysReasonIsFoundAtRunTime) {
  handler_.SetPath("");
  ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
  host_.Clear();
  EXPECT_EQ(handler_.LoadsfpmXml(), -1);
  ASSERT_EQ(host_.logs.size(), 2u);
  const std::string tail =
      Gbk("字节, 分析器: ") + "the data path is null, empty or longer than 1023 bytes";
  const std::string& line = host_.logs[1].text;
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST_F(DealsfpmTest, ReportsEachFailureWithItsTextAndResult) {
  EXPECT_EQ(handler_.LoadsfpmXml(), 1) << "not prepared: nothing done";
  EXPECT_EQ(handler_.Dealsfpm01MMDD(0), -1);
  EXPECT_EQ(handler_.DealsfpmPacker(), -1);
  EXPECT_EQ(handler_.ChecksfpmPath(""), -1);
  EXPECT_EQ(handler_.ChecksfpmPath(nullptr), -1);
  EXPECT_EQ(handler_.Preparesfpm(nullptr), -1);
  EXPECT_FALSE(handler_.prepared());
  const std::vector<testing_support::LogLine> expected = {
      {8, Gbk("vonmar.dll...[CDealsfpm::Dealsfpm01MMDD]m_szAnalyzesfpmCode对象为空")},
      {8, Gbk("vonmar.dll...[CDealsfpm::DealsfpmPacker]"
              "指针m_pPacksfpmBusi或m_szAnalyzesfpmCode或m_pPacksfpm为空!")},
      {8, Gbk("vonmar.dll...配置资源为空:pConfig == NULL")},
  };
  ASSERT_EQ(host_.logs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(host_.logs[i].level, expected[i].level) << i;
    EXPECT_EQ(host_.logs[i].text, expected[i].text) << i;
  }
  EXPECT_TRUE(host_.messages.empty());

  // Prepared, a second prepare replaces the objects of the first (the
  // sanitizer build reports any that were lost).
  ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
  ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
  EXPECT_TRUE(handler_.prepared());
}

// Recorded calls of a stand-in analyzer library.
std::vector<std::string> g_calls;
int g_init_result = 0;
sdk::IAnalyzeObject* g_created = nullptr;

int VM_WINAPI RecordInit(const char* data, const char* description) {
  g_calls.push_back(std::string("init ") + data + " " + description);
  return g_init_result;
}
sdk::IAnalyzeObject* VM_WINAPI RecordCreate(int handle) {
  g_calls.push_back("create " + std::to_string(handle));
  return g_created;
}
void VM_WINAPI RecordFree(sdk::IAnalyzeObject* object) {
  g_calls.push_back(object == g_created ? "free" : "free stray");
}
void VM_WINAPI RecordUninit(int handle) { g_calls.push_back("uninit " + std::to_string(handle)); }
const sfpm::AnalyzerCalls kRecorded = {RecordInit, RecordCreate, RecordFree, RecordUninit};

class RecordedAnalyzerTest : public DealsfpmTest {
 protected:
  RecordedAnalyzerTest() {
    g_calls.clear();
    g_init_result = 7;
    g_created = reinterpret_cast<sdk::IAnalyzeObject*>(&object_storage_);
    handler_.UseAnalyzerForTesting(&kRecorded);
    handler_.SetPath(path_.c_str());
  }
  ~RecordedAnalyzerTest() override {
    handler_.Releasesfpm();  // with the stand-in, which made its objects
    handler_.UseAnalyzerForTesting(nullptr);
  }
  int object_storage_ = 0;  // an address only: the stand-in object is never called
};

// A stand-in analyzer of one "R0106" record that fills the caller's area
// with `length` bytes of 'v' for every field but the count, and terminates
// them only while they leave room (100 bytes are left unterminated).
class FillingAnalyzer final : public sdk::IAnalyzeObject {
 public:
  size_t length = 0;
  const char* VM_WINAPI FieldValue(const char* name, char* value) override {
    if (std::string(name) == "NoInstruments") {
      std::memcpy(value, "0", 2);
      return value;
    }
    std::memset(value, 'v', length);
    if (length < sdk::kAnalyzeValueSize) value[length] = '\0';
    return value;
  }
  int VM_WINAPI Start() override { return 0; }
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI IsEnd() override { return 1; }
  int VM_WINAPI Next() override { return 1; }
  const char* VM_WINAPI RecordKind() override { return "R0106"; }
};

// The handler finds the end of what the analyzer wrote in its area block by
// block: every length up to the area's end, and an area left unterminated,
// are read as their bytes up to 99.
TEST_F(RecordedAnalyzerTest, ReadsEveryValueLengthTheAreaHolds) {
  FillingAnalyzer filling;
  g_created = &filling;
  ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
  ASSERT_EQ(handler_.LoadsfpmXml(), 0);
  ASSERT_EQ(handler_.CreateAnalyzeObject(), 0);
  for (const size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{95},
                              size_t{96}, size_t{97}, size_t{98}, size_t{99}, size_t{100}}) {
    filling.length = length;
    host_.Clear();
    ASSERT_EQ(handler_.Dealsfpm01MMDD(0), 0);
    const std::vector<Published> sent = sfpm_testing::Decode(host_);
    ASSERT_EQ(sent.size(), 1u) << length;
    const std::string want(length < sdk::kAnalyzeValueSize ? length : sdk::kAnalyzeValueSize - 1,
                           'v');
    EXPECT_EQ(sent[0].outer[0], want) << length;  // trimmed
    EXPECT_EQ(sent[0].outer[7], want) << length;  // kept as returned
  }
  handler_.Releasesfpm();
  g_created = reinterpret_cast<sdk::IAnalyzeObject*>(&object_storage_);
}

TEST_F(RecordedAnalyzerTest, ReleaseFreesTheObjectBeforeUninitialisingItsHandle) {
  ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
  ASSERT_EQ(handler_.LoadsfpmXml(), 0);
  ASSERT_EQ(handler_.CreateAnalyzeObject(), 0);
  handler_.Releasesfpm();
  ASSERT_EQ(g_calls.size(), 4u);
  // The data path goes with its date patterns; the description is the file
  // beside the executable.
  const std::string folder = platform::HostExecutablePath().substr(
      0, platform::HostExecutablePath().find_last_of('/') + 1);
  EXPECT_EQ(g_calls[0], "init " + path_ + " " + folder + "sfpm01MMDD.xml");
  EXPECT_EQ(g_calls[1], "create 7");
  EXPECT_EQ(g_calls[2], "free");
  EXPECT_EQ(g_calls[3], "uninit 7");
  EXPECT_FALSE(handler_.prepared());
  EXPECT_FALSE(handler_.has_analyze_object());
  const auto released = host_.LogsContaining(Gbk("释放资源退出完闭!"));
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].level, 2);

  g_calls.clear();
  handler_.Releasesfpm();
  EXPECT_TRUE(g_calls.empty()) << "nothing left to free";
}

TEST_F(RecordedAnalyzerTest, AFailedInitialisationIsLoggedAndNeverUninitialised) {
  g_init_result = 0;
  ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
  EXPECT_EQ(handler_.LoadsfpmXml(), -1);
  const auto failed = host_.LogsContaining(Gbk("]加载XML失败!"));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, 1);
  EXPECT_EQ(failed[0].text, Gbk("vonmar.dll...[CDealsfpm::LoadsfpmXml]基金业务参数公告文件[") +
                                path_ + Gbk("]加载XML失败!"));
  // Then what the module can see of the description file it named.
  const std::string host = platform::HostExecutablePath();
  const std::string description = host.substr(0, host.find_last_of("/\\") + 1) + "sfpm01MMDD.xml";
  ASSERT_EQ(host_.logs.size(), 2u);
  EXPECT_EQ(host_.logs[1].level, 8);
  EXPECT_EQ(host_.logs[1].text,
            Gbk("vonmar.dll...[CDealsfpm::LoadsfpmXml]分析器说明文件[" + description +
                "]存在, 大小" + std::to_string(std::filesystem::file_size(description)) + "字节"));
  g_calls.clear();
  handler_.Releasesfpm();
  EXPECT_TRUE(g_calls.empty());
}

// The library's reason, when it has the optional export, ends the line
// about the description file: bounded, never ending in half a character.
const char* g_reason = nullptr;
const char* VM_WINAPI RecordReason() { return g_reason; }

TEST_F(RecordedAnalyzerTest, TheLibrarysReasonEndsTheDescriptionLine) {
  g_init_result = 0;
  const std::string long_reason(300, 'r');
  const std::string cut_character = std::string(254, 'r') + "\xB5\xDA";
  const struct {
    const char* name;
    bool exported;
    const char* reason;
    std::string suffix;
  } cases[] = {
      {"no such export", false, "unused", ""},
      {"a null reason", true, nullptr, ""},
      {"an empty reason", true, "", ""},
      {"a reason", true, "elements nested deeper than 32 (row 2)",
       ", 分析器: elements nested deeper than 32 (row 2)"},
      {"a long reason", true, long_reason.c_str(), ", 分析器: " + std::string(255, 'r')},
      {"a character across the bound", true, cut_character.c_str(),
       ", 分析器: " + std::string(254, 'r')},
  };
  for (const auto& c : cases) {
    sfpm::AnalyzerCalls calls = kRecorded;
    if (c.exported) calls.error = RecordReason;
    g_reason = c.reason;
    handler_.UseAnalyzerForTesting(&calls);
    ASSERT_EQ(handler_.Preparesfpm(&config_), 0) << c.name;
    host_.Clear();
    EXPECT_EQ(handler_.LoadsfpmXml(), -1) << c.name;
    ASSERT_EQ(host_.logs.size(), 2u) << c.name;
    const std::string& line = host_.logs[1].text;
    const std::string tail = Gbk("字节") + Gbk(c.suffix);
    ASSERT_GE(line.size(), tail.size()) << c.name;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << c.name;
    handler_.Releasesfpm();
    handler_.UseAnalyzerForTesting(&kRecorded);
  }
}

TEST_F(RecordedAnalyzerTest, NoObjectFromTheLibraryIsAFailure) {
  g_created = nullptr;
  ASSERT_EQ(handler_.Preparesfpm(&config_), 0);
  ASSERT_EQ(handler_.LoadsfpmXml(), 0);
  EXPECT_EQ(handler_.CreateAnalyzeObject(), -1);
  EXPECT_FALSE(handler_.has_analyze_object());
  g_calls.clear();
  handler_.Releasesfpm();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"uninit 7"}));
}

}  // namespace
