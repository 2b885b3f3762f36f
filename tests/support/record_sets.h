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

// The value of column name in row 0.
inline const msgkit::Value& Field(const msgkit::RecordSet& set, const std::string& name) {
  for (size_t i = 0; i < set.columns.size(); ++i) {
    if (set.columns[i].name == name) return set.rows.at(0).at(i);
  }
  static const msgkit::Value missing;
  ADD_FAILURE() << "no column " << name;
  return missing;
}

}  // namespace testing_support
