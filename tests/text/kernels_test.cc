// Every form of every kernel of the byte layer, on the same tables: the
// bytes placed so that their last one is followed by a page that cannot be
// read, and each result compared with a byte-by-byte reading.
#include "text/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace {

using text::KernelForm;

// The forms this build compiles: the portable one and its vector form.
std::vector<KernelForm> Forms() {
  std::vector<KernelForm> forms = {KernelForm::kPortable};
  if (text::kHasSse2) forms.push_back(KernelForm::kSse2);
  if (text::kHasNeon) forms.push_back(KernelForm::kNeon);
  return forms;
}

uint32_t CutBlockIn(KernelForm form, const char* in, size_t valid, char separator, char* out) {
  switch (form) {
    case KernelForm::kSse2:
      return text::CutBlock<KernelForm::kSse2>(in, valid, separator, out);
    case KernelForm::kNeon:
      return text::CutBlock<KernelForm::kNeon>(in, valid, separator, out);
    case KernelForm::kPortable:
      break;
  }
  return text::CutBlock<KernelForm::kPortable>(in, valid, separator, out);
}

text::LineBlockMasks ScanLineBlockIn(KernelForm form, const char* p, size_t n, char mark,
                                     char separator) {
  switch (form) {
    case KernelForm::kSse2:
      return text::ScanLineBlock<KernelForm::kSse2>(p, n, mark, separator);
    case KernelForm::kNeon:
      return text::ScanLineBlock<KernelForm::kNeon>(p, n, mark, separator);
    case KernelForm::kPortable:
      break;
  }
  return text::ScanLineBlock<KernelForm::kPortable>(p, n, mark, separator);
}

TEST(KernelForms, TheBuildsVectorFormIsItsBest) {
  // An x86 build has SSE2 and an ARM64 build NEON; the readers run it.
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_EQ(text::kBestForm, KernelForm::kSse2);
#elif defined(__aarch64__)
  EXPECT_EQ(text::kBestForm, KernelForm::kNeon);
#endif
  EXPECT_TRUE(text::HasForm(text::kBestForm));
  EXPECT_TRUE(text::HasForm(KernelForm::kPortable));
  EXPECT_FALSE(text::kHasSse2 && text::kHasNeon);
}

// bytes copied so that they end just before an unreadable page.
class AtPageEdge {
 public:
  explicit AtPageEdge(const std::string& bytes) : memory_(bytes.size() + 1) {
    if (memory_.data() == nullptr) return;
    // One byte of room before them: a zero-length text still has an address.
    data_ = memory_.data() + 1;
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  const char* data() const { return data_; }

 private:
  platform::GuardedBytes memory_;
  char* data_ = nullptr;
};

// Texts over the bytes the kernels look for and those next to them.
std::vector<std::string> Texts(size_t longest) {
  const char alphabet[] = {'|', '\r', '\n',   '\0',   '[',    ']',
                           'a', ' ',  '\x7C', '\x81', '\xFF', '\x01'};
  std::mt19937 random(23);
  std::vector<std::string> texts = {"", "|", "||||||||||||||||", "[FUNDBEGIN]\r\n", "\r\n"};
  for (size_t length = 0; length <= longest; ++length) {
    for (int round = 0; round < 12; ++round) {
      std::string t;
      for (size_t i = 0; i < length; ++i) t += alphabet[random() % sizeof(alphabet)];
      texts.push_back(t);
    }
    texts.push_back(std::string(length, 'x'));
  }
  return texts;
}

TEST(CutBlock, EveryFormCopiesAndCutsAsABytewiseReading) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(text::kCutBlockBytes)) {
      if (t.empty()) continue;
      for (char separator : {'|', '\0', '\x81'}) {
        const AtPageEdge at(t);
        ASSERT_NE(at.data(), nullptr);
        alignas(16) char out[16];
        std::memset(out, '?', sizeof out);
        const uint32_t found = CutBlockIn(form, at.data(), t.size(), separator, out);
        uint32_t expected_found = 0;
        char expected[16] = {};
        for (size_t i = 0; i < t.size(); ++i) {
          const bool hit = t[i] == separator;
          expected[i] = hit ? '\0' : t[i];
          if (hit) expected_found |= 1u << i;
        }
        ASSERT_EQ(found, expected_found) << text::FormName(form) << " [" << t << "]";
        ASSERT_EQ(std::string(out, 16), std::string(expected, 16))
            << text::FormName(form) << " [" << t << "]";
      }
    }
  }
}

