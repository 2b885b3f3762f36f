#include "text/fields.h"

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

// The block scan of CutLine must give FieldAt's fields too: the short lines
// above, separators on both sides of every 16- and 64-byte step, a line at
// the 1023-byte limit and one past it (bytes past the limit are not taken),
// and a NUL separator (the scan's padding is zeros).
TEST(CutLine, AgreesWithFieldAtAndTerminatesFieldsInPlace) {
  std::vector<std::string> lines;
  for (int length = 0; length <= 6; ++length) {
    int total = 1;
    for (int i = 0; i < length; ++i) total *= 3;
    for (int code = 0; code < total; ++code) {
      std::string line;
      for (int i = 0, rest = code; i < length; ++i, rest /= 3) line += "|A "[rest % 3];
      lines.push_back(line);
    }
  }
  for (size_t at : {1, 14, 15, 16, 17, 31, 32, 63, 64, 65, 127, 128, 129, 1000, 1021, 1022}) {
    std::string line(at + 20, 'x');
    line[at] = '|';
    line[at / 2] = '|';
    lines.push_back(line);
    lines.push_back(line.substr(0, at + 1));
  }
  lines.push_back(std::string(1023, 'y') + "|z");
  lines.push_back(std::string(1022, 'y') + "|z|w");
  fileutil::CutLine cut;
  for (const std::string& line : lines) {
    const std::string taken = line.substr(0, fileutil::kCutLineBytes);
    cut.Split(line, '|', 9);
    for (int n = 1; n <= 9; ++n) {
      ASSERT_EQ(std::string(cut[n - 1]), std::string(FieldAt(taken, '|', n)))
          << "[" << line << "] field " << n;
    }
    // Cutting and terminating one field leaves the others as they were.
    const std::string second(cut[1]);
    const std::string first(cut[0].substr(0, 3));
    EXPECT_EQ(std::string(cut.Text(cut[0].substr(0, 3))), first);
    EXPECT_EQ(std::string(cut[1]), second);
    EXPECT_EQ(std::string(cut.Text(cut[1])), second);
  }
  const std::string with_nul("a\0b\0\0c", 7);
  cut.Split(with_nul, '\0', 5);
  const char* const expected[] = {"a", "b", "", "c", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::string(cut[i]), expected[i]) << "NUL field " << i;
}

TEST(TrimSpaces, RemovesOnlyOuterSpaces) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {{"  XSHG ", "XSHG"}, {"XSHE", "XSHE"}, {"    ", ""}, {"", ""},
               {" a b ", "a b"},    {"\tX ", "\tX"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(text::TrimSpaces(c.source)), c.expected) << "[" << c.source << "]";
  }
}

}  // namespace
