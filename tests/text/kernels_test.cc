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

text::CutBlockMasks CutBlockIn(KernelForm form, const char* in, size_t valid, char separator,
                               char* out) {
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

// Texts over the bytes the kernels look for and those next to them (the
// lead bytes 0x81..0xFE at both edges and inside, 0x80 and 0xFF beside them).
std::vector<std::string> Texts(size_t longest) {
  const char alphabet[] = {'|',    '\r',   '\n',   '\0',   '[',    ']',    'a',   ' ',
                           '\x7C', '\x80', '\x81', '\xD6', '\xFE', '\xFF', '\x01'};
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
        const text::CutBlockMasks masks = CutBlockIn(form, at.data(), t.size(), separator, out);
        uint32_t expected_found = 0;
        uint32_t expected_leads = 0;
        char expected[16] = {};
        for (size_t i = 0; i < t.size(); ++i) {
          const bool hit = t[i] == separator;
          expected[i] = hit ? '\0' : t[i];
          if (hit) expected_found |= 1u << i;
          if (text::IsGbkLead(static_cast<unsigned char>(t[i]))) expected_leads |= 1u << i;
        }
        ASSERT_EQ(masks.separators, expected_found) << text::FormName(form) << " [" << t << "]";
        ASSERT_EQ(masks.leads, expected_leads) << text::FormName(form) << " [" << t << "]";
        ASSERT_EQ(std::string(out, 16), std::string(expected, 16))
            << text::FormName(form) << " [" << t << "]";
      }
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

// The lead bytes of a block read as pairs from its start, for every mask of
// a 16-byte block and both states of the byte before it, against a reading
// one byte at a time: the bytes that are no lead bytes, and the state
// carried past the block.
TEST(SecondBytesAfterLeads, AgreesWithAReadingOneByteAtATime) {
  constexpr int kWidth = static_cast<int>(text::kCutBlockBytes);
  for (uint32_t leads = 0; leads < (1u << kWidth); ++leads) {
    for (uint32_t after_lead = 0; after_lead <= 1; ++after_lead) {
      uint32_t expected = 0;
      bool second = after_lead != 0;  // byte i follows a lead byte that starts a character
      for (int i = 0; i <= kWidth; ++i) {
        const bool lead = i < kWidth && (leads >> i & 1u) != 0;
        if (second && !lead) expected |= 1u << i;
        // A lead byte starts a character unless it is the second byte of one.
        second = lead && !second;
      }
      const uint32_t told = (~leads) & ((2u << kWidth) - 1);
      ASSERT_EQ(text::SecondBytesAfterLeads(leads, after_lead) & told, expected)
          << "leads 0x" << std::hex << leads << " after_lead " << after_lead;
    }
  }
}

// The fields of line, at most 1023 bytes of it, read one character at a time
// from its start (a lead byte and the next byte are one character when
// text::IsGbkPair says so): a "|" that is a character of its own ends a
// field, except at position 0; each field cut to 63 bytes.
std::vector<std::string> CharacterFields(std::string line, int count) {
  line.resize(std::min(line.size(), fileutil::kCutLineBytes));
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < line.size();) {
    if (i + 1 < line.size() && text::IsGbkPair(static_cast<unsigned char>(line[i]),
                                               static_cast<unsigned char>(line[i + 1]))) {
      i += 2;
      continue;
    }
    if (line[i] == '|' && i != 0) {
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

// CutLine in every form on random lines of runs of lead bytes (rows with and
// without a 7C character, 0x80 and 0xFF beside them), "|" and ASCII, so that
// runs of every parity cross block edges, ending at a page edge; short lines
// and lines at the 1023-byte limit, against the character reading.
TEST(CutLine, EveryFormKeepsSeparatorBytesInsideCharactersAcrossBlocks) {
  const char leads[] = {'\x81', '\x83', '\xA1', '\xA7', '\xA8', '\xD6', '\xFD', '\xFE'};
  const char others[] = {'|', '|', '|', 'a', '\x80', '\xFF', '\x7F', '@'};
  std::mt19937 random(1919);
  std::vector<std::string> lines;
  for (int round = 0; round < 6000; ++round) {
    // A long line has long runs, so that its last separators stand near the
    // 1023-byte limit.
    const bool long_line = round % 50 == 0;
    const size_t length = long_line ? 1000 + random() % 40 : random() % 90;
    const size_t longest_run = long_line ? 300 : 20;
    std::string line;
    while (line.size() < length) {
      if (random() % 2 == 0) {
        const size_t run = random() % longest_run;
        line.append(run, leads[random() % sizeof leads]);
        for (size_t i = line.size() - run; i < line.size(); ++i) {
          if (text::IsGbkLead(static_cast<unsigned char>(line[i])) && random() % 3 == 0)
            line[i] = leads[random() % sizeof leads];
        }
      } else {
        line += others[random() % sizeof others];
      }
    }
    line.resize(length);
    lines.push_back(line);
  }
  constexpr int kCount = fileutil::kMaxCutFields;
  fileutil::CutLine cut;
  for (KernelForm form : Forms()) {
    for (const std::string& line : lines) {
      const AtPageEdge at(line);
      ASSERT_NE(at.data(), nullptr);
      cut.Split(std::string_view(at.data(), line.size()), '|', kCount, form);
      const std::vector<std::string> want = CharacterFields(line, kCount);
      for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(std::string(cut[i]), want[static_cast<size_t>(i)])
            << text::FormName(form) << " [" << line << "] field " << i;
        ASSERT_EQ(std::string(cut.Text(cut[i])), want[static_cast<size_t>(i)])
            << text::FormName(form) << " [" << line << "] field " << i << " as a text";
      }
    }
  }
}

// ---- The block copies of msgkit and of the JSON writer: 16 bytes that end
// at the page edge.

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

TEST(BlockKernels, EveryFormCopiesAndFlagsAsABytewiseReading) {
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
    }
  }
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

text::LineText FindLineTextIn(KernelForm form, const char* p, size_t room, size_t readable,
                              char mark) {
  switch (form) {
    case KernelForm::kSse2:
      return text::FindLineText<KernelForm::kSse2>(p, room, readable, mark);
    case KernelForm::kNeon:
      return text::FindLineText<KernelForm::kNeon>(p, room, readable, mark);
    case KernelForm::kPortable:
      break;
  }
  return text::FindLineText<KernelForm::kPortable>(p, room, readable, mark);
}

// The random texts, and lines of plain bytes a few blocks long with a '['
// and a stop (CR, LF or NUL) wherever they may fall, each before, at or
// after the other; every text is also searched with less room than it has.
TEST(FindLineText, EveryFormStopsAtTheFirstLineEndAndSeesMarksBeforeIt) {
  std::vector<std::string> texts = Texts(text::kLineTextBlockBytes * 3);
  std::mt19937 random(1221);
  for (size_t length = 1; length <= 80; ++length) {
    for (int round = 0; round < 6; ++round) {
      std::string t(length, 'a');
      if (round % 3 != 0) t[random() % length] = '[';
      if (round % 2 == 0) t[random() % length] = "\r\n"[round % 3];
      if (round == 5) t[random() % length] = '\0';
      texts.push_back(t);
    }
  }
  for (KernelForm form : Forms()) {
    for (const std::string& t : texts) {
      for (size_t room : {t.size(), t.size() / 2, t.size() > 17 ? t.size() - 17 : size_t{0}}) {
        if (room == 0) continue;
        // Read up to the page edge at room, and with the rest of the text
        // (and the stops and marks of a following line) readable past it.
        for (const std::string& readable : {t.substr(0, room), t + std::string(70, '[') + "\n"}) {
          const AtPageEdge at(readable);
          ASSERT_NE(at.data(), nullptr);
          const text::LineText found = FindLineTextIn(form, at.data(), room, readable.size(), '[');
          size_t length = 0;
          while (length < room && t[length] != '\r' && t[length] != '\n' && t[length] != '\0')
            ++length;
          const bool marked = t.substr(0, length).find('[') != std::string::npos;
          ASSERT_EQ(found.length, length) << text::FormName(form) << " room " << room;
          ASSERT_EQ(found.marked, marked) << text::FormName(form) << " room " << room;
        }
      }
    }
  }
}

text::FieldEndMasks ScanFieldEndsIn(KernelForm form, const char* p, size_t n, size_t readable,
                                    char separator) {
  switch (form) {
    case KernelForm::kSse2:
      return text::ScanFieldEnds<KernelForm::kSse2>(p, n, readable, separator);
    case KernelForm::kNeon:
      return text::ScanFieldEnds<KernelForm::kNeon>(p, n, readable, separator);
    case KernelForm::kPortable:
      break;
  }
  return text::ScanFieldEnds<KernelForm::kPortable>(p, n, readable, separator);
}

// Each text at the page edge, and followed by readable bytes of every kind
// the masks flag, which must not show in them.
TEST(ScanFieldEnds, EveryFormFindsSeparatorsNulsAndLeadBytesAsABytewiseReading) {
  const std::string after = std::string("|\0\x81\t\xD6|", 6) + std::string(60, '|');
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(text::kFieldEndBlockBytes)) {
      for (size_t following : {size_t{0}, size_t{1}, size_t{15}, after.size()}) {
        for (char separator : {'|', '\t'}) {
          const AtPageEdge at(t + after.substr(0, following));
          ASSERT_NE(at.data(), nullptr);
          const text::FieldEndMasks masks =
              ScanFieldEndsIn(form, at.data(), t.size(), t.size() + following, separator);
          uint64_t ends = 0;
          uint64_t leads = 0;
          for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == separator || t[i] == '\0') ends |= uint64_t{1} << i;
            if (text::IsGbkLead(static_cast<unsigned char>(t[i]))) leads |= uint64_t{1} << i;
          }
          ASSERT_EQ(masks.ends, ends)
              << text::FormName(form) << " length " << t.size() << " + " << following;
          ASSERT_EQ(masks.leads, leads)
              << text::FormName(form) << " length " << t.size() << " + " << following;
        }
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

namespace {

void StoreBlocksIn(KernelForm form, const char* in, size_t n, char* out) {
  switch (form) {
    case KernelForm::kSse2:
      return text::StoreBlocks<KernelForm::kSse2>(in, n, out);
    case KernelForm::kNeon:
      return text::StoreBlocks<KernelForm::kNeon>(in, n, out);
    case KernelForm::kPortable:
      break;
  }
  text::StoreBlocks<KernelForm::kPortable>(in, n, out);
}

void StoreBlockInsertingIn(KernelForm form, const char* in, size_t n, size_t at, char byte,
                           char* out) {
  switch (form) {
    case KernelForm::kSse2:
      return text::StoreBlockInserting<KernelForm::kSse2>(in, n, at, byte, out);
    case KernelForm::kNeon:
      return text::StoreBlockInserting<KernelForm::kNeon>(in, n, at, byte, out);
    case KernelForm::kPortable:
      break;
  }
  text::StoreBlockInserting<KernelForm::kPortable>(in, n, at, byte, out);
}

// What a block store leaves in a 64-byte area filled with '?' beforehand:
// the text's bytes, zeros to the end of their last block, and the '?' after.
std::string BlockStored(const std::string& t) {
  std::string area(64, '?');
  const size_t bytes = (t.size() / 16 + 1) * 16;
  for (size_t i = 0; i < bytes; ++i) area[i] = i < t.size() ? t[i] : '\0';
  return area;
}

TEST(StoreBlocks, EveryFormStoresTheTextInZeroPaddedBlocks) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(40)) {
      const AtPageEdge at(t);
      ASSERT_NE(at.data(), nullptr);
      alignas(16) char out[64];
      std::memset(out, '?', sizeof out);
      StoreBlocksIn(form, at.data(), t.size(), out);
      ASSERT_EQ(text::TextBlocksBytes(t.size()), (t.size() / 16 + 1) * 16);
      ASSERT_EQ(std::string(out, sizeof out), BlockStored(t))
          << text::FormName(form) << " length " << t.size();
    }
  }
}

