// An announcement handler over files in a temporary folder, with the host's
// callbacks captured, the messages decoded, and the day steered through the
// clock shift that the module and the analyzer library both read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "platform/platform.h"
#include "tests/support/host_double.h"
#include "tests/support/record_sets.h"

namespace sfpm_testing {

// One 112218 message as texts: the nine outer values, the inner columns and
// rows.
struct Published {
  std::vector<std::string> outer;
  std::vector<std::string> inner_columns;
  std::vector<std::vector<std::string>> inner_rows;
};

inline std::vector<Published> Decode(const testing_support::CapturedHost& host) {
  std::vector<Published> out;
  for (const msgkit::Message& message : host.Decoded()) {
    EXPECT_EQ(message.function, 112218);
    if (!message.data || testing_support::DataOf(message).rows.size() != 1) {
      ADD_FAILURE() << "a message without its one outer row";
      continue;
    }
    const msgkit::RecordSet& set = testing_support::DataOf(message);
    EXPECT_EQ(set.columns.size(), 10u);
    Published one;
    const std::vector<msgkit::Value>& row = set.rows[0];
    for (size_t i = 0; i + 1 < row.size(); ++i) one.outer.push_back(row[i].bytes);
    const msgkit::Value& business = row.back();
    EXPECT_EQ(set.columns.back().name, "business_data");
    EXPECT_EQ(set.columns.back().width, static_cast<int>(business.bytes.size()));
    if (business.nested == nullptr) {
      ADD_FAILURE() << "business_data is not a record set";
      continue;
    }
    for (const msgkit::Column& column : business.nested->columns)
      one.inner_columns.push_back(column.name);
    for (const auto& inner : business.nested->rows) {
      std::vector<std::string> texts;
      for (const msgkit::Value& value : inner) texts.push_back(value.bytes);
      one.inner_rows.push_back(texts);
    }
    out.push_back(one);
  }
  return out;
}

// Moves the clock of the module and of the analyzer to a day (the time of
// day runs on); the destructor restores the real clock.
class SteeredDay {
 public:
  explicit SteeredDay(int year, int month, int day) { Set(year, month, day); }
  ~SteeredDay() { platform::SetEnvironmentValue(platform::kClockShiftVariable, nullptr); }
  void Set(int year, int month, int day) {
    const std::string shift = std::to_string(platform::ShiftToDate(year, month, day));
    platform::SetEnvironmentValue(platform::kClockShiftVariable, shift.c_str());
  }
};

}  // namespace sfpm_testing