TEST(ScanLineBlock, EveryFormFindsStopsMarksAndSeparatorsAsABytewiseReading) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(text::kLineBlockBytes)) {
      const AtPageEdge at(t);
      ASSERT_NE(at.data(), nullptr);
      const text::LineBlockMasks masks = ScanLineBlockIn(form, at.data(), t.size(), '[', '|');
      uint64_t stops = 0;
      uint64_t marks = 0;
      uint64_t separators = 0;
      for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' || t[i] == '\n' || t[i] == '\0') stops |= uint64_t{1} << i;
        if (t[i] == '[') marks |= uint64_t{1} << i;
        if (t[i] == '|') separators |= uint64_t{1} << i;
      }
      ASSERT_EQ(masks.stops, stops) << text::FormName(form) << " length " << t.size();
      ASSERT_EQ(masks.marks, marks) << text::FormName(form) << " length " << t.size();
      ASSERT_EQ(masks.separators, separators) << text::FormName(form) << " length " << t.size();
    }
  }
}

// CutLine over its kernel, in every form, against the plain split: lines
// of every length up to a few blocks and at the 1023-byte limit, ending at
// the page edge; every field, and every field cut (at its last whole
// character) and terminated.
TEST(CutLine, EveryFormSplitsAsThePlainSplitAtAPageEdge) {
  std::vector<std::string> lines = Texts(70);
  for (size_t length : {1007, 1008, 1009, 1022, 1023, 1024, 1100}) {
    std::string line(length, 'y');
    for (size_t i = 5; i < length; i += 97) line[i] = '|';
    lines.push_back(line);
  }
  constexpr int kCount = 9;
  fileutil::CutLine cut;
  for (KernelForm form : Forms()) {
    for (const std::string& line : lines) {
      const AtPageEdge at(line);
      ASSERT_NE(at.data(), nullptr);
      cut.Split(std::string_view(at.data(), line.size()), '|', kCount, form);
      std::string_view expected[kCount];
      const std::string taken = line.substr(0, fileutil::kCutLineBytes);
      fileutil::SplitFields(taken, '|', kCount, expected);
      for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(std::string(cut[i]), std::string(expected[i]))
            << text::FormName(form) << " [" << line << "] field " << i;
      }
      // A cut terminates its field in place: each length on a fresh split.
      for (size_t length : {size_t{0}, size_t{1}, size_t{5}, size_t{31}, size_t{70}}) {
        cut.Split(std::string_view(at.data(), line.size()), '|', kCount, form);
        for (int i = 0; i < kCount; ++i) {
          // As a zero-terminated text: up to a NUL of the line's own.
          const std::string want(std::string(text::WholeCharacters(expected[i], length)).c_str());
          ASSERT_EQ(std::string(cut.Cut(i, length)), want)
              << text::FormName(form) << " [" << line << "] field " << i << " cut " << length;
        }
      }
    }
  }
}

// ---- The block copies and searches of msgkit, the line list and the JSON
// writer: 16 bytes that end at the page edge.

// Blocks over every byte value (16 consecutive values each), over the bytes
// the kernels look for and their neighbours, and random mixes of them.
std::vector<std::string> Blocks() {
  std::vector<std::string> blocks;
  for (int first = 0; first < 256; first += 16) {
    std::string block;
    for (int b = first; b < first + 16; ++b) block += static_cast<char>(b);
    blocks.push_back(block);
  }
  const char alphabet[] = {'\0',   '\x01', '\n',   '\x0B', '\x1F', ' ',    '!',
                           '"',    '#',    '\\',   ']',    '~',    '\x7F', '\x80',
                           '\x8A', '\x81', '\xA2', '\xFE', '\xFF', 'a'};
  std::mt19937 random(29);
  for (int round = 0; round < 2000; ++round) {
    std::string block;
    for (size_t i = 0; i < 16; ++i) block += alphabet[random() % sizeof(alphabet)];
    blocks.push_back(block);
  }
  blocks.push_back(std::string(16, 'x'));
  blocks.push_back(std::string(16, '\0'));
  return blocks;
}

