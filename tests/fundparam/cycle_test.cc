// The C1 and C2 handlers inside the scan cycle, through the loaded module:
// InitHQScan hands them their entries and loads their files, TimeCall runs
// them at the end of each pass, C1 before C2, Shanghai before Shenzhen. The
// module's clock is moved with the host's clock-shift variable.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "tests/fundparam/fund_fixture.h"
#include "tests/support/host_double.h"
#include "tests/support/module_callbacks.h"

#ifndef VONMAR_MODULE_PATH
#error "VONMAR_MODULE_PATH names the built module"
#endif

namespace {

using fund_testing::Field;
using fund_testing::FundFile;
using fund_testing::Record;
using testing_support::Gbk;

using Received = testing_support::ModuleReceived;
using testing_support::ReceiveData;
using testing_support::ReceiveLog;

// C1 messages take exchange_type from the record: the "1" at byte 440 comes back in Codes, for a
// Shenzhen file as well.
std::string C1Old(const std::string& code) {
  return Record(659).Put(20, code).Put(67, "NAME").Put(440, "1").str();
}
// The new layout has the exchange digit at byte 675. Its "2" differs from the "1" of C1Old, so the
// result shows which layout was read.
std::string C1New(const std::string& code) {
  return Record(918).Put(20, code).Put(236, "NAME").Put(675, "2").str();
}
// The record holds no exchange. The entry's type decides it: 'C' publishes "1" and 'D' publishes
// "0".
std::string C2(const std::string& code) {
  return Record(80).Put(20, code).Put(62, "20261228").str();
}

// Gives each test its own copy of the module, configuration and folder. A test adds its entries
// and settings, calls Init once, then Pass as often as needed. Messages and logs pile up in
// received_ across passes, so a test clears them before a pass it wants to look at alone.
class FundCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the module is opened, so that InitHQScan already sees 21 December and picks
    // names such as c1_1221.txt.
    SetDay(21);
    // A copy under its own name: a library with unique symbols is never
    // unloaded, so reopening the same file would keep the last test's
    // handler objects.
    const std::string copy = dir_.Path("module/vonmar_copy.so");
    std::filesystem::create_directories(dir_.Path("module"));
    std::filesystem::copy_file(VONMAR_MODULE_PATH, copy);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    // The registered callbacks reach this test's received_ through a global pointer, so it is set
    // before they are registered.
    testing_support::g_module_received = &received_;
    auto reg = Export<vonmar_api::CallbackRegisterFn>("CallbackRegister");
    ASSERT_EQ(reg(sdk::kCallbackData, reinterpret_cast<void*>(&ReceiveData)), 0);
    ASSERT_EQ(reg(sdk::kCallbackLog, reinterpret_cast<void*>(&ReceiveLog)), 0);
  }
  // Runs even when SetUp stopped early, hence the null check. ReleaseHQScan must come before
  // dlclose, which may unmap its code. The clock shift lives in the process environment and would
  // carry over into the next test if it were not removed.
  void TearDown() override {
    testing_support::g_module_received = nullptr;
    if (handle_ != nullptr) {
      Export<vonmar_api::ReleaseHQScanFn>("ReleaseHQScan")();
      dlclose(handle_);
    }
    platform::SetEnvironmentValue(platform::kClockShiftVariable, nullptr);
  }
  // December 2026 on the module's clock.
  static void SetDay(int day) {
    const std::string shift = std::to_string(platform::ShiftToDate(2026, 12, day));
    platform::SetEnvironmentValue(platform::kClockShiftVariable, shift.c_str());
  }
  template <typename Fn>
  Fn Export(const char* name) {
    void* symbol = dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn>(symbol);
  }
  // The types ':' and ';' are C1 for Shanghai and Shenzhen, 'C' and 'D' are C2 for the same two.
  // The count written is the highest index plus one and is not lowered by a smaller index: after
  // index 9 it is 10.
  void AddEntry(int index, char type, const std::string& path) {
    const std::string n = std::to_string(index);
    config_.Set("etf", "etfname" + n, "name" + n);
    config_.Set("etf", "etfcode" + n, "code" + n);
    config_.Set("etf", "exchangetype" + n, std::string(1, type));
    config_.Set("etf", "etfpath" + n, path);
    if (index + 1 > count_) count_ = index + 1;
    config_.Set("etf", "count", std::to_string(count_));
  }
  int Init() { return Export<vonmar_api::InitHQScanFn>("InitHQScan")(nullptr, 0, 0, &config_); }
  // Ticks through one pass; the result of its last tick.
  int Pass() {
    // A pass takes two ticks per entry. With count_ at 10, ticks 1 to 19 must not return 1, and
    // the result of the 20th goes to the caller, which expects 1. Unset entries and those with an
    // empty path use up ticks too.
    auto tick = Export<vonmar_api::TimeCallFn>("TimeCall");
    for (int n = 1; n < 2 * count_; ++n) EXPECT_NE(tick(0), 1) << "tick " << n;
    return tick(0);
  }
  std::vector<msgkit::Message> Decoded() {
    std::vector<msgkit::Message> out;
    for (const std::string& bytes : received_.messages) {
      msgkit::Message m;
      EXPECT_EQ(msgkit::DecodeMessage(bytes.data(), bytes.size(), &m), msgkit::DecodeStatus::kOk);
      out.push_back(m);
    }
    return out;
  }
  // Gives "exchange:code" for each message in order of arrival, so one comparison checks content,
  // number and order.
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (const auto& m : Decoded()) {
      codes.push_back(Field(m, "exchange_type").bytes + ":" + Field(m, "stock_code").bytes);
    }
    return codes;
  }
  // Counts matching lines, not occurrences within a line. The comparison is by bytes and the
  // module logs in GBK, so Chinese text has to go through Gbk first.
  size_t LogsWith(const std::string& text) {
    size_t n = 0;
    for (const auto& line : received_.logs) n += line.text.find(text) != std::string::npos;
    return n;
  }

  void* handle_ = nullptr;
  Received received_;
  testing_support::MapConfig config_;
  testing_support::TempDir dir_;
  // The tests number their entries from 6, so 0 to 5 stay unset but are still included in the
  // count.
  int count_ = 6;
};

