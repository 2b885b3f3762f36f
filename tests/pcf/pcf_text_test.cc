// The PCF reader's text treatments and integer reading.
#include "pcf/pcf_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/host_double.h"

namespace {

using testing_support::Gbk;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A guard byte after the field must survive every store.
template <typename Store>
std::string Stored(Store store, size_t size, const std::string& text) {
  std::string area(size + 1, '\x7F');
  store(area.data(), size, text);
  EXPECT_EQ(area[size], '\x7F') << "wrote past the field";
  return std::string(area.c_str());
}

TEST(PcfText, TrimmedCutsAt63BytesThenTrimsSpacesOnly) {
  struct Case {
    const char* name;
    std::string in;
    size_t size;
    std::string out;
  } cases[] = {
      {"both ends", "  159901  ", 16, "159901"},
      {"tabs stay", "\t159901\t", 16, "\t159901\t"},
      {"all spaces", "    ", 16, ""},
      {"inner spaces stay", " A  B ", 16, "A  B"},
      {"field width", "0123456789ABCDEFGHIJ", 16, "0123456789ABCDE"},
      // Spaces after byte 63 are not seen: the cut comes before the trim.
      {"cut before trim", std::string(62, 'x') + "  y", 128, std::string(62, 'x')},
      {"leading spaces take the room", std::string(60, ' ') + "abcdef", 128, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stored(pcf::StoreTrimmed, c.size, c.in), c.out) << c.name;
  }
}

TEST(PcfText, ConvertedCutsAtWholeCharactersOnBothSides) {
  const std::string han = "中";  // 3 bytes of UTF-8, 2 of GBK
  struct Case {
    const char* name;
    std::string in;
    size_t size;
    std::string out;  // UTF-8, converted by the test
  } cases[] = {
      {"plain", "深证100ETF易方达", 48, "深证100ETF易方达"},
      {"inner spaces and full-width letter", "万  科Ａ", 48, "万  科Ａ"},
      {"trimmed after conversion", "  五 粮 液  ", 48, "五 粮 液"},
      // 64 bytes: the 63-byte cut falls inside the 21st character, which
      // is left out whole instead of becoming '?'.
      {"utf-8 cut", "A" + Repeat(han, 21), 128, "A" + Repeat(han, 20)},
      {"utf-8 cut exact", Repeat(han, 21) + "B", 128, Repeat(han, 21)},
      // 40 + 7 x 2 GBK bytes; 47 bytes of room end inside the 4th character.
      {"gbk cut", std::string(40, 'a') + Repeat(han, 7), 48, std::string(40, 'a') + Repeat(han, 3)},
      {"gbk cut company", Repeat(han, 20), 32, Repeat(han, 15)},
      {"character outside GBK",
       "A\xF0\x9F\x98\x80"
       "B",
       48, "A??B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stored(pcf::StoreConverted, c.size, c.in), Gbk(c.out)) << c.name;
  }
}

TEST(PcfText, AsIsKeepsSpacesAndCutsAtTheWidth) {
  EXPECT_EQ(Stored(pcf::StoreAsIs, 16, " 000001"), " 000001");
  EXPECT_EQ(Stored(pcf::StoreAsIs, 8, "102 "), "102 ");
  EXPECT_EQ(Stored(pcf::StoreAsIs, 18, std::string(30, '9')), std::string(17, '9'));
  EXPECT_EQ(Stored(pcf::StoreAsIs, 8, ""), "");
}

TEST(PcfText, TypeDigits) {
  const std::string codes = "<=>?@ABE";
  const std::string digits = "12345678";
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(pcf::TypeDigit(codes[i]), digits[i]);
  EXPECT_EQ(pcf::TypeDigit('C'), 0);
  EXPECT_EQ(pcf::TypeDigit('1'), 0);
}

}  // namespace
