// The PCF branches of the scan cycle: first loads in InitHQScan, retries on
// every completed pass, one load a day, the day change, publishing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugin/handlers.h"
#include "tests/pcf/pcf_fixture.h"

namespace {

using pcf_testing::Day;
using pcf_testing::Field;
using pcf_testing::PcfXml;

class PcfCycle : public ::testing::Test {
 protected:
  PcfCycle() { Pin(Day(2026, 12, 21, 23)); }
  ~PcfCycle() override {
    plugin::ReleaseScan();
    platform::PinClockForTesting(nullptr);
  }
  void Pin(const platform::LocalTime& t) {
    now_ = t;
    platform::PinClockForTesting(&now_);
  }
  void AddEntry(int index, char type, const std::string& path) {
    const std::string n = std::to_string(index);
    config_.Set("etf", "etfname" + n, "pcf" + n);
    config_.Set("etf", "etfcode" + n, "pcf" + n);
    config_.Set("etf", "exchangetype" + n, std::string(1, type));
    config_.Set("etf", "etfpath" + n, path);
  }
  void WriteFund(const std::string& code, const std::string& date, const std::string& unit) {
    PcfXml xml;
    xml.code = code;
    xml.unit = unit;
    dir_.Write("pcf_" + code + "_" + date + ".xml", xml.Text());
  }
  // Ticks to the end of a pass; the exchange_unit published per PCF code, in order.
  std::vector<std::string> Pass() {
    host_.Clear();
    int result = 0;
    for (int n = 0; n < 100 && result != 1; ++n) result = plugin::Tick();
    EXPECT_EQ(result, 1);
    std::vector<std::string> published;
    for (const auto& m : host_.Decoded()) {
      if (m.function != 112205) continue;
      const std::string code = Field(testing_support::DataOf(m), "stock_code").bytes;
      if (code.rfind("1599", 0) != 0) continue;
      published.push_back(
          code + "=" + std::to_string(Field(testing_support::DataOf(m), "exchange_unit").integer));
    }
    return published;
  }
  unsigned Done(int index) { return plugin::ModuleHandlers().read_etf.Entry(index)->done; }

  platform::LocalTime now_;
  testing_support::TempDir dir_;
  testing_support::MapConfig config_;
  testing_support::CapturedHost host_;
};

TEST_F(PcfCycle, MissingFileIsTriedEveryPassAndAChangedFileIsReadAgain) {
  config_.Set("etf", "count", "10");
  AddEntry(6, '<', dir_.Path("pcf_159915_YYYYMMDD.xml"));
  AddEntry(7, '>', dir_.Path("pcf_159919_YYYYMMDD.xml"));
  AddEntry(8, 'E', dir_.Path("pcf_159920_YYYYMMDD.xml"));
  AddEntry(9, 'A', "");  // no path: skipped by every branch
  WriteFund("159915", "20261221", "100");
  WriteFund("159920", "20261221", "300");

  ASSERT_EQ(plugin::InitScan(&config_), 0);
  EXPECT_EQ(Done(6), 1u);
  EXPECT_EQ(Done(7), 0u);
  EXPECT_EQ(Done(8), 1u);
  EXPECT_EQ(Done(9), 0u);

  EXPECT_EQ(Pass(), (std::vector<std::string>{"159915=100", "159920=300"}));
  EXPECT_EQ(Done(7), 0u);
  EXPECT_EQ(Pass(), (std::vector<std::string>{"159915=100", "159920=300"}));

  // The missing file appears; a loaded file corrected on disk is read
  // again on the pass that finds it changed.
  WriteFund("159919", "20261221", "200");
  WriteFund("159915", "20261221", "111");
  EXPECT_EQ(Pass(), (std::vector<std::string>{"159915=111", "159919=200", "159920=300"}));
  EXPECT_EQ(Done(6), 1u);
  EXPECT_EQ(Done(7), 1u);
  EXPECT_EQ(Pass(), (std::vector<std::string>{"159915=111", "159919=200", "159920=300"}));

  // After midnight: every entry is read again from the new day's file; a
  // fund whose new file is missing keeps publishing its last record and is
  // tried again on every pass.
  Pin(Day(2026, 12, 22, 0));
  WriteFund("159915", "20261222", "122");
  EXPECT_EQ(Pass(), (std::vector<std::string>{"159915=122", "159919=200", "159920=300"}));
  EXPECT_EQ(Done(6), 1u);
  EXPECT_EQ(Done(7), 0u);
  EXPECT_EQ(Done(8), 0u);
  WriteFund("159920", "20261222", "322");
  EXPECT_EQ(Pass(), (std::vector<std::string>{"159915=122", "159919=200", "159920=322"}));
  EXPECT_EQ(Done(8), 1u);
}

}  // namespace
