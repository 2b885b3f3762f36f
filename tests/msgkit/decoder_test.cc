// The decoder on hand-built and damaged buffers, and the golden message.
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "msgkit/tools/golden_message.h"
#include "tests/msgkit/msgkit_test_util.h"

namespace {

using msgkit::DecodeStatus;
using msgkit::Message;
using msgkit::RecordSet;
using msgkit_testing::MakePacker;
using msgkit_testing::Packed;

using namespace std::string_literals;

// Little-endian byte writer for hand-made buffers.
class Bytes {
 public:
  // Keeps the low eight bits of v, so callers may pass an unmasked value. Returning *this lets a
  // buffer be written as one chain, in the order its bytes appear.
  Bytes& U8(unsigned v) {
    s_.push_back(static_cast<char>(v));
    return *this;
  }
  // The low byte goes first: U16(0x0102) appends 02 01.
  Bytes& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  // Two U16 calls, low half first: 112205 is 0x1B64D, so it appends 4D B6 01 00.
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // Appends the bytes as they are, zeros included, without a length. A plain literal is cut at its
  // first zero byte when it becomes a std::string, so text holding zeros needs the s suffix.
  Bytes& Text(const std::string& t) {
    s_ += t;
    return *this;
  }
  // A four-byte length and then the bytes, with no terminator: "code" becomes 04 00 00 00 and its
  // four letters.
  Bytes& Counted(const std::string& t) { return U32(static_cast<uint32_t>(t.size())).Text(t); }
  // Magic, version 1, reserved 0, the total length (0 = fill in) and a count.
  Bytes& Header(const char* magic, uint32_t total, uint32_t count) {
    // With a four-letter magic the header takes 16 bytes: magic at 0, version at 4, reserved at 6,
    // length at 8 and count at 12. Sealed and the patch offsets in the malformed cases depend on
    // these positions.
    return Text(magic).U16(1).U16(0).U32(total).U32(count);
  }
  // Writes the actual length into the header's length field.
  std::string Sealed() const {
    // Patches a copy, so the builder keeps its own length field and can still be extended. Header
    // must have been written first, because bytes 8 to 11 are overwritten by index; for the 65
    // bytes of SampleSet they become 41 00 00 00.
    std::string s = s_;
    const uint32_t n = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) s[8 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return s;
  }
  std::string Raw() const { return s_; }

