// The announcement handler's branches in the scan cycle: a '9' entry is
// prepared and connected at InitHQScan, published on the tick that ends a
// pass only, warned about when configured twice, and released.
#include <gtest/gtest.h>

#include <string>

#include "plugin/handlers.h"
#include "tests/sfpm/sfpm_fixture.h"
#include "tests/support/host_double.h"
#include "tests/support/map_config.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Gbk;

class ScanCycleTest : public ::testing::Test {
 protected:
  // The steered day, 21 December 2026, has to agree with the 1221 in the file name and the
  // 20261221 in its first line. The tests configure the path as sfpm01MMDD.txt, so a new day needs
  // a new file as well.
  ScanCycleTest() : day_(2026, 12, 21) {
    // The two R0106 records account for the two messages that the publishing test expects.
    dir_.Write("sfpm011221.txt", Gbk("H0100|SFPM01|20261221|3\r\n"
                                     "R0106|502000|分级|3|2|1|1|1|11|1|502001|A|1|11\r\n"
                                     "R0106|502010|证券分级|3|2|1|1|1|11|0\r\n"));
    config_.Set("miscconfig", "interval_time", "0");
  }
  // Runs before the members are destroyed, so the scan is released while the configuration and the
  // capturing host still exist.
  ~ScanCycleTest() override { plugin::ReleaseScan(); }

  // The count becomes index + 1: adding 6 gives 7 with entries 0 to 5 left unset, and adding 7
  // next raises it to 8. Add entries in rising order, since a lower index added last would shrink
  // the count.
  void AddAnnouncement(int index, const std::string& path) {
    const std::string n = std::to_string(index);
    config_.Set("etf", "etfname" + n, "sfpm" + n);
    config_.Set("etf", "etfcode" + n, "SFPM01");
    config_.Set("etf", "exchangetype" + n, "9");
    config_.Set("etf", "etfpath" + n, path);
    config_.Set("etf", "count", std::to_string(index + 1));
  }
  int Count112218() const {
    int n = 0;
    for (const msgkit::Message& message : host_.Decoded()) n += message.function == 112218;
    return n;
  }

  testing_support::TempDir dir_;
  testing_support::CapturedHost host_;
  testing_support::MapConfig config_;
  sfpm_testing::SteeredDay day_;
};

TEST_F(ScanCycleTest, PublishesOnTheTickThatEndsAPassOnly) {
  AddAnnouncement(6, dir_.Path("sfpm01MMDD.txt"));
  ASSERT_EQ(plugin::InitScan(&config_), 0);
  ASSERT_TRUE(plugin::ModuleHandlers().sfpm.prepared());
  ASSERT_TRUE(plugin::ModuleHandlers().sfpm.has_analyze_object());
  // Thirteen ticks pass without a message; the fourteenth returns 1 and both messages are there.
  for (int tick = 1; tick < 14; ++tick) {
    EXPECT_NE(plugin::Tick(), 1) << tick;
    EXPECT_EQ(Count112218(), 0) << tick;
  }
  EXPECT_EQ(plugin::Tick(), 1);
  EXPECT_EQ(Count112218(), 2);
  // Empties the capture so that the two release lines counted below come from ReleaseScan alone.
  host_.Clear();
  plugin::ReleaseScan();
  EXPECT_EQ(host_.LogsContaining(Gbk("释放资源退出完闭!")).size(), 2u) << "the list and sfpm";
  EXPECT_FALSE(plugin::ModuleHandlers().sfpm.prepared());
  EXPECT_EQ(plugin::Tick(), -1);
}

TEST_F(ScanCycleTest, ASecondEntryPreparesAgainAndWarnsInsteadOfLoading) {
  AddAnnouncement(6, dir_.Path("sfpm01MMDD.txt"));
  AddAnnouncement(7, dir_.Path("other01MMDD.txt"));
  ASSERT_EQ(plugin::InitScan(&config_), 0);
  const auto warnings = host_.LogsContaining(Gbk("重复申请空间"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, 4);
  EXPECT_EQ(warnings[0].text,
            Gbk("vonmar.dll...[InitHQScan::NewAnalyzeObject] 基金业务参数公告文件对象空间已经申请,"
                "重复申请空间,请检查上海LOF基金文件是否重复配置!"));
  // The later path replaces the earlier one and still holds its MMDD pattern. No such file is
  // written, as the test stops before any tick.
  EXPECT_EQ(std::string(plugin::ModuleHandlers().sfpm.path()), dir_.Path("other01MMDD.txt"));
}

TEST_F(ScanCycleTest, AnEntryWithoutAPathIsPassedBy) {
  // The key is set to an empty string, so the configuration returns "" here and not the null of an
  // unset key.
  AddAnnouncement(6, "");
  ASSERT_EQ(plugin::InitScan(&config_), 0);
  EXPECT_FALSE(plugin::ModuleHandlers().sfpm.prepared());
}

// An init result of 0 leads to the load failure line; GoodInit's 3 gets past that step, so
// NoObject's null is what fails.
int VM_WINAPI FailInit(const char*, const char*) { return 0; }
int VM_WINAPI GoodInit(const char*, const char*) { return 3; }
sdk::IAnalyzeObject* VM_WINAPI NoObject(int) { return nullptr; }
void VM_WINAPI NoFree(sdk::IAnalyzeObject*) {}
void VM_WINAPI NoUninit(int) {}

TEST_F(ScanCycleTest, LogsTheAnalyzerFailuresOfInitHQScan) {
  const sfpm::AnalyzerCalls failing_init = {FailInit, NoObject, NoFree, NoUninit};
  const sfpm::AnalyzerCalls no_object = {GoodInit, NoObject, NoFree, NoUninit};
  const struct {
    const sfpm::AnalyzerCalls* calls;
    const char* text;
  } kCases[] = {
      {&failing_init, "vonmar.dll...[InitHQScan::NewAnalyzeObject]LoadsfpmXml failed!"},
      {&no_object,
       "vonmar.dll...[InitHQScan::NewAnalyzeObject] "
       "申请基金业务参数公告文件对象空间失败,请重新启动!"},
  };
  AddAnnouncement(6, dir_.Path("sfpm01MMDD.txt"));
  for (const auto& c : kCases) {
    host_.Clear();
    plugin::ModuleHandlers().sfpm.UseAnalyzerForTesting(c.calls);
    ASSERT_EQ(plugin::InitScan(&config_), 0);
    const auto lines = host_.LogsContaining(Gbk("[InitHQScan::NewAnalyzeObject]"));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].level, 8);
    EXPECT_EQ(lines[0].text, Gbk(c.text));
    // Prepared but unconnected: the pass checks the file and logs the
    // missing object instead of publishing.
    for (int tick = 0; tick < 14; ++tick) plugin::Tick();
    EXPECT_EQ(host_.LogsContaining(Gbk("m_szAnalyzesfpmCode对象为空")).size(), 1u);
    EXPECT_EQ(Count112218(), 0);
    // Leaves the handler unprepared, so the second case's InitScan does not meet the entry of the
    // first.
    plugin::ReleaseScan();
    plugin::ModuleHandlers().sfpm.UseAnalyzerForTesting(nullptr);
  }
}

}  // namespace
