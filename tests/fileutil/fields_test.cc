#include "text/fields.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/gbk.h"

namespace {

// Whether the platform's converter takes lead, trail as one character (it
// writes bytes it has no character for as \xNN).
bool ConverterHasCharacter(unsigned char lead, unsigned char trail) {
  const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
  return platform::GbkToUtf8(std::string_view(pair, 2), false).find("\\x") == std::string::npos;
}

// Whether lead, trail is one character as the readers take it: for the
// separator's byte 0x7C what the converter says, for every other trail byte
// the GBK byte classes.
bool IsCharacter(unsigned char lead, unsigned char trail) {
  if (lead < 0x81 || lead > 0xFE) return false;
  if (trail == 0x7C) return ConverterHasCharacter(lead, trail);
  return trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// The fields of line read plainly, one character at a time from its start:
// a lead byte and the next byte are one character as IsCharacter says; a
// separator byte that is a character of its own ends a field
// (not at position 0); each field cut to 63 bytes.
std::vector<std::string> PlainFields(const std::string& line, char separator, int count) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (i + 1 < line.size() && IsCharacter(b, static_cast<unsigned char>(line[i + 1]))) {
      i += 2;
      continue;
    }
    if (line[i] == separator && i != 0) {
      fields.push_back(line.substr(start, std::min<size_t>(i - start, 63)));
      start = i + 1;
    }
    ++i;
  }
  if (!line.empty())
    fields.push_back(line.substr(start, std::min<size_t>(line.size() - start, 63)));
  fields.resize(static_cast<size_t>(count));
  return fields;
}

TEST(GbkPipeLead, IsTheConvertersTableOfCharactersEndingIn7C) {
  for (int b = 0; b <= 0xFF; ++b) {
    const auto lead = static_cast<unsigned char>(b);
    const bool character = lead >= 0x81 && lead <= 0xFE && ConverterHasCharacter(lead, 0x7C);
    EXPECT_EQ(text::IsGbkPipeLead(lead), character) << "lead 0x" << std::hex << b;
    EXPECT_EQ(text::IsGbkPair(lead, 0x7C), character) << "lead 0x" << std::hex << b;
  }
}

// 億 (83 7C) and 墊 (89 7C) keep their second byte; a lead byte of a row
// without a 7C character (A1) and a byte after a whole character (B0 D6, then
// the separator) leave the separator alone; so does a lead byte before a byte
// that is no trail byte.
TEST(GbkFields, ASeparatorByteInsideACharacterDoesNotSplit) {
  const struct {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {"yi inside a name",
       "R0106|150100|\x83\x7C\xD4\xAA|X",
       {"R0106", "150100", "\x83\x7C\xD4\xAA", "X"}},
      {"two such characters", "\x89\x7C\x83\x7C|B", {"\x89\x7C\x83\x7C", "B"}},
      {"such a character last", "A|\x83\x7C", {"A", "\x83\x7C"}},
      {"row without a 7C character", "A\xA1|B", {"A\xA1", "B"}},
      {"row FE", "A\xFE|B", {"A\xFE", "B"}},
      {"after a whole character", "\xB0\xD6|B", {"\xB0\xD6", "B"}},
      {"a lone lead byte of a 7C row", "\xD6|B", {"\xD6|B"}},
      {"lead byte before a blank", "\x83 |B", {"\x83 ", "B"}},
      {"0x80 is no lead byte", "\x80|B", {"\x80", "B"}},
      {"0xFF is no lead byte", "\xFF|B", {"\xFF", "B"}},
      {"separator first, then a character", "|\x83\x7C|B", {"|\x83\x7C", "B"}},
      {"a field of pairs, then the separator", "\x83\x7C\x83|B", {"\x83\x7C\x83|B"}},
  };
  fileutil::CutLine cut;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view split[4];
    fileutil::SplitFields(c.line, '|', 4, split);
    cut.Split(c.line, '|', 4);
    for (int n = 1; n <= 4; ++n) {
      const std::string want = n <= static_cast<int>(c.fields.size()) ? c.fields[n - 1] : "";
      EXPECT_EQ(std::string(fileutil::FieldAt(c.line, '|', n)), want) << "FieldAt " << n;
      EXPECT_EQ(std::string(split[n - 1]), want) << "SplitFields " << n;
      EXPECT_EQ(std::string(cut[n - 1]), want) << "CutLine " << n;
      EXPECT_EQ(std::string(cut.Text(cut[n - 1])), want) << "CutLine text " << n;
    }
  }
}