 private:
  std::string s_;
};

// A two-column, one-row record set spelled out byte by byte.
Bytes SampleSet() {
  // Offsets the malformed cases rely on: the first column has its name length at 16, name at 20,
  // type at 24, width at 25 and scale at 29; the second column starts at 33 with its type at 38.
  // The row count is at 47, the text length at 51, the text at 55 and the integer at 61, which
  // ends the set at 65 bytes. The length field stays 0 until Sealed is called.
  return Bytes()
      .Header("MKRS", 0, 2)
      .Counted("code")
      .U8('S')
      .U32(6)
      .U32(0)
      .Counted("n")
      .U8('I')
      .U32(10)
      .U32(0)
      .U32(1)
      .Counted("600000")
      .U32(0xFFFFFFFF);
}

// Ties the hand-written layout to the real packer: the same two columns and one row must give
// identical bytes, header length included. The malformed cases patch SampleSet, so they speak for
// packed data only while this holds. PutInteger(-1) corresponds to the closing 0xFFFFFFFF.
TEST(MsgkitDecoder, HandBuiltRecordSetMatchesThePacker) {
  auto packer = MakePacker();
  packer->StartPacking();
  packer->DefineField("code", 'S', 6, 0);
  packer->DefineField("n", 'I', 10, 0);
  packer->PutString("600000");
  packer->PutInteger(-1);
  packer->FinishPacking();
  EXPECT_EQ(Packed(packer.get()), SampleSet().Sealed());
}

// One damaged buffer and the status that both the decoder and the reader must give for it. The
// bytes are a std::string because the buffers contain zeros; the name goes into the failure trace.
struct MalformedCase {
  const char* name;
  std::string bytes;
  DecodeStatus status;
};

// The patched cases differ from a good set in one field, so the expected status can be put down to
// that field.
std::vector<MalformedCase> MalformedRecordSets() {
  const std::string good = SampleSet().Sealed();
  // Overwrites patch.size() bytes in a copy and leaves the size alone, so the header's length
  // still fits unless the patch hits that field. A one-byte patch changes the low byte of a
  // little-endian field: with(47, "\x02") turns the row count 1 into 2.
  auto with = [&good](size_t offset, const std::string& patch) {
    std::string s = good;
    s.replace(offset, patch.size(), patch);
    return s;
  };
  const std::string column_start = "\x02\x00\x00\x00"s;  // column count 2
  // With a column count of 3 the row count 1 at offset 47 is read as a name length, byte 51 as the
  // name and byte 52, a zero, as the type, hence kBadType. A text length of 7 leaves three bytes
  // for the integer, and one of 5 leaves a byte over; both are kBadLength. A header length past
  // the buffer is kTruncated, while inner counts that do not fit are kBadLength. "MX" is kBadMagic
  // although shorter than a header, because its second byte already differs.
  return {
      {"empty", "", DecodeStatus::kTruncated},
      {"wrong magic", with(0, "XKRS"), DecodeStatus::kBadMagic},
      {"short wrong magic", "MX", DecodeStatus::kBadMagic},
      {"message magic", with(0, "MKES"), DecodeStatus::kBadMagic},
      {"version 2", with(4, "\x02"), DecodeStatus::kBadVersion},
      {"reserved not zero", with(6, "\x01"), DecodeStatus::kBadVersion},
      {"length below the header", with(8, "\x0F\x00\x00\x00"s), DecodeStatus::kBadLength},
      {"length beyond the buffer", with(8, "\xFF\x00\x00\x00"s), DecodeStatus::kTruncated},
      {"bytes after the end", good + "x", DecodeStatus::kTrailingBytes},
      {"huge column count", with(12, "\xFF\xFF\xFF\x7F"), DecodeStatus::kBadLength},
      {"column count one too many", with(12, "\x03"), DecodeStatus::kBadType},
      {"name length beyond the end", with(16, "\xFF\xFF\x00\x00"s), DecodeStatus::kBadLength},
      {"type letter X", with(24, "X"), DecodeStatus::kBadType},
      {"type letter lower case", with(24, "s"), DecodeStatus::kBadType},
      {"huge row count", with(47, "\xFF\xFF\xFF\xFF"), DecodeStatus::kBadLength},
      {"two rows, one there", with(47, "\x02"), DecodeStatus::kBadLength},
      {"value length beyond the end", with(51, "\x07"), DecodeStatus::kBadLength},
      {"value length short", with(51, "\x05"), DecodeStatus::kBadLength},
      {"rows without columns", Bytes().Header("MKRS", 0, 0).U32(5).Sealed(),
       DecodeStatus::kBadLength},
      {"no row count", Bytes().Header("MKRS", 0, 0).Sealed(), DecodeStatus::kBadLength},
      {"leftover bytes inside the length", (SampleSet().U8(0)).Sealed(), DecodeStatus::kBadLength},
  };
}

TEST(MsgkitDecoder, MalformedRecordSets) {
  ASSERT_EQ(SampleSet().Sealed().size(), 65u);  // the offsets below assume this layout
  for (const MalformedCase& c : MalformedRecordSets()) {
    SCOPED_TRACE(c.name);
    // An exactly sized heap copy, so any overread is caught by ASan.
    std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
    std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    RecordSet set;
    set.columns.resize(3);  // stale content is cleared on failure
    EXPECT_EQ(msgkit::DecodeRecordSet(exact.get(), c.bytes.size(), &set), c.status);
    EXPECT_TRUE(set.columns.empty());
    EXPECT_TRUE(set.rows.empty());
    // The reader, used before on a good set, refuses it the same way.
    msgkit::RecordSetReader reader;
    // Decoding a good set first gives the reader something to lose: after the failed decode set()
    // must be empty and not still show the earlier set.
    const std::string good = SampleSet().Sealed();
    ASSERT_EQ(reader.Decode(good.data(), good.size()), DecodeStatus::kOk);
    EXPECT_EQ(reader.Decode(exact.get(), c.bytes.size()), c.status);
    EXPECT_FALSE(reader.set().has_value());
  }
}

// A message around SampleSet: items 5 and 8 spelled out.
Bytes SampleMessage() {
  // The integer item takes 13 bytes: tag at 16, kind at 20, value at 21, index at 25. The raw item
  // has its tag at 29, kind at 33, length at 34 and the 65 bytes of the set from 38, which makes
  // 103 bytes. The inner set is sealed separately because it carries a header and length of its
  // own.
  return Bytes()
      .Header("MKES", 0, 2)
      .U32(5)
      .U8('I')
      .U32(112205)
      .U32(0)
      .U32(8)
      .U8('R')
      .Counted(SampleSet().Sealed());
}

std::vector<MalformedCase> MalformedMessages() {
  const std::string good = SampleMessage().Sealed();
  // Keeps the message size, as the helper for record sets does, so a patch outside bytes 8 to 11
  // leaves the length field correct.
  auto with = [&good](size_t offset, const std::string& patch) {
    std::string s = good;
    s.replace(offset, patch.size(), patch);
    return s;
  };
  // Tags must strictly increase: the second tag, at offset 29, becomes 4 or 5 after a first tag of
  // 5, and both are kBadOrder. A header length of 256 exceeds the 103 bytes present and is
  // kTruncated, whereas a third item, for which no bytes are left, is kBadLength. The version 0
  // patch needs the s suffix, or it would be an empty string and leave the message good.
  return {
      {"empty", "", DecodeStatus::kTruncated},
      {"record set magic", with(0, "MKRS"), DecodeStatus::kBadMagic},
      {"version 0", with(4, "\x00"s), DecodeStatus::kBadVersion},
      {"length beyond the buffer", with(8, "\x00\x01\x00\x00"s), DecodeStatus::kTruncated},
      {"bytes after the end", good + "\x00"s, DecodeStatus::kTrailingBytes},
      {"huge item count", with(12, "\xFF\xFF\xFF\xFF"), DecodeStatus::kBadLength},
      {"item count one too many", with(12, "\x03"), DecodeStatus::kBadLength},
      {"unknown item kind", with(20, "X"), DecodeStatus::kBadType},
      {"tags out of order", with(29, "\x04"), DecodeStatus::kBadOrder},
      {"tag twice", with(29, "\x05"), DecodeStatus::kBadOrder},
      {"raw length beyond the end", with(34, "\xFF"), DecodeStatus::kBadLength},
      {"raw length short", with(34, "\x44"), DecodeStatus::kBadLength},
  };
}

TEST(MsgkitDecoder, MalformedMessages) {
  // The undamaged message must decode first, which shows that the cases start from accepted bytes.
  // It also fills message with items, a function and data that the first failing decode has to
  // remove.
  const std::string good = SampleMessage().Sealed();
  Message message;
  ASSERT_EQ(msgkit::DecodeMessage(good.data(), good.size(), &message), DecodeStatus::kOk);
  ASSERT_EQ(message.function.value_or(0), 112205);
  ASSERT_TRUE(message.data.has_value());
  EXPECT_EQ(message.data->rows.at(0).at(0).bytes, "600000");
  EXPECT_EQ(message.data->rows.at(0).at(1).integer, -1);

  for (const MalformedCase& c : MalformedMessages()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
    std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    // The output is shared by the cases and a failure empties it, so a stale function is planted
    // again for each one to clear.
    message.function = 1;
    EXPECT_EQ(msgkit::DecodeMessage(exact.get(), c.bytes.size(), &message), c.status);
    EXPECT_TRUE(message.items.empty());
    EXPECT_FALSE(message.function.has_value());
    EXPECT_FALSE(message.data.has_value());
    msgkit::MessageReader reader;
    ASSERT_EQ(reader.Decode(good.data(), good.size()), DecodeStatus::kOk);
    EXPECT_EQ(reader.Decode(exact.get(), c.bytes.size()), c.status);
    EXPECT_TRUE(reader.items().empty());
    EXPECT_FALSE(reader.function().has_value());
    EXPECT_FALSE(reader.data().has_value());
  }
}

TEST(MsgkitDecoder, NullAndMissingOutputs) {
  const std::string good = SampleMessage().Sealed();
  // A null buffer counts as truncated even with a length of 10. A null output is accepted, so a
  // caller can ask for the status alone.
  EXPECT_EQ(msgkit::DecodeMessage(nullptr, 10, nullptr), DecodeStatus::kTruncated);
  EXPECT_EQ(msgkit::DecodeMessage(good.data(), good.size(), nullptr), DecodeStatus::kOk);
  EXPECT_EQ(msgkit::DecodeRecordSet(nullptr, 0, nullptr), DecodeStatus::kTruncated);
}

TEST(MsgkitDecoder, DamagedDataItemLeavesTheMessageReadable) {
  std::string set = SampleSet().Sealed();
  set[24] = 'X';  // a bad type letter inside the data item
  // Counted gives the damaged set its right length, so the framing of the message is intact and
  // the decode returns kOk. The fault appears in data_status, data stays empty, and the raw item
  // still holds the set's bytes for a caller to inspect.
  const std::string bytes = Bytes()
                                .Header("MKES", 0, 2)
                                .U32(5)
                                .U8('I')
                                .U32(7)
                                .U32(0)
                                .U32(8)
                                .U8('R')
                                .Counted(set)
                                .Sealed();
  Message message;
  ASSERT_EQ(msgkit::DecodeMessage(bytes.data(), bytes.size(), &message), DecodeStatus::kOk);
  EXPECT_EQ(message.function.value_or(0), 7);
  EXPECT_FALSE(message.data.has_value());
  EXPECT_EQ(message.data_status, DecodeStatus::kBadType);
  ASSERT_NE(message.Find(8), nullptr);
  EXPECT_EQ(message.Find(8)->raw, set);
  // The message holds tags 5 and 8; a tag it lacks gives null.
  EXPECT_EQ(message.Find(6), nullptr);
}

// The views of a reader against the owned decode of the same bytes.
void ExpectViewShows(const msgkit::RecordSetView& view, const RecordSet& set) {
  // The loops below index both sides by the owned counts, so a mismatch has to stop here. A failed
  // ASSERT leaves this function but not the test that called it.
  ASSERT_EQ(view.column_count(), set.columns.size());
  ASSERT_EQ(view.row_count(), set.rows.size());
  for (size_t c = 0; c < set.columns.size(); ++c) {
    EXPECT_EQ(view.column(c).name, set.columns[c].name);
    EXPECT_EQ(view.column(c).type, set.columns[c].type);
    EXPECT_EQ(view.column(c).width, set.columns[c].width);
    EXPECT_EQ(view.column(c).scale, set.columns[c].scale);
  }
  for (size_t r = 0; r < set.rows.size(); ++r) {
    for (size_t c = 0; c < set.columns.size(); ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      const msgkit::ValueView& value = view.value(r, c);
      const msgkit::Value& owned = set.rows[r][c];
      switch (owned.type) {
        case 'I':
          EXPECT_EQ(value.integer(), owned.integer);
          break;
        case 'F':
          // Compares the eight stored bytes, not the numbers: a flipped byte can make a NaN, which
          // is unequal to itself under ==, and 0.0 would match -0.0.
          EXPECT_EQ(std::memcmp(&owned.number, value.bytes().data(), 8), 0);
          break;
        default:
          EXPECT_EQ(value.bytes(), owned.bytes);
          break;
      }
      // Asked for each value whatever its type, so a view may not claim a nested set that the
      // owned copy lacks, nor miss one it has. The recursion then goes as deep as the sets are
      // nested.
      const std::optional<msgkit::RecordSetView> nested = view.nested(value);
      ASSERT_EQ(nested.has_value(), owned.nested != nullptr);
      if (nested) ExpectViewShows(*nested, *owned.nested);
    }
  }
}

// Also fits a failed decode: the owned message is then empty, and the reader must likewise show no
// items, no function and no data.
void ExpectReaderShows(const msgkit::MessageReader& reader, const Message& message) {
  ASSERT_EQ(reader.items().size(), message.items.size());
  for (size_t i = 0; i < message.items.size(); ++i) {
    const msgkit::ItemView& view = reader.items()[i];
    const msgkit::Item& item = message.items[i];
    EXPECT_EQ(view.tag, item.tag);
    EXPECT_EQ(view.kind, item.kind);
    EXPECT_EQ(view.integer, item.integer);
    EXPECT_EQ(view.index, item.index);
    EXPECT_EQ(view.raw, item.raw);
  }
  EXPECT_EQ(reader.function(), message.function);
  EXPECT_EQ(reader.data_status(), message.data_status);
  ASSERT_EQ(reader.data().has_value(), message.data.has_value());
  // The check above leaves the function when one side has data and the other has not, so both can
  // be dereferenced here.
  if (message.data) ExpectViewShows(*reader.data(), *message.data);
}

// One reader through good, damaged and different messages in turn: each
// decode shows that message alone.
TEST(MsgkitDecoder, ReaderReusedAcrossMessages) {
  std::string damaged_data = SampleSet().Sealed();
  damaged_data[24] = 'X';
  // The order matters: a full message is followed by a smaller one, then by one cut to 30 of its
  // 103 bytes, then by one that decodes but has neither a function nor a readable set. The golden
  // message must then come back whole, and the last message has no items at all.
  const std::vector<std::string> messages = {
      msgkit_golden::BuildGoldenMessage(),
      SampleMessage().Sealed(),
      SampleMessage().Sealed().substr(0, 30),
      Bytes().Header("MKES", 0, 1).U32(8).U8('R').Counted(damaged_data).Sealed(),
      msgkit_golden::BuildGoldenMessage(),
      Bytes().Header("MKES", 0, 0).Sealed(),
  };
  msgkit::MessageReader reader;
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    // A fresh Message each round is the reference, so anything the reader carries over from an
    // earlier round shows up as a difference.
    Message owned;
    const DecodeStatus status =
        msgkit::DecodeMessage(messages[i].data(), messages[i].size(), &owned);
    ASSERT_EQ(reader.Decode(messages[i].data(), messages[i].size()), status);
    ExpectReaderShows(reader, owned);
  }
  EXPECT_EQ(reader.Decode(nullptr, 10), DecodeStatus::kTruncated);
  EXPECT_TRUE(reader.items().empty());
}

