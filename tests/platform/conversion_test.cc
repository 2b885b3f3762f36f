// Code page 936 conversions and UTF-8 validation.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

using namespace std::string_literals;

// Checks the conversions between UTF-8 and code page 936, and the UTF-8 validator, against fixed
// byte strings. The known texts go both ways. Input without a GBK form goes one way and yields
// question marks, while GBK bytes without a character come back as hex text. The last test runs
// all three functions over the prefixes of two mixed strings, where a cut can fall inside a
// character.
struct Pair {
  const char* name;
  std::string utf8;
  std::string gbk;
};

TEST(CheckGbkConverter, ThisMachineHasTheConverter) {
  std::string problem;
  EXPECT_TRUE(platform::CheckGbkConverter(&problem)) << problem;
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(platform::CheckGbkConverter(nullptr));
}

TEST(Utf8ToGbk, ChineseTextsHaveTheirKnownBytes) {
  // The s suffix keeps the NUL inside the string; a plain literal would end at a.
  const Pair cases[] = {
      {"中文", "中文", "\xD6\xD0\xCE\xC4"},
      {"基金代码", "基金代码", "\xBB\xF9\xBD\xF0\xB4\xFA\xC2\xEB"},
      {"申购赎回", "申购赎回", "\xC9\xEA\xB9\xBA\xCA\xEA\xBB\xD8"},
      {"mixed with ASCII", "华夏上证50ETF",
       "\xBB\xAA\xCF\xC4\xC9\xCF\xD6\xA4"
       "50ETF"},
      {"em dash, middle dot", "\xE2\x80\x94\xC2\xB7", "\xA1\xAA\xA1\xA4"},
      {"empty", "", ""},
      {"NUL kept", "a\0b"s, "a\0b"s},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(platform::Utf8ToGbk(c.utf8), c.gbk) << c.name;
    // Escaping is on, which changes nothing here because no case holds a backslash.
    EXPECT_EQ(platform::GbkToUtf8(c.gbk, true), c.utf8) << c.name;
  }
  // The euro sign has the single byte 0x80, which the display form shows as hex.
  EXPECT_EQ(platform::Utf8ToGbk("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(platform::GbkToUtf8("\x80", false), "\\x80");
}

TEST(Utf8ToGbk, WhatGbkLacksBecomesQuestionMarks) {
  // A broken sequence gives one question mark for each longest piece that could still have begun a
  // character. E4 B8 before z is one such piece, hence ?z, but A0 cannot follow ED, so ED A0 80
  // gives three. A valid character beyond U+FFFF counts twice, for its two UTF-16 halves.
  const Pair cases[] = {
      {"outside the BMP: one per UTF-16 half", "\xF0\x9F\x98\x80", "??"},
      {"Thai", "\xE0\xB8\x81", "?"},
      {"no best fit for yen", "\xC2\xA5", "?"},
      {"no best fit for A macron", "\xC4\x80", "?"},
      {"private use area", "\xEE\x80\x80\xEF\xA3\xB5", "??"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a",
       "?a"},
      {"lone continuation", "a\x80z", "a?z"},
      {"overlong pair: two subparts", "\xC0\xAF", "??"},
      {"truncated then ASCII", "\xE4\xB8z", "?z"},
      {"truncated at the end", "x\xE4\xB8", "x?"},
      {"encoded surrogate", "\xED\xA0\x80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"0xFF", "\xFF", "?"},
      {"GBK bytes given as UTF-8", "\xD6\xD0\xCE\xC4", "????"},
  };
  for (const Pair& c : cases) EXPECT_EQ(platform::Utf8ToGbk(c.utf8), c.gbk) << c.name;
}

TEST(GbkToUtf8, BytesWithoutACharacterAreShownAsHex) {
  struct Case {
    const char* name;
    std::string gbk;
    bool escape_backslash;
    std::string utf8;
  };
  // A lead byte with no valid trail byte is escaped alone and reading resumes at the next byte: 81
  // 30 gives \x81 and then 0. With escape_backslash a real backslash is doubled, so it cannot be
  // mistaken for the start of an escape.
  const Case cases[] = {
      {"single 0x80", "\x80", false, "\\x80"},
      {"0xFF", "a\xFF", false, "a\\xFF"},
      {"lead byte before a blank", "\x81 z", false, "\\x81 z"},
      {"lead byte at the end", "\xD6\xD0\xCE", false, "中\\xCE"},
      {"0x7F is no trail byte", "\x81\x7F", false, "\\x81\x7F"},
      {"user-defined area", "\xAA\xA1", false, "\\xAA\\xA1"},
      {"unassigned pair", "\xA2\xE3", false, "\\xA2\\xE3"},
      {"four-byte GB18030 form", "\x81\x30\x81\x30", false, "\\x810\\x810"},
      {"backslash kept", "C:\\d", false, "C:\\d"},
      {"backslash doubled", "C:\\d\x80", true, "C:\\\\d\\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::GbkToUtf8(c.gbk, c.escape_backslash), c.utf8) << c.name;
  }
}

TEST(IsValidUtf8, AcceptsWellFormedOnly) {
  // F4 8F BF BF is U+10FFFF, the last code point, and is accepted; F4 90 lies past it. C0, C1 and
  // E0 80 begin overlong forms, and ED A0 a surrogate half.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"ascii", true},
      {"中文", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xEF\xBB\xBF", true},
      {"\x80", false},
      {"\xC0\xAF", false},
      {"\xC1\xBF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xE4\xB8", false},
      {"a\xE4\xB8"
       "b",
       false},
      {"\xD6\xD0\xCE\xC4", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(platform::IsValidUtf8(text), valid) << platform::GbkToUtf8(text, true);
  }
}

// Every prefix of a mixed text converts without reading past its end.
TEST(Conversions, EveryPrefixStaysInBounds) {
  const std::string utf8 = "a中\xF0\x9F\x98\x80\xE4\xB8\xC0\xAF文";
  const std::string gbk = "a\xD6\xD0\x81 \xAA\xA1\xFF\x81";
  for (size_t n = 0; n <= utf8.size(); ++n) {
    const std::string prefix = utf8.substr(0, n);
    EXPECT_LE(platform::Utf8ToGbk(prefix).size(), prefix.size() + 1);
    platform::IsValidUtf8(prefix);
  }
  for (size_t n = 0; n <= gbk.size(); ++n) {
    const std::string prefix = gbk.substr(0, n);
    // One byte grows to four characters at most, as FF does in \xFF; a doubled backslash takes
    // two.
    EXPECT_LE(platform::GbkToUtf8(prefix, true).size(), 4 * prefix.size());
  }
}

}  // namespace
