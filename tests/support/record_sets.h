// Views of a decoded record set for tests: column names, the texts of a
// row, the value of a column in row 0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgkit/decoder.h"

namespace testing_support {

// Column names of a record set.
inline std::vector<std::string> ColumnNames(const msgkit::RecordSet& set) {
  std::vector<std::string> names;
  for (const auto& column : set.columns) names.push_back(column.name);
  return names;
}

// The text values of one row ('S' and 'C' columns).
inline std::vector<std::string> RowTexts(const msgkit::RecordSet& set, size_t row) {
  std::vector<std::string> texts;
  for (const auto& value : set.rows.at(row)) texts.push_back(value.bytes);
  return texts;
}

// The record set a decoded message carries; a failure and an empty set when
// it carries none (a message that did not decode), so that a test goes on
// to fail its checks instead of reading through an empty optional.
inline const msgkit::RecordSet& DataOf(const msgkit::Message& message) {
  static const msgkit::RecordSet none;
  if (message.data) return *message.data;
  ADD_FAILURE() << "the message carries no record set";
  return none;
}

// The record set nested in a value; a failure and an empty set when there
// is none.
inline const msgkit::RecordSet& NestedOf(const msgkit::Value& value) {
  static const msgkit::RecordSet none;
  if (value.nested != nullptr) return *value.nested;
  ADD_FAILURE() << "the value holds no record set";
  return none;
}

// The value of column name in row 0.
inline const msgkit::Value& Field(const msgkit::RecordSet& set, const std::string& name) {
  static const msgkit::Value missing;
  for (size_t i = 0; i < set.columns.size(); ++i) {
    if (set.columns[i].name != name) continue;
    if (set.rows.empty() || set.rows[0].size() <= i) break;
    return set.rows[0][i];
  }
  ADD_FAILURE() << "no value of column " << name << " in row 0";
  return missing;
}

}  // namespace testing_support