// Raw values of one set that are whole record sets, damaged ones (left raw,
// whatever the reader had started to keep of them dropped) and plain bytes,
// in every order, nested twice: the views show what the owned copy holds.
TEST(MsgkitDecoder, ViewsOfNestedDamagedAndPlainRawValues) {
  auto packer = MakePacker();
  // Packs one row with a raw value and a text. The packer is shared, so the result is copied out
  // through Packed before the next call starts packing again. The text comes last, which the
  // damage below relies on.
  auto pack_one = [&packer](const std::string& raw, const std::string& text) {
    packer->StartPacking();
    packer->DefineField("busi_data", 'R', 0, 0);
    packer->DefineField("text", 'S', 255, 4);
    packer->PutRaw(raw.data(), static_cast<int>(raw.size()));
    packer->PutString(text.c_str());
    packer->FinishPacking();
    return Packed(packer.get());
  };
  const std::string whole = pack_one("plain", "leaf");
  // A set whose last text claims a byte more than there is: found bad only
  // after its nested set has been decoded.
  std::string damaged = pack_one(whole, "cut");
  // The set ends with the text's four length bytes and the letters of "cut", seven bytes together,
  // so this is the low byte of the length and goes from 3 to 4. A text of another size would need
  // another offset.
  damaged[damaged.size() - 7] = 4;
  // "MKRS" is a bare magic and the empty string has not even that, so neither is a whole set. The
  // fifth value is a good set whose own raw value is damaged, which puts the failure one level
  // further down.
  const std::vector<std::string> raws = {whole, damaged, "MKRS", "", pack_one(damaged, "x"), whole};
  // pack_one works on this same packer, so the raw values have to be complete before the outer set
  // is started.
  packer->StartPacking();
  packer->DefineField("a", 'R', 0, 0);
  packer->DefineField("n", 'I', 0, 0);
  packer->DefineField("b", 'R', 0, 0);
  for (size_t i = 0; i < raws.size(); ++i) {
    packer->PutRaw(raws[i].data(), static_cast<int>(raws[i].size()));
    packer->PutInteger(static_cast<int>(i));
    // Column b runs through the list backwards: row 1 pairs the damaged set with the good set that
    // holds it, and row 4 has the same two the other way round.
    const std::string& other = raws[raws.size() - 1 - i];
    packer->PutRaw(other.data(), static_cast<int>(other.size()));
  }
  packer->FinishPacking();
  const std::string set = Packed(packer.get());

  RecordSet owned;
  ASSERT_EQ(msgkit::DecodeRecordSet(set.data(), set.size(), &owned), DecodeStatus::kOk);
  ASSERT_TRUE(owned.rows[0][0].nested);
  // A damaged nested set does not fail the outer decode; the value just gets no nested set.
  EXPECT_FALSE(owned.rows[1][0].nested);
  msgkit::RecordSetReader reader;
  ASSERT_EQ(reader.Decode(set.data(), set.size()), DecodeStatus::kOk);
  ASSERT_TRUE(reader.set().has_value());
  ExpectViewShows(*reader.set(), owned);
}

