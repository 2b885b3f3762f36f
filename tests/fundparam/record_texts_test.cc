#include "fundparam/record_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

using fundparam::RecordTexts;

// A line in a heap block of exactly its size, so that a read past its end
// is caught by the sanitizer build.
class ExactLine {
 public:
  explicit ExactLine(const std::string& text)
      : bytes_(new char[text.size() + (text.empty() ? 1 : 0)]), size_(text.size()) {
    std::memcpy(bytes_.get(), text.data(), text.size());
  }
  std::string_view view() const { return std::string_view(bytes_.get(), size_); }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

// The text starts a 16-byte block and is padded with zeros to its end.
void ExpectBlockPadded(const char* text) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(text) % 16, 0u) << text;
  const size_t n = std::strlen(text);
  for (size_t i = n; i < (n / 16 + 1) * 16; ++i) {
    EXPECT_EQ(text[i], '\0') << "byte " << i << " after [" << text << "]";
  }
}

TEST(RecordTexts, DecimalsOfEveryLengthWhereverTheLineEnds) {
  const struct {
    std::string field;  // the bytes from the field's offset to the line's end
    std::string expected;
  } cases[] = {
      {"0000000000100000", "00000000001000.00"},
      {"1234567890123456", "12345678901234.56"},
      {"123456789012345", "12345678901234.5"},
      {"12345678901234", "12345678901234."},
      {"      1234567890", "1234567890."},
      {"                ", "."},
      {"1234567         ", "1234567."},
      {"12345678        ", "12345678."},
      {"  1 2  ", "1 2."},
      {"0000000001", "0000000001."},  // the line ends inside the field
      {"", "."},                      // the field lies beyond the line
  };
  const std::string nines(20, '9');
  for (const auto& c : cases) {
    RecordTexts texts;
    texts.Put(std::string(3, 'x'));  // the decimal is not the first text
    // The line ends right after the field's bytes.
    const ExactLine exact("PREFIX" + c.field);
    const char* got = texts.Decimal(exact.view(), 6, 16);
    EXPECT_EQ(std::string(got), c.expected) << "[" << c.field << "]";
    ExpectBlockPadded(got);
    // More bytes follow in memory: none of them may leak into the value,
    // neither past the line's end nor past a whole field's end.
    const ExactLine longer("PREFIX" + c.field + nines);
    got = texts.Decimal(longer.view().substr(0, 6 + c.field.size()), 6, 16);
    EXPECT_EQ(std::string(got), c.expected) << "[" << c.field << "] before nines";
    ExpectBlockPadded(got);
    if (c.field.size() == 16) {
      EXPECT_EQ(std::string(texts.Decimal(longer.view(), 6, 16)), c.expected) << c.field;
    }
  }
}

TEST(RecordTexts, TextsAreTrimmedCopiesThatEndWithTheirField) {
  const struct {
    std::string line;
    size_t offset, length;
    std::string expected;
  } cases[] = {
      {"510050", 0, 6, "510050"},
      {"  AB  ", 0, 6, "AB"},
      {"AB    CD", 2, 6, "CD"},
      {"      ", 0, 6, ""},
      {"XY", 5, 6, ""},  // beyond the line
      {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", 0, 40,
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
      {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdEFGH", 2, 40,
       "23456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdEF"},
      {"12345678", 0, 8, "12345678"},
      {"1234567", 0, 8, "1234567"},
  };
  for (const auto& c : cases) {
    const ExactLine line(c.line);
    RecordTexts texts;
    const char* got = texts.Text(line.view(), c.offset, c.length);
    EXPECT_EQ(std::string(got), c.expected) << "[" << c.line << "]";
    ExpectBlockPadded(got);
  }
}

TEST(RecordTexts, TextsStayValidTogetherAndWhatDoesNotFitIsEmpty) {
  RecordTexts texts;
  const std::string first_text = "first", second_text = "second, longer than a word";
  const char* first = texts.Put(first_text);
  const char* second = texts.Put(second_text);
  EXPECT_STREQ(first, "first");
  EXPECT_STREQ(second, "second, longer than a word");
  const std::string word(15, 'w');  // one block each with its terminator
  size_t put = 1 + 2;               // the blocks the two texts took
  while (put < RecordTexts::kBytes / 16) {
    EXPECT_EQ(std::string(texts.Put(word)), word);
    ++put;
  }
  EXPECT_STREQ(texts.Put(word), "");
  EXPECT_STREQ(texts.Decimal("0000000000000100", 0, 16), "");
  EXPECT_STREQ(first, "first");
  texts.Clear();
  EXPECT_EQ(std::string(texts.Put(word)), word);
}

}  // namespace
