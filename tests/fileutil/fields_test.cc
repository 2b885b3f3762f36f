#include "fileutil/text/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fileutil::FieldAt;

TEST(FieldAt, SplitsAtTheSeparatorWithTheFirstPositionBelongingToFieldOne) {
  const struct {
    const char* line;
    int n;
    const char* expected;
  } cases[] = {
      {"A|B|C", 1, "A"}, {"A|B|C", 2, "B"}, {"A|B|C", 3, "C"},     {"A|B|C", 4, ""},
      {"A||C", 2, ""},   {"A||C", 3, "C"},  {"|X01|Y", 1, "|X01"}, {"|X01|Y", 2, "Y"},
      {"A|B|", 3, ""},   {"A|B|", 4, ""},   {"", 1, ""},           {"A", 0, ""},
      {"A", -3, ""},     {"||", 1, "|"},    {"||", 2, ""},         {"A", 1, "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(FieldAt(c.line, '|', c.n)), c.expected) << c.line << " field " << c.n;
  }
  const std::string long_field(100, 'z');
  EXPECT_EQ(std::string(FieldAt(long_field, '|', 1)), std::string(63, 'z')) << "cut to 63 bytes";
}

// The one-scan split must give FieldAt's fields for every line: all short
// lines over "|", "A" and " " (every placement of separators, empty fields,
// a leading separator), plus long fields.
TEST(SplitFields, AgreesWithFieldAtOnEveryShortLine) {
  const char alphabet[] = {'|', 'A', ' '};
  std::vector<std::string> lines = {std::string(70, 'q') + "|" + std::string(80, 'r') + "||x"};
  for (int length = 0; length <= 7; ++length) {
    int total = 1;
    for (int i = 0; i < length; ++i) total *= 3;
    for (int code = 0; code < total; ++code) {
      std::string line;
      for (int i = 0, rest = code; i < length; ++i, rest /= 3) line += alphabet[rest % 3];
      lines.push_back(line);
    }
  }
  for (const std::string& line : lines) {
    std::string_view fields[9];
    fileutil::SplitFields(line, '|', 9, fields);
    for (int n = 1; n <= 9; ++n) {
      ASSERT_EQ(std::string(fields[n - 1]), std::string(FieldAt(line, '|', n)))
          << "[" << line << "] field " << n;
    }
  }
}

TEST(TrimSpaces, RemovesOnlyOuterSpaces) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {{"  XSHG ", "XSHG"}, {"XSHE", "XSHE"}, {"    ", ""}, {"", ""},
               {" a b ", "a b"},    {"\tX ", "\tX"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(fileutil::TrimSpaces(c.source)), c.expected) << "[" << c.source << "]";
  }
}

}  // namespace
