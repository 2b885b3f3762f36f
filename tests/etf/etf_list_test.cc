/*
 * Checks how the reader builds its list of entries from configuration, steps through it tick by
 * tick, and gives it up again. Most tests make a local reader, while the one on other handlers'
 * entries uses the fixture's reader and its cursor helpers. Both kinds share the fixture's
 * configuration and captured host log, so exact log counts depend on what was configured and when
 * the log was last cleared. UpdateETF answers -1 until a list has been prepared successfully, and
 * again after release.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/etf/etf_fixture.h"

namespace {

using etf_testing::EtfFixture;
using testing_support::Gbk;

class EtfList : public EtfFixture {};

TEST_F(EtfList, SixBuiltInEntriesWithGbkNames) {
  config_.Set("etf", "count", "3");  // below six counts as six
  // Every built-in entry gets a path, since each missing one would add a level-4 warning and break
  // the single-log check below.
  for (int i = 0; i < 6; ++i) SetBuiltInPath(i, "/p/" + std::to_string(i));
  etf::CReadETF reader;
  ASSERT_EQ(reader.PrepareETFList(&config_), 0);
  ASSERT_EQ(reader.EntryCount(), 6);
  const struct {
    std::string name, code;
    char type;
  } expected[] = {{"ETF50", "ETF50", '1'},           {"ETF180", "ETF180", '1'},
                  {"ETF100", "ETF100", '2'},         {"ETFHL", "ETFHL", '1'},
                  {Gbk("中小板ETF"), "ETFSME", '2'}, {Gbk("深成ETF"), "ETF40", '2'}};
  for (int i = 0; i < 6; ++i) {
    const sdk::ScanEntry& entry = *reader.Entry(i);
    EXPECT_EQ(std::string(entry.etfname), expected[i].name) << i;
    EXPECT_EQ(std::string(entry.etfcode), expected[i].code) << i;
    EXPECT_EQ(entry.exchangetype, expected[i].type) << i;
    EXPECT_EQ(std::string(entry.etfpath), "/p/" + std::to_string(i)) << i;
    EXPECT_EQ(entry.done, 0);
  }
  // The valid indexes are 0 to 5; one past the end and a negative index both give null.
  EXPECT_EQ(reader.Entry(6), nullptr);
  EXPECT_EQ(reader.Entry(-1), nullptr);
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].level, 2);
  EXPECT_EQ(host_.logs[0].text, "vonmar.dll..." + Gbk("准备完闭!"));
}

TEST_F(EtfList, ConfiguredEntriesAndTheirMissingKeys) {
  config_.Set("etf", "count", "8");
  config_.Set("etf", "etfcode6", "ETF510300");
  config_.Set("etf", "exchangetype6", "45");  // only the first character counts
  config_.Set("etf", "etfpath6", std::string(1500, 'p'));
  config_.Set("etf", "etfname7", "seven");
  config_.Set("etf", "etfcode7", "C7");
  config_.Set("etf", "exchangetype7", "2");
  etf::CReadETF reader;
  ASSERT_EQ(reader.PrepareETFList(&config_), 0);
  EXPECT_EQ(std::string(reader.Entry(6)->etfname), "");
  EXPECT_EQ(reader.Entry(6)->exchangetype, '4');
  EXPECT_EQ(std::string(reader.Entry(6)->etfpath), std::string(1023, 'p')) << "cut to 1023";
  EXPECT_EQ(std::string(reader.Entry(7)->etfcode), "C7");

  std::vector<std::string> warnings;
  for (const auto& line : host_.logs) {
    if (line.level == 4) warnings.push_back(line.text);
  }
  const std::string prefix = "vonmar.dll..." + Gbk("从配置中取");
  const std::string suffix = Gbk("失败！");
  std::vector<std::string> expected;
  // The order matters: the six built-in paths come first, then entry 6's name and entry 7's path.
  // A missing key leaves its field empty and costs a warning, but preparation still returns 0.
  for (const char* key : {"etfpath0", "etfpath1", "etfpath2", "etfpath3", "etfpath4", "etfpath5",
                          "etfname6", "etfpath7"}) {
    expected.push_back(prefix + key + suffix);
  }
  EXPECT_EQ(warnings, expected);

  // The keys are asked for in order: name, code, type, then the path.
  const std::vector<std::string>& keys = config_.keys_read;
  // Gives the position of the first read of a key. A key never read yields keys.size(), which
  // can't be less than any other position, so it fails as the left side of the checks below.
  auto at = [&](const std::string& key) {
    return std::find(keys.begin(), keys.end(), "etf/" + key) - keys.begin();
  };
  EXPECT_LT(at("etfpath5"), at("etfname6"));
  EXPECT_LT(at("etfname6"), at("etfcode6"));
  EXPECT_LT(at("etfcode6"), at("exchangetype6"));
  EXPECT_LT(at("exchangetype6"), at("etfpath6"));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "etf/etfname0"), 0) << "built-in names are fixed";
}

TEST_F(EtfList, APassTakesTwoTicksPerEntryAndItsLastReturnsOne) {
  for (int count : {6, 8, 13}) {
    config_.Set("etf", "count", std::to_string(count));
    etf::CReadETF reader;
    EXPECT_EQ(reader.UpdateETF(0), -1) << "before the list exists";
    ASSERT_EQ(reader.PrepareETFList(&config_), 0);
    // The second round shows that the list starts over by itself, without another PrepareETFList.
    // With 8 entries, for example, ticks 1 to 15 must not return 1 and tick 16 must.
    for (int pass = 0; pass < 2; ++pass) {
      for (int tick = 1; tick <= 2 * count; ++tick) {
        const int result = reader.UpdateETF(0);
        if (tick == 2 * count) {
          EXPECT_EQ(result, 1) << "count " << count;
        } else {
          EXPECT_NE(result, 1) << "count " << count << " tick " << tick;
        }
      }
      // The resting state between passes: the cursor is back on the first entry and no step is
      // pending.
      EXPECT_EQ(reader.cursor(), 0);
      EXPECT_EQ(reader.step_value(), -1);
    }
    reader.ReleaseETFList();
    EXPECT_EQ(reader.UpdateETF(0), -1) << "after release";
    EXPECT_EQ(reader.EntryCount(), 0);
  }
}

TEST_F(EtfList, OtherHandlersEntriesTakeTwoTicksThatReturnZero) {
  // Thirteen consecutive ASCII characters, which become entries 6 to 18 and make a list of 19.
  const char codes[] = {'9', ':', ';', '<', '=', '>', '?', '@', 'A', 'B', 'C', 'D', 'E'};
  int index = 6;
  for (char code : codes) AddEntry(index++, "X", code, WriteFile("x.txt", "nothing"));
  Prepare();
  SkipTo(6);
  // No SkipTo is needed inside the loop, as the two steps of one entry leave the cursor on the
  // next.
  for (char code : codes) {
    const auto results = RunEntry();
    EXPECT_EQ(results.first, 0) << code;
    // 'E' is the last entry, so its second step ends the pass and returns 1 instead of 0.
    if (code != 'E') {
      EXPECT_EQ(results.second, 0) << code;
    }
  }
  // The log was last cleared in Prepare, so this also covers the built-in entries passed over by
  // SkipTo.
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(EtfList, NoConfigurationIsRefused) {
  etf::CReadETF reader;
  EXPECT_EQ(reader.PrepareETFList(nullptr), -1);
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].level, 8);
  EXPECT_EQ(host_.logs[0].text, "vonmar.dll..." + Gbk("配置资源为空：pConfig == NULL!"));
  EXPECT_EQ(reader.UpdateETF(0), -1);
}

// count x 3074 does not fit a 32-bit size: the list must fail as a whole,
// never come out short.
TEST_F(EtfList, AHugeCountIsAnAllocationFailure) {
  // The count itself fits a signed 32-bit integer, but 2000000000 x 3074 is 6148000000000 bytes.
  // Wrapped to 32 bits that would be 1901799424, room for only about 618672 entries.
  config_.Set("etf", "count", "2000000000");
  etf::CReadETF reader;
  EXPECT_EQ(reader.PrepareETFList(&config_), -6);
  EXPECT_EQ(reader.EntryCount(), 0);
  EXPECT_FALSE(reader.ready());
  EXPECT_EQ(reader.UpdateETF(0), -1);
  // A single line means the failure comes before any warning about missing keys, and the full size
  // is printed unwrapped.
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].level, 16);
  EXPECT_EQ(host_.logs[0].text,
            "vonmar.dll..." + Gbk("申请空间: ") + "6148000000000" + Gbk("错误！"));
}

TEST_F(EtfList, ReleaseLogsAndCanBeFollowedByANewList) {
  etf::CReadETF reader;
  ASSERT_EQ(reader.PrepareETFList(&config_), 0);
  host_.Clear();
  reader.ReleaseETFList();
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].level, 2);
  EXPECT_EQ(host_.logs[0].text, "vonmar.dll..." + Gbk("释放资源退出完闭!"));
  // The same reader is prepared again. No count is configured in this test, and the list still has
  // the six built-in entries.
  ASSERT_EQ(reader.PrepareETFList(&config_), 0);
  EXPECT_EQ(reader.EntryCount(), 6);
}

}  // namespace