TEST(MsgkitDecoder, ReaderRefusesSetsNestedTooDeep) {
  auto packer = MakePacker();
  // Depth 0 is a set without raw values. Each round wraps the last result in one more set, so
  // depth counts the sets around the innermost one.
  std::string set = SampleSet().Sealed();
  msgkit::RecordSetReader reader;
  for (int depth = 0; depth <= msgkit::kMaxNestingDepth + 1; ++depth) {
    SCOPED_TRACE(depth);
    RecordSet owned;
    const DecodeStatus status = msgkit::DecodeRecordSet(set.data(), set.size(), &owned);
    // Unlike a damaged nested set, which is left raw under kOk, one level too many fails the whole
    // decode. With the limit at kMaxNestingDepth, that depth still decodes and the next one is
    // kTooDeep.
    EXPECT_EQ(status,
              depth <= msgkit::kMaxNestingDepth ? DecodeStatus::kOk : DecodeStatus::kTooDeep);
    ASSERT_EQ(reader.Decode(set.data(), set.size()), status);
    // After a refusal reader.set() is empty and may not be dereferenced.
    if (status == DecodeStatus::kOk) ExpectViewShows(*reader.set(), owned);
    packer->StartPacking();
    packer->DefineField("busi_data", 'R', 0, 0);
    packer->PutRaw(set.data(), static_cast<int>(set.size()));
    packer->FinishPacking();
    set = Packed(packer.get());
  }
}

