/*
 * Checks the byte helpers against answers reached another way. The GBK classes, trimming and the
 * page rule are held to tables written by hand; the word tricks, which treat eight bytes at once,
 * to a slow reading of one byte at a time. For these, TrickyWords supplies the input and FlagsOf
 * turns a predicate into the expected flags.
 */
#include "text/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The rows bracket lead bytes at 0x81..0xFE and trail bytes at 0x40..0xFE without 0x7F. '|' is
// 0x7C and so a possible trail byte: a separator's value alone does not show that it is a
// character of its own.
TEST(GbkBytes, ClassesAtTheirEdges) {
  const struct {
    unsigned char byte;
    bool lead;
    bool trail;
  } cases[] = {
      {0x00, false, false}, {0x3F, false, false}, {0x40, false, true}, {0x7E, false, true},
      {0x7F, false, false}, {0x80, false, true},  {0x81, true, true},  {0xA1, true, true},
      {0xFE, true, true},   {0xFF, false, false}, {'|', false, true},  {' ', false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::IsGbkLead(c.byte), c.lead) << std::hex << int{c.byte};
    EXPECT_EQ(text::IsGbkTrail(c.byte), c.trail) << std::hex << int{c.byte};
  }
}

// The NUL row gets an explicit length because a plain literal would end at its first byte.
TEST(TrimSpaces, TakesOnlySpacesFromBothEnds) {
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      {"  XSHG ", "XSHG"},
      {"XSHE", "XSHE"},
      {"    ", ""},
      {"", ""},
      {" a b ", "a b"},
      {"\tX ", "\tX"},
      {"X\r", "X\r"},
      {std::string("\0 ", 2), std::string(1, '\0')},
      {" \xD6\xD0 ", "\xD6\xD0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(text::TrimSpaces(c.source)), c.expected) << "[" << c.source << "]";
  }
}

// A load stays when offset plus width is at most 4096: 4080 + 16 = 4096 does, 4081 + 16 = 4097
// does not.
TEST(StaysInPage, LoadsUpToThePageEnd) {
  const struct {
    uintptr_t offset;  // in its page
    size_t width;
    bool stays;
  } cases[] = {
      {0, 16, true},     {4080, 16, true}, {4081, 16, false}, {4095, 1, true},
      {4095, 2, false},  {4088, 8, true},  {4089, 8, false},  {4064, 32, true},
      {4065, 32, false}, {0, 4096, true},  {1, 4096, false},
  };
  for (const auto& c : cases) {
    // Three pages apart: the rule looks only at the offset in the page.
    for (uintptr_t page : {uintptr_t{0}, uintptr_t{3} * text::kPageBytes}) {
      // Made-up addresses with no memory behind them; only their arithmetic matters.
      const void* p = reinterpret_cast<const void*>(page + c.offset);
      EXPECT_EQ(text::StaysInPage(p, c.width), c.stays) << c.offset << " + " << c.width;
    }
  }
}

// Words of the bytes that trip word tricks: zero, one, 0x7F and 0x80 next
// to each other (borrows and carries between bytes), the separators, GBK.
std::vector<uint64_t> TrickyWords() {
  const unsigned char alphabet[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF,
                                    '|',  '\r', '\n', '[',  'a',  ' '};
  // A fixed seed gives the same words on each run, so a failure can be repeated.
  std::mt19937 random(18);
  std::vector<uint64_t> words = {0,
                                 ~uint64_t{0},
                                 0x0101010101010101ULL,
                                 0x8080808080808080ULL,
                                 0x0100000000000000ULL,
                                 0x0000000000000001ULL};
  for (int i = 0; i < 20000; ++i) {
    unsigned char bytes[8];
    for (unsigned char& b : bytes) b = alphabet[random() % sizeof(alphabet)];
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    words.push_back(word);
  }
  return words;
}

// Shifting makes byte 0 the lowest eight bits whatever the machine's byte order.
unsigned char ByteOf(uint64_t word, int i) { return static_cast<unsigned char>(word >> (8 * i)); }

// The flags word a byte-by-byte reading gives: the high bit of byte i when
// byte i satisfies test.
template <typename Test>
uint64_t FlagsOf(uint64_t word, Test test) {
  uint64_t flags = 0;
  for (int i = 0; i < 8; ++i) {
    // If only byte 2 passes, the result is 0x80 << 16 = 0x800000.
    if (test(ByteOf(word, i))) flags |= uint64_t{0x80} << (8 * i);
  }
  return flags;
}

TEST(WordTricks, AgreeWithAByteByByteReading) {
  for (uint64_t word : TrickyWords()) {
    const uint64_t zeros = FlagsOf(word, [](unsigned char b) { return b == 0; });
    ASSERT_EQ(text::ZeroBytesExact(word), zeros) << std::hex << word;
    // The quick form: exact up to and including its first flag.
    const uint64_t quick = text::FirstZeroByteFlags(word);
    // Flags above the first are not compared with the exact ones: a borrow out of a zero byte can
    // mark a 0x01 just above it.
    ASSERT_EQ(quick != 0, zeros != 0) << std::hex << word;
    if (zeros != 0) {
      ASSERT_EQ(text::FirstFlaggedByte(quick), text::FirstFlaggedByte(zeros)) << std::hex << word;
      const uint64_t below_first = (quick & (0 - quick)) - 1;
      ASSERT_EQ(quick & below_first, 0u) << std::hex << word;
    }
    for (int b : {0x00, 0x01, 0x7F, 0x80, 0xFF, int{'|'}, int{'\r'}, int{'['}}) {
      // b is an int, so 0x80 compares as 128; as a signed char it would be negative and match no
      // unsigned byte.
      const uint64_t equal = FlagsOf(word, [b](unsigned char c) { return c == b; });
      ASSERT_EQ(text::BytesEqual(word, b), equal) << std::hex << word << " byte " << int{b};
      uint64_t gathered = 0;
      // One bit per byte: flags in bytes 0 and 2, 0x800080, gather to binary 101, which is 5.
      for (int i = 0; i < 8; ++i) gathered |= uint64_t{ByteOf(word, i) == b} << i;
      ASSERT_EQ(text::GatherFlags(equal), gathered) << std::hex << word << " byte " << int{b};
    }
    ASSERT_EQ(text::HighBitBytes(word), FlagsOf(word, [](unsigned char b) { return b >= 0x80; }))
        << std::hex << word;
  }
}

}  // namespace