TEST_F(FundCycle, FourHandlersPublishAtTheEndOfEachPassInTheirOrder) {
  // The entries are added in the reverse of the publishing order, so the expected result can't
  // come from following the configuration.
  AddEntry(6, 'D', dir_.Write("sz_c2_1221.txt", FundFile(27, "1", {C2("159001")})));
  AddEntry(7, ';', dir_.Write("sz_c1_1221.txt", FundFile(87, "1", {C1Old("159919")})));
  AddEntry(8, 'C', dir_.Write("sh_c2_1221.txt", FundFile(27, "2", {C2("510001"), C2("510002")})));
  AddEntry(9, ':', dir_.Write("sh_c1_1221.txt", FundFile(87, "1", {C1Old("510050")})));
  ASSERT_EQ(Init(), 0);
  // Loaded by InitHQScan: the files may go before the first pass.
  for (const char* name : {"sz_c2_1221.txt", "sz_c1_1221.txt", "sh_c2_1221.txt", "sh_c1_1221.txt"})
    std::filesystem::remove(dir_.Path(name));
  // Drops whatever arrived during Init, so that the five messages below belong to the first pass
  // alone.
  received_.messages.clear();
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Codes(),
            (std::vector<std::string>{"1:510050", "1:159919", "1:510001", "1:510002", "0:159001"}));
  for (const auto& m : Decoded()) EXPECT_EQ(m.function, 112229);
  received_.messages.clear();
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(received_.messages.size(), 5u) << "every pass publishes again";
}