size_t CopyTextBlockIn(KernelForm form, const char* in, char* out) {
  switch (form) {
    case KernelForm::kSse2:
      return text::CopyTextBlock<KernelForm::kSse2>(in, out);
    case KernelForm::kNeon:
      return text::CopyTextBlock<KernelForm::kNeon>(in, out);
    case KernelForm::kPortable:
      break;
  }
  return text::CopyTextBlock<KernelForm::kPortable>(in, out);
}

uint32_t MatchBlockIn(KernelForm form, const char* p, char byte) {
  switch (form) {
    case KernelForm::kSse2:
      return text::MatchBlock<KernelForm::kSse2>(p, byte);
    case KernelForm::kNeon:
      return text::MatchBlock<KernelForm::kNeon>(p, byte);
    case KernelForm::kPortable:
      break;
  }
  return text::MatchBlock<KernelForm::kPortable>(p, byte);
}

uint32_t CopyPlainBlockIn(KernelForm form, const char* in, char* out) {
  switch (form) {
    case KernelForm::kSse2:
      return text::CopyPlainBlock<KernelForm::kSse2>(in, out);
    case KernelForm::kNeon:
      return text::CopyPlainBlock<KernelForm::kNeon>(in, out);
    case KernelForm::kPortable:
      break;
  }
  return text::CopyPlainBlock<KernelForm::kPortable>(in, out);
}

TEST(BlockKernels, EveryFormCopiesAndFindsAsABytewiseReading) {
  for (KernelForm form : Forms()) {
    for (const std::string& block : Blocks()) {
      ASSERT_EQ(block.size(), text::kTextBlockBytes);
      const AtPageEdge at(block);
      ASSERT_NE(at.data(), nullptr);
      const std::string shown = ::testing::PrintToString(block);

      // Out of line, one byte past a 16-byte boundary: the stores take any
      // alignment.
      alignas(16) char out[1 + 16];
      std::memset(out, '?', sizeof out);
      const size_t zero = CopyTextBlockIn(form, at.data(), out + 1);
      ASSERT_EQ(zero, std::min(block.find('\0'), text::kTextBlockBytes))
          << text::FormName(form) << " " << shown;
      ASSERT_EQ(std::string(out + 1, 16), block) << text::FormName(form) << " " << shown;

      std::memset(out, '?', sizeof out);
      uint32_t not_plain = 0;
      for (size_t i = 0; i < block.size(); ++i) {
        const auto b = static_cast<unsigned char>(block[i]);
        if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') not_plain |= 1u << i;
      }
      ASSERT_EQ(CopyPlainBlockIn(form, at.data(), out + 1), not_plain)
          << text::FormName(form) << " " << shown;
      ASSERT_EQ(std::string(out + 1, 16), block) << text::FormName(form) << " " << shown;

      for (char byte : {'\n', '\0', '"', '\x80', '\xFF', '\x7F'}) {
        uint32_t matches = 0;
        for (size_t i = 0; i < block.size(); ++i) {
          if (block[i] == byte) matches |= 1u << i;
        }
        ASSERT_EQ(MatchBlockIn(form, at.data(), byte), matches)
            << text::FormName(form) << " " << shown << " byte " << int{byte};
      }
    }
  }
}

void CopyPaddedIn(KernelForm form, const char* in, size_t n, char* out) {
  switch (form) {
    case KernelForm::kSse2:
      return text::CopyPadded<KernelForm::kSse2>(in, n, out);
    case KernelForm::kNeon:
      return text::CopyPadded<KernelForm::kNeon>(in, n, out);
    case KernelForm::kPortable:
      break;
  }
  text::CopyPadded<KernelForm::kPortable>(in, n, out);
}

text::FieldBlockMasks ScanFieldBlockIn(KernelForm form, const char* p, size_t n, char separator) {
  switch (form) {
    case KernelForm::kSse2:
      return text::ScanFieldBlock<KernelForm::kSse2>(p, n, separator);
    case KernelForm::kNeon:
      return text::ScanFieldBlock<KernelForm::kNeon>(p, n, separator);
    case KernelForm::kPortable:
      break;
  }
  return text::ScanFieldBlock<KernelForm::kPortable>(p, n, separator);
}

