/*
 * Checks the text-to-number functions on shared case tables and, for integers, also on the same
 * text written into a file and looked up there, so that conversion and lookup cannot drift apart.
 * TextToInt is paired with the profile function, LeadingDigitsToInt with the v21 header lookup.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fileutil/line_list.h"
#include "fileutil/section_reader.h"
#include "fileutil/tools/number_cases.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(TextToDouble, DecimalOnly) {
  for (const auto& c : number_cases::kDoubleCases) {
    const double got = fileutil::TextToDouble(c.text);
    EXPECT_EQ(Bits(got), Bits(c.expected)) << c.id << ": \"" << c.text << "\" gave " << got;
  }
}

TEST(TextToDouble, StopsAtTheEndOfTheView) {
  const std::string text = "12.5e3";
  // A conversion that read on past the view would give 12500 here. With 5 bytes the exponent has
  // no digits and is left out.
  EXPECT_EQ(fileutil::TextToDouble(std::string_view(text).substr(0, 4)), 12.5);
  EXPECT_EQ(fileutil::TextToDouble(std::string_view(text).substr(0, 5)), 12.5) << "\"12.5e\"";
}

// Recordnum=99999999999999999999 and its kind in a section file: one value
// for TextToInt and the profile lookup.
TEST(TextToInt, EqualsTheProfileLookupForTheSameText) {
  testing_support::TempDir dir;
  // Returned when the key is not found, which keeps a failed lookup apart from a converted 0.
  constexpr int kAbsent = -99;
  for (const auto& c : number_cases::kIntCases) {
    SCOPED_TRACE(std::string(c.id) + ": \"" + c.text + "\"");
    const std::string section = dir.Write("s.ini", "[s]\r\nk=" + std::string(c.text) + "\r\n");
    EXPECT_EQ(fileutil::TextToInt(c.text), c.expected);
    EXPECT_EQ(
        static_cast<int32_t>(platform::GetPrivateProfileIntA("s", "k", kAbsent, section.c_str())),
        c.expected);
  }
}

// The same texts as file contents (a v21 header): the leading-digits rule.
TEST(LeadingDigitsToInt, IsTheRuleOfFileContentsAndOfTheV21Header) {
  testing_support::TempDir dir;
  constexpr int kAbsent = -99;
  for (const auto& c : number_cases::kLeadingDigitsCases) {
    SCOPED_TRACE(std::string(c.id) + ": \"" + c.text + "\"");
    const std::string v21 = dir.Write("1v21.etf", "k=" + std::string(c.text) + "\r\nTAGTAG\r\n");
    fileutil::LineList header;
    ASSERT_EQ(header.Load(v21.c_str(), fileutil::LineList::Stop::kBeforeTagLine), 0);
    EXPECT_EQ(fileutil::LeadingDigitsToInt(c.text), c.expected);
    // The 1 selects the lines in header, which therefore has to be loaded before the lookup.
    EXPECT_EQ(fileutil::GetPrivateProfileIntEx("s", "k", kAbsent, v21.c_str(), 1, header),
              c.expected);
  }
}

TEST(LeadingDigitsToInt, StopsAtTheEndOfTheView) {
  const std::string text = "12345";
  // The digits 4 and 5 lie beyond the view and must not count; an empty view gives 0.
  EXPECT_EQ(fileutil::LeadingDigitsToInt(std::string_view(text).substr(0, 3)), 123);
  EXPECT_EQ(fileutil::LeadingDigitsToInt(std::string_view(text).substr(0, 0)), 0);
}

}  // namespace