TEST_F(FundCycle, TheNewLayoutSettingAppliesToBothC1Files) {
  // A single setting covers both entries; the 18 columns and the "2" from byte 675 show that the
  // new layout was used.
  config_.Set("etf", "enable_c1new", "1");
  AddEntry(6, ':', dir_.Write("sh_c1.txt", FundFile(92, "1", {C1New("510050")})));
  AddEntry(7, ';', dir_.Write("sz_c1.txt", FundFile(92, "1", {C1New("159919")})));
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(Pass(), 1);
  const auto messages = Decoded();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(fund_testing::ColumnNames(messages[0]).size(), 18u);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"2:510050", "2:159919"}));
}

TEST_F(FundCycle, ADayChangeReloadsAndAMissingFileIsTriedOnEveryPass) {
  // MMDD stands for the month and day on the module's clock, so SetDay(22) moves both handlers on
  // to the 1222 files.
  AddEntry(6, ':', dir_.Path("c1_MMDD.txt"));
  AddEntry(7, 'C', dir_.Path("c2_MMDD.txt"));
  dir_.Write("c1_1221.txt", FundFile(87, "2", {C1Old("000001"), C1Old("000002")}));
  dir_.Write("c2_1221.txt", FundFile(27, "1", {C2("000003")}));
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Codes().size(), 3u);

  SetDay(22);  // today's files are not there yet: yesterday's lines stay
  received_.messages.clear();
  received_.logs.clear();
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1:000001", "1:000002", "1:000003"}));
  EXPECT_EQ(LogsWith(Gbk("[LoadC1File]打开C1文件[") + dir_.Path("c1_1222.txt")), 1u);
  EXPECT_EQ(LogsWith(Gbk("[LoadC2File]打开C2文件[") + dir_.Path("c2_1222.txt")), 1u);
  // Without this the failed open of the previous pass would be counted again, and the next check
  // would find two.
  received_.logs.clear();
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(LogsWith(Gbk("[LoadC1File]打开C1文件[")), 1u) << "tried again";

  // Shorter than yesterday's and claiming more than it holds: held on the
  // pass that first sees it (yesterday's lines stay), taken as it is on the
  // next, when it has not changed.
  dir_.Write("c1_1222.txt", FundFile(87, "5", {C1Old("100001")}));
  dir_.Write("c2_1222.txt", FundFile(27, "5", {C2("100003")}));
  received_.messages.clear();
  received_.logs.clear();
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1:000001", "1:000002", "1:000003"}));
  EXPECT_EQ(LogsWith(Gbk("打开C")), 0u);
  EXPECT_EQ(LogsWith(Gbk("[CDealC_1::LoadC1File]C1文件[") + dir_.Path("c1_1222.txt") +
                     Gbk("]尚未完整(记录数为5,缺少第89行起的记录),暂不发送")),
            1u);
  EXPECT_EQ(LogsWith(Gbk("[CDealC_2::LoadC2File]C2文件[") + dir_.Path("c2_1222.txt") +
                     Gbk("]尚未完整(记录数为5,缺少第29行起的记录),暂不发送")),
            1u);
  received_.messages.clear();
  received_.logs.clear();
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1:100001", "1:100003"}));
  // One line from each handler: both files are unchanged since the last pass, so their single
  // records replace yesterday's lines despite the count of 5.
  EXPECT_EQ(LogsWith(Gbk("按现有内容处理")), 2u);
}

TEST_F(FundCycle, EmptyPathsAreSkippedAndTheLaterOfTwoEntriesKeepsTheHandler) {
  AddEntry(6, ';', "");
  AddEntry(7, ':', dir_.Write("first.txt", FundFile(87, "1", {C1Old("000001")})));
  AddEntry(8, ':', dir_.Write("second.txt", FundFile(87, "1", {C1Old("000002")})));
  ASSERT_EQ(Init(), 0);
  size_t interval_reads = 0;
  // Entries 7 and 8 have a path and entry 6 has none, which makes two reads.
  for (const auto& key : config_.keys_read) interval_reads += key == "miscconfig/interval_time";
  EXPECT_EQ(interval_reads, 2u) << "read once per entry with a path";
  EXPECT_EQ(Pass(), 1);
  // Both ':' entries were set up, but the handler holds one file's lines at a time, so the record
  // of first.txt must not appear.
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1:000002"}));
}

}  // namespace