TEST(StoreBlockInserting, EveryFormPutsTheByteInWhereverItGoes) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(16)) {
      for (size_t where = 0; where <= t.size(); ++where) {
        for (char byte : {'.', '\xFF', '\0'}) {
          const AtPageEdge at(t);
          ASSERT_NE(at.data(), nullptr);
          alignas(16) char out[64];
          std::memset(out, '?', sizeof out);
          StoreBlockInsertingIn(form, at.data(), t.size(), where, byte, out);
          std::string expected = t;
          expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(where), byte);
          ASSERT_EQ(std::string(out, sizeof out), BlockStored(expected))
              << text::FormName(form) << " length " << t.size() << " at " << where;
        }
      }
    }
  }
}

// ---- The announcement readers' kernels: a byte's mask, and the field scan
// in 32-bit masks.

uint32_t ByteBlockMaskIn(KernelForm form, const char* p, size_t n, char byte) {
  switch (form) {
    case KernelForm::kSse2:
      return text::ByteBlockMask<KernelForm::kSse2>(p, n, byte);
    case KernelForm::kNeon:
      return text::ByteBlockMask<KernelForm::kNeon>(p, n, byte);
    case KernelForm::kPortable:
      break;
  }
  return text::ByteBlockMask<KernelForm::kPortable>(p, n, byte);
}

