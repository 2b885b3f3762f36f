// C1 and C2 files written into a temporary folder, the host's callbacks
// captured, the clock pinned and the pauses counted instead of slept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "platform/platform.h"
#include "tests/support/host_double.h"
#include "tests/support/record_sets.h"

namespace fund_testing {

// The pauses SleepMs was asked for while a FundFixture lives.
inline std::vector<int>& Sleeps() {
  static std::vector<int> sleeps;
  return sleeps;
}
inline void CountSleep(int ms) { Sleeps().push_back(ms); }

inline platform::LocalTime Day(int year, int month, int day) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = 9;
  return t;
}

class FundFixture : public ::testing::Test {
 protected:
  FundFixture() {
    PinDay(2026, 12, 21);
    Sleeps().clear();
    platform::SetSleepHookForTesting(&CountSleep);
  }
  ~FundFixture() override {
    platform::SetSleepHookForTesting(nullptr);
    platform::PinClockForTesting(nullptr);
  }
  void PinDay(int year, int month, int day) {
    const platform::LocalTime t = Day(year, month, day);
    platform::PinClockForTesting(&t);
  }

  testing_support::TempDir dir_;
  testing_support::CapturedHost host_;
};

// A record line of width bytes of spaces with fields written at offsets.
class Record {
 public:
  explicit Record(size_t width) : text_(width, ' ') {}
  Record& Put(size_t offset, const std::string& value) {
    if (text_.size() < offset + value.size()) text_.resize(offset + value.size(), ' ');
    text_.replace(offset, value.size(), value);
    return *this;
  }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// A fund file: count_line - 1 header lines, the count line, the records;
// CRLF line ends as the exchanges publish.
inline std::string FundFile(int count_line, const std::string& count,
                            const std::vector<std::string>& records) {
  std::string file;
  for (int i = 1; i < count_line; ++i) file += "HEADER" + std::to_string(i) + "\r\n";
  file += count + "\r\n";
  for (const std::string& r : records) file += r + "\r\n";
  return file;
}

// The value of column name in row 0 of a message.
inline const msgkit::Value& Field(const msgkit::Message& message, const std::string& name) {
  static const msgkit::Value missing;
  if (!message.data) {
    ADD_FAILURE() << "message without record set";
    return missing;
  }
  const msgkit::RecordSet& set = testing_support::DataOf(message);
  for (size_t i = 0; i < set.columns.size(); ++i) {
    if (set.columns[i].name == name) return set.rows.at(0).at(i);
  }
  ADD_FAILURE() << "no column " << name;
  return missing;
}

inline std::vector<std::string> ColumnNames(const msgkit::Message& message) {
  std::vector<std::string> names;
  if (message.data) {
    for (const auto& column : testing_support::DataOf(message).columns)
      names.push_back(column.name);
  }
  return names;
}

}  // namespace fund_testing