TEST(MsgkitDecoder, StatusNamesAreDistinct) {
  // The list is kept by hand: a status added to the enum has to be added here too, or its name
  // goes untested.
  const DecodeStatus all[] = {
      DecodeStatus::kOk,         DecodeStatus::kTruncated,     DecodeStatus::kBadMagic,
      DecodeStatus::kBadVersion, DecodeStatus::kBadLength,     DecodeStatus::kBadType,
      DecodeStatus::kTooDeep,    DecodeStatus::kTrailingBytes, DecodeStatus::kBadOrder};
  std::vector<std::string> names;
  for (DecodeStatus status : all) {
    const std::string name = msgkit::DecodeStatusName(status);
    EXPECT_NE(name, "unknown");
    for (const std::string& seen : names) EXPECT_NE(seen, name);
    names.push_back(name);
  }
}

// Binary mode keeps the bytes unchanged, including any carriage returns. A file that cannot be
// opened yields an empty string, so callers have to check for that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MsgkitGolden, BytesMatchTheCheckedInHex) {
  const std::string encoded = msgkit_golden::BuildGoldenMessage();
  ASSERT_FALSE(encoded.empty());
  std::string expected = ReadFile(MSGKIT_GOLDEN_HEX);
  // Strips line ends of either style from the end of the file, since Hex is compared as one string
  // and an editor or checkout may have added them.
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) {
    expected.pop_back();
  }
  // A missing or blank file stops here with its path, before the comparison below can report it as
  // a change of format.
  ASSERT_FALSE(expected.empty()) << MSGKIT_GOLDEN_HEX;
  EXPECT_EQ(msgkit_golden::Hex(encoded), expected)
      << "the byte format changed: update golden_message.hex and the format version";
}