text::FieldBlock32Masks ScanFieldBlock32In(KernelForm form, const char* p, size_t n,
                                           char separator) {
  switch (form) {
    case KernelForm::kSse2:
      return text::ScanFieldBlock32<KernelForm::kSse2>(p, n, separator);
    case KernelForm::kNeon:
      return text::ScanFieldBlock32<KernelForm::kNeon>(p, n, separator);
    case KernelForm::kPortable:
      break;
  }
  return text::ScanFieldBlock32<KernelForm::kPortable>(p, n, separator);
}

// NUL among the bytes looked for: a value's terminator is found this way,
// and the zeros a short block is padded with must not count.
TEST(ByteBlockMask, EveryFormFlagsTheByteAsABytewiseReading) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(text::kByteBlockBytes)) {
      if (t.empty()) continue;
      for (char byte : {'\n', '|', '\0', '\x81', '\xFF'}) {
        const AtPageEdge at(t);
        ASSERT_NE(at.data(), nullptr);
        uint32_t expected = 0;
        for (size_t i = 0; i < t.size(); ++i) {
          if (t[i] == byte) expected |= 1u << i;
        }
        ASSERT_EQ(ByteBlockMaskIn(form, at.data(), t.size(), byte), expected)
            << text::FormName(form) << " length " << t.size() << " byte " << int{byte};
      }
    }
  }
}

TEST(ScanFieldBlock32, EveryFormFindsSeparatorsAndHighBytesAsABytewiseReading) {
  for (KernelForm form : Forms()) {
    for (const std::string& t : Texts(text::kFieldBlock32Bytes)) {
      for (char separator : {'|', '\t', '\x81', '\xFE'}) {
        const AtPageEdge at(t);
        ASSERT_NE(at.data(), nullptr);
        const text::FieldBlock32Masks masks =
            ScanFieldBlock32In(form, at.data(), t.size(), separator);
        uint32_t separators = 0;
        uint32_t high = 0;
        for (size_t i = 0; i < t.size(); ++i) {
          if (t[i] == separator) separators |= 1u << i;
          if (static_cast<unsigned char>(t[i]) >= 0x80) high |= 1u << i;
        }
        ASSERT_EQ(masks.separators, separators)
            << text::FormName(form) << " length " << t.size() << " separator " << int{separator};
        ASSERT_EQ(masks.high, high) << text::FormName(form) << " length " << t.size();
      }
    }
  }
}

}  // namespace
