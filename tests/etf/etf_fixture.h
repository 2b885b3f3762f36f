// A configured ETF list over files written into a temporary folder, with
// the host's callbacks captured and the messages decoded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "etf/read_etf.h"
#include "msgkit/decoder.h"
#include "platform/platform.h"
#include "tests/support/host_double.h"
#include "tests/support/record_sets.h"

namespace etf_testing {

class EtfFixture : public ::testing::Test {
 protected:
  EtfFixture() {
    platform::LocalTime day;
    day.year = 2026;
    day.month = 12;
    day.day = 21;
    day.hour = 9;
    platform::PinClockForTesting(&day);
  }
  ~EtfFixture() override { platform::PinClockForTesting(nullptr); }

  // Configures entry index (6 or more) with its own code and type; the
  // built-in entries 0..5 take only a path.
  void AddEntry(int index, const std::string& code, char type, const std::string& path) {
    const std::string n = std::to_string(index);
    config_.Set("etf", "etfname" + n, "name" + n);
    config_.Set("etf", "etfcode" + n, code);
    config_.Set("etf", "exchangetype" + n, std::string(1, type));
    config_.Set("etf", "etfpath" + n, path);
    if (index + 1 > count_) count_ = index + 1;
    config_.Set("etf", "count", std::to_string(count_));
  }
  void SetBuiltInPath(int index, const std::string& path) {
    config_.Set("etf", "etfpath" + std::to_string(index), path);
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    return dir_.Write(name, bytes);
  }

  void Prepare() {
    reader_ = std::make_unique<etf::CReadETF>();
    ASSERT_EQ(reader_->PrepareETFList(&config_), 0);
    host_.Clear();
  }
  // Moves the cursor to entry index with header steps of the entries before
  // it skipped over (each entry takes two steps).
  void SkipTo(int index) {
    while (reader_->cursor() != index) reader_->UpdateETF(0);
  }
  // Runs the two steps of the entry under the cursor; their results.
  std::pair<int, int> RunEntry() {
    const int header = reader_->UpdateETF(0);
    const int components = reader_->UpdateETF(0);
    return {header, components};
  }

  testing_support::TempDir dir_;
  testing_support::MapConfig config_;
  testing_support::CapturedHost host_;
  std::unique_ptr<etf::CReadETF> reader_;
  int count_ = 6;
};

// The inner record set of a section file's basket (and of a cross-market one).
inline const std::vector<std::string> kSectionColumns = {
    "component_code_str",         "component_name_str",  "component_amount_str",
    "replace_flag_str",           "replace_ratio_str",   "replace_balance_str",
    "redeem_replace_balance_str", "secu_market_code_str"};

// The record-set views every handler's tests use.
using testing_support::ColumnNames;
using testing_support::Field;
using testing_support::RowTexts;

}  // namespace etf_testing