TEST(MsgkitGolden, DecodesToWhatWasPacked) {
  const std::string encoded = msgkit_golden::BuildGoldenMessage();
  Message message;
  ASSERT_EQ(msgkit::DecodeMessage(encoded.data(), encoded.size(), &message), DecodeStatus::kOk);
  EXPECT_EQ(message.function.value_or(0), 112206);
  ASSERT_TRUE(message.data.has_value());
  const RecordSet& outer = *message.data;
  ASSERT_EQ(outer.rows.size(), 1u);
  EXPECT_EQ(outer.rows[0][0].bytes, "1");
  EXPECT_EQ(outer.rows[0][2].bytes, "0");
  ASSERT_TRUE(outer.rows[0][3].nested);
  const RecordSet& inner = *outer.rows[0][3].nested;
  // The width of the raw column must equal the byte size of the nested set stored in it.
  EXPECT_EQ(outer.columns[3].width, static_cast<int32_t>(outer.rows[0][3].bytes.size()));
  ASSERT_EQ(inner.rows.size(), 3u);
  EXPECT_EQ(inner.rows[0][0].bytes, "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0");
  EXPECT_EQ(inner.rows[0][1].bytes, "1");
  EXPECT_EQ(inner.rows[0][2].integer, -5400);
  // Exact equality is meant: the double must come back with the same value, not with a rounded
  // one.
  EXPECT_EQ(inner.rows[0][3].number, 0.1);
  // The s suffix keeps the leading zero byte; as a plain literal the expected value would be
  // empty.
  EXPECT_EQ(inner.rows[0][4].bytes, "\x00\x01\xFF"s);
  EXPECT_EQ(inner.rows[0][5].bytes, "2548887.7050");
  EXPECT_EQ(inner.rows[1][0].bytes, "600000");
  EXPECT_EQ(inner.rows[1][1].bytes, "Y");
  EXPECT_EQ(inner.rows[1][2].integer, 123);
  EXPECT_EQ(inner.rows[1][3].number, 28.32);
  EXPECT_EQ(inner.rows[1][4].bytes, "-0.0001");
  EXPECT_EQ(inner.rows[1][5].bytes, "");
  EXPECT_EQ(inner.rows[2][0].bytes, "delete");
  EXPECT_EQ(inner.rows[2][2].integer, 0);
}