// The text, then zeros to the end of the block of its terminator, and not a
// byte more: a guard past the padded bytes stays as it was.
TEST(CopyPadded, EveryFormCopiesWholeBlocksOfTextThenZerosAtAPageEdge) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(70)) {
      const AtPageEdge at(t);
      ASSERT_NE(at.data(), nullptr);
      const size_t padded = text::PaddedBytes(t.size());
      ASSERT_EQ(padded % text::kPaddedBlockBytes, 0u);
      ASSERT_GT(padded, t.size());
      ASSERT_LE(padded, t.size() + text::kPaddedBlockBytes);
      std::string out(padded + 8, '?');
      CopyPaddedIn(form, at.data(), t.size(), &out[0]);
      std::string expected = t + std::string(padded - t.size(), '\0') + std::string(8, '?');
      ASSERT_EQ(out, expected) << text::FormName(form) << " length " << t.size();
    }
  }
}

TEST(ScanFieldBlock, EveryFormFindsSeparatorsAndHighBytesAsABytewiseReading) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(text::kFieldBlockBytes)) {
      for (char separator : {'|', '\t', '\x81', '\xFE'}) {
        const AtPageEdge at(t);
        ASSERT_NE(at.data(), nullptr);
        const text::FieldBlockMasks masks = ScanFieldBlockIn(form, at.data(), t.size(), separator);
        uint64_t separators = 0;
        uint64_t high = 0;
        for (size_t i = 0; i < t.size(); ++i) {
          if (t[i] == separator) separators |= uint64_t{1} << i;
          if (static_cast<unsigned char>(t[i]) >= 0x80) high |= uint64_t{1} << i;
        }
        ASSERT_EQ(masks.separators, separators)
            << text::FormName(form) << " length " << t.size() << " separator " << int{separator};
        ASSERT_EQ(masks.high, high) << text::FormName(form) << " length " << t.size();
      }
    }
  }
}

bool SameTerminatedIn(KernelForm form, const char* text, const char* area, size_t area_bytes) {
  switch (form) {
    case KernelForm::kSse2:
      return text::SameTerminated<KernelForm::kSse2>(text, area, area_bytes);
    case KernelForm::kNeon:
      return text::SameTerminated<KernelForm::kNeon>(text, area, area_bytes);
    case KernelForm::kPortable:
      break;
  }
  return text::SameTerminated<KernelForm::kPortable>(text, area, area_bytes);
}

// A text whose terminator is the last byte before the unreadable page,
// against areas that hold it, a prefix of it, it and one more byte, it with
// one byte changed, or nothing; texts longer than the area too.
TEST(SameTerminated, EveryFormComparesAsABytewiseReadingAtAPageEdge) {
  constexpr size_t kArea = 48;
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(kArea + 20)) {
      const std::string text(t.c_str());  // up to its first NUL
      // Its terminator just before the page edge, and then followed by bytes
      // that are not the area's (loaded with a block, never compared).
      const AtPageEdge at(text + '\0');
      const AtPageEdge followed(text + '\0' + std::string(20, 'x'));
      ASSERT_NE(at.data(), nullptr);
      ASSERT_NE(followed.data(), nullptr);
      std::vector<std::string> kept = {text, text + "x", "", text.substr(0, text.size() / 2)};
      if (!text.empty()) {
        std::string changed = text;
        changed[changed.size() / 2] ^= 0x20;
        kept.push_back(changed);
        kept.push_back(text.substr(0, text.size() - 1));
      }
      for (const std::string& k : kept) {
        if (k.size() >= kArea || k.find('\0') != std::string::npos) continue;
        alignas(16) char area[kArea] = {};
        std::memcpy(area, k.data(), k.size());
        const bool expected = text.size() < kArea && text == k;
        ASSERT_EQ(SameTerminatedIn(form, at.data(), area, kArea), expected)
            << text::FormName(form) << " [" << text << "] against [" << k << "]";
        ASSERT_EQ(SameTerminatedIn(form, followed.data(), area, kArea), expected)
            << text::FormName(form) << " [" << text << "] followed, against [" << k << "]";
      }
    }
  }
}

}  // namespace