// Every line of up to 6 bytes over "|", "A", 83 (a lead byte with a 7C
// character), A1 (one without) and FF, then the same around a 16-byte block
// edge: the three splitters give the fields of the plain reading.
TEST(GbkFields, EverySplitterAgreesWithAPlainReadingOfTheCharacters) {
  const char alphabet[] = {'|', 'A', '\x83', '\xA1', '\xFF'};
  std::vector<std::string> lines;
  for (int length = 0; length <= 6; ++length) {
    int total = 1;
    for (int i = 0; i < length; ++i) total *= 5;
    for (int code = 0; code < total; ++code) {
      std::string line;
      for (int i = 0, rest = code; i < length; ++i, rest /= 5) line += alphabet[rest % 5];
      lines.push_back(line);
      if (length == 4) lines.push_back(std::string(13, 'x') + line + "|q");
    }
  }
  fileutil::CutLine cut;
  for (const std::string& line : lines) {
    const std::vector<std::string> want = PlainFields(line, '|', 9);
    std::string_view split[9];
    fileutil::SplitFields(line, '|', 9, split);
    cut.Split(line, '|', 9);
    for (int n = 1; n <= 9; ++n) {
      ASSERT_EQ(std::string(fileutil::FieldAt(line, '|', n)), want[n - 1])
          << "FieldAt [" << line << "] " << n;
      ASSERT_EQ(std::string(split[n - 1]), want[n - 1]) << "SplitFields [" << line << "] " << n;
      ASSERT_EQ(std::string(cut[n - 1]), want[n - 1]) << "CutLine [" << line << "] " << n;
    }
  }
}

// Long runs of lead bytes before a separator (read back a word at a time):
// random lines of up to 60 bytes, mostly lead bytes, against the plain
// reading.
TEST(GbkFields, LongRunsOfLeadBytesAgreeWithAPlainReading) {
  const char alphabet[] = {'|', '|', 'A', '\x80', '\x83', '\xA1', '\xD6', '\xD0', '\xFE', '\xFF'};
  std::mt19937 random(19);
  fileutil::CutLine cut;
  for (int round = 0; round < 20000; ++round) {
    std::string line(random() % 61, 'x');
    for (char& c : line)
      c = random() % 4 == 0 ? alphabet[random() % 3] : alphabet[3 + random() % 7];
    const std::vector<std::string> want = PlainFields(line, '|', 12);
    std::string_view split[12];
    fileutil::SplitFields(line, '|', 12, split);
    cut.Split(line, '|', 12);
    for (int n = 1; n <= 12; ++n) {
      ASSERT_EQ(std::string(fileutil::FieldAt(line, '|', n)), want[n - 1])
          << "FieldAt [" << line << "] " << n;
      ASSERT_EQ(std::string(split[n - 1]), want[n - 1]) << "SplitFields [" << line << "] " << n;
      ASSERT_EQ(std::string(cut[n - 1]), want[n - 1]) << "CutLine [" << line << "] " << n;
    }
  }
}

// Every byte cut of a GBK text: never more than the limit, never the first
// byte of a character last when the text was cut, the text whole when it
// fits. The lead-byte edges 0x80 / 0x81 and 0xFE / 0xFF at the cut.
TEST(GbkCut, EndsAtTheLastWholeCharacter) {
  const struct {
    const char* name;
    std::string text;
    size_t limit;
    size_t length;
  } cases[] = {
      {"fits", "ab\xD6\xD0", 4, 4},
      {"a pair split at the limit", "ab\xD6\xD0", 3, 2},
      {"a pair before the limit",
       "a\xD6\xD0"
       "b",
       3, 3},
      {"0x80 is a byte of its own", "ab\x80\x80", 3, 3},
      {"0x81 leads", "ab\x81\x40", 3, 2},
      {"0xFE leads", "ab\xFE\xFE", 3, 2},
      {"0xFF is a byte of its own", "ab\xFF\xFF", 3, 3},
      {"a second byte that is a lead byte", "\xD6\xD6\xD6\xD6", 3, 2},
      {"pairs read from the start", "a\xD6\xD6\xD6\xD6", 4, 3},
      {"a lone lead byte before a blank", "ab\x81 c", 3, 2},
      {"a lone lead byte that fits stays", "ab\x81", 3, 3},
      {"nothing left", "\xD6\xD0", 1, 0},
      {"limit 0", "ab", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::WholeCharacterLength(c.text, c.limit), c.length) << c.name;
    EXPECT_EQ(text::WholeCharacters(c.text, c.limit), c.text.substr(0, c.length)) << c.name;
  }
}

TEST(GbkCut, CutLineCutsAFieldAtItsLastWholeCharacter) {
  // 30 bytes, then 中 across bytes 30 and 31: the 31-byte cut keeps 30.
  const std::string name = std::string(30, 'n') + "\xD6\xD0" + "tail";
  fileutil::CutLine cut;
  cut.Split("A|" + name + "|C", '|', 3);
  EXPECT_EQ(std::string(cut.Cut(1, 31)), std::string(30, 'n'));
  cut.Split("A|" + name + "|C", '|', 3);  // a cut terminates the field in place
  EXPECT_EQ(std::string(cut.Cut(1, 32)), std::string(30, 'n') + "\xD6\xD0");
  EXPECT_EQ(std::string(cut.Cut(2, 31)), "C") << "the next field stays";
}

TEST(GbkDanglingLead, OnlyALeadByteThatStartsACharacterIsDropped) {
  const struct {
    std::string text;
    size_t length;
  } cases[] = {
      {"", 0},
      {"ab", 2},
      {"\xD6\xD0\x81", 2},  // 中 + a dangling 0x81
      {"\xD6\xD0", 2},      // ends on a second byte that is also a lead byte
      {"\xD6\xD0\xD6\xD0", 4},
      {"a\xD6", 1},
      {"a\x80", 2},
      {"a\xFF", 2},
      {"a\xFE", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::WithoutDanglingLead(c.text), c.length) << "[" << c.text << "]";
  }
}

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