// Every prefix of the golden message and of its record set, each at the
// very end of an exactly sized heap buffer: a clean "truncated", nothing
// read past the end (ASan).
TEST(MsgkitGolden, EveryTruncationIsReportedAsTruncated) {
  const std::string encoded = msgkit_golden::BuildGoldenMessage();
  Message whole;
  ASSERT_EQ(msgkit::DecodeMessage(encoded.data(), encoded.size(), &whole), DecodeStatus::kOk);
  const std::string set = whole.Find(8)->raw;
  // Stops one byte short of the full size, which would decode. Cuts below four bytes are
  // kTruncated and not kBadMagic because the letters present still match, in contrast to "MX"
  // above. At size 0 the pointer is not null, so this differs from the null buffer case.
  for (size_t size = 0; size < encoded.size(); ++size) {
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), encoded.data(), size);
    Message message;
    EXPECT_EQ(msgkit::DecodeMessage(exact.get(), size, &message), DecodeStatus::kTruncated)
        << "message cut at " << size;
    msgkit::MessageReader reader;
    EXPECT_EQ(reader.Decode(exact.get(), size), DecodeStatus::kTruncated) << "cut at " << size;
  }
  // The same cuts on the set alone, since DecodeRecordSet can also be called directly and checks a
  // header of its own.
  for (size_t size = 0; size < set.size(); ++size) {
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), set.data(), size);
    RecordSet out;
    EXPECT_EQ(msgkit::DecodeRecordSet(exact.get(), size, &out), DecodeStatus::kTruncated)
        << "record set cut at " << size;
    msgkit::RecordSetReader reader;
    EXPECT_EQ(reader.Decode(exact.get(), size), DecodeStatus::kTruncated) << "cut at " << size;
  }
}

// Every byte of the golden message flipped in turn: the decoder either
// accepts the result or rejects it with an emptied message, and the reader
// (reused from flip to flip) says the same and shows the same values.
TEST(MsgkitGolden, EveryFlippedByteDecodesCleanly) {
  const std::string encoded = msgkit_golden::BuildGoldenMessage();
  size_t rejected = 0;
  msgkit::MessageReader reader;
  for (size_t at = 0; at < encoded.size(); ++at) {
    std::unique_ptr<char[]> exact(new char[encoded.size()]);
    std::memcpy(exact.get(), encoded.data(), encoded.size());
    // XOR with a nonzero value changes the byte whatever it held; 0xA5 flips four of its bits.
    exact[at] = static_cast<char>(exact[at] ^ 0xA5);
    Message message;
    const DecodeStatus status = msgkit::DecodeMessage(exact.get(), encoded.size(), &message);
    if (status != DecodeStatus::kOk) {
      ++rejected;
      EXPECT_TRUE(message.items.empty()) << at;
    }
    ASSERT_EQ(reader.Decode(exact.get(), encoded.size()), status) << at;
    // Compared before exact is freed at the end of the round, so the check holds even for views
    // that point into the buffer.
    ExpectReaderShows(reader, message);
  }
  // The header bytes alone (magic, version, reserved, length) are always caught.
  EXPECT_GE(rejected, 12u);
}

}  // namespace
