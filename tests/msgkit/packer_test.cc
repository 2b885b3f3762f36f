// The packer through the real factory: round trips, the conversion table,
// operations out of order, the packed buffer's ownership and reuse.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "tests/msgkit/msgkit_test_util.h"

namespace {

using msgkit::DecodeStatus;
using msgkit::RecordSet;
using msgkit_testing::DecodeSet;
using msgkit_testing::MakePacker;
using msgkit_testing::Packed;

using namespace std::string_literals;

// Raw pointers stand in for Ref here because the counts returned by AddReference and Release are
// themselves under test. The factories take one exact argument: NewPacker accepts
// sdk::kPackerVersion and gives null for 32 and 0, and NewESBMessage accepts 0 and gives null for
// 1.
TEST(MsgkitFactory, AcceptsOnlyItsVersionAndKind) {
  EXPECT_EQ(NewPacker(32), nullptr);
  EXPECT_EQ(NewPacker(0), nullptr);
  EXPECT_EQ(NewESBMessage(1), nullptr);
  sdk::IPacker* packer = NewPacker(sdk::kPackerVersion);
  ASSERT_NE(packer, nullptr);
  // A new object starts with zero references, so the first AddReference returns 1. That is why Ref
  // adds a reference in its constructor: its matching Release then brings the count to 0 and
  // deletes the object.
  EXPECT_EQ(packer->AddReference(), 1);
  EXPECT_EQ(packer->AddReference(), 2);
  EXPECT_EQ(packer->Release(), 1);
  EXPECT_EQ(packer->Release(), 0);  // deleted here; ASan reports a second free or a leak
  sdk::IESBMessage* message = NewESBMessage(0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->AddReference(), 1);
  EXPECT_EQ(message->Release(), 0);
}

// The reserved slots answer -1 even before StartPacking. A class that put its functions in another
// order would answer through the wrong slot here.
TEST(MsgkitPacker, PlaceholderSlotsReturnMinusOne) {
  auto packer = MakePacker();
  EXPECT_EQ(packer->Reserved0(), -1);
  EXPECT_EQ(packer->Reserved3(), -1);
  EXPECT_EQ(packer->Reserved5(), -1);
  EXPECT_EQ(packer->Reserved15(), -1);
  EXPECT_EQ(packer->Reserved16(), -1);
  EXPECT_EQ(packer->Reserved17(), -1);
  EXPECT_EQ(packer->Reserved18(), -1);
}

// Two rows carry ordinary and extreme values through the five type letters. Nothing marks the end
// of a row: with five columns, the sixth Put starts row 1 by itself.
TEST(MsgkitPacker, EveryTypeLetterRoundTrips) {
  auto packer = MakePacker();
  ASSERT_EQ(packer->StartPacking(), 0);
  EXPECT_EQ(packer->DefineField("name", 'S', 255, 4), 0);
  EXPECT_EQ(packer->DefineField("flag", 'C', 1, 0), 0);
  EXPECT_EQ(packer->DefineField("count", 'I', 10, 0), 0);
  EXPECT_EQ(packer->DefineField("price", 'F', 15, 3), 0);
  EXPECT_EQ(packer->DefineField("blob", 'R', 0, 0), 0);
  // The s suffix keeps the leading zero byte. Built from a plain char pointer, this string would
  // end at that byte and be empty.
  const std::string blob = "\x00\x01\xFE\xFF"s;
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(packer->PutString(row == 0 ? "\xC9\xCF\xBA\xA3" : ""), 0);
    EXPECT_EQ(packer->PutChar(row == 0 ? 'Y' : '\xFF'), 0);
    EXPECT_EQ(packer->PutInteger(row == 0 ? INT_MIN : INT_MAX), 0);
    EXPECT_EQ(packer->PutDouble(row == 0 ? -0.0 : 1e308), 0);
    // Row 1 passes a valid pointer with length 0, which is accepted and stored as an empty value.
    EXPECT_EQ(packer->PutRaw(blob.data(), row == 0 ? 4 : 0), 0);
  }
  ASSERT_EQ(packer->FinishPacking(), 0);
  const RecordSet set = DecodeSet(Packed(packer.get()));
  ASSERT_EQ(set.columns.size(), 5u);
  const char* names[] = {"name", "flag", "count", "price", "blob"};
  const char letters[] = "SCIFR";
  const int widths[] = {255, 1, 10, 15, 0};
  const int scales[] = {4, 0, 0, 3, 0};
  for (size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(set.columns[c].name, names[c]);
    EXPECT_EQ(set.columns[c].type, letters[c]);
    EXPECT_EQ(set.columns[c].width, widths[c]);
    EXPECT_EQ(set.columns[c].scale, scales[c]);
  }
  ASSERT_EQ(set.rows.size(), 2u);
  EXPECT_EQ(set.rows[0][0].bytes, "\xC9\xCF\xBA\xA3");
  EXPECT_EQ(set.rows[0][1].bytes, "Y");
  EXPECT_EQ(set.rows[0][2].integer, INT_MIN);
  // -0.0 compares equal to 0.0, so the equality check below cannot tell whether the sign survived;
  // signbit can.
  EXPECT_TRUE(std::signbit(set.rows[0][3].number));
  EXPECT_EQ(set.rows[0][3].number, 0.0);
  EXPECT_EQ(set.rows[0][4].bytes, blob);
  // These four bytes are not a record set, so the decoder leaves nested null and hands them back
  // as plain bytes.
  EXPECT_FALSE(set.rows[0][4].nested);
  EXPECT_EQ(set.rows[1][0].bytes, "");
  EXPECT_EQ(set.rows[1][1].bytes, "\xFF");
  EXPECT_EQ(set.rows[1][2].integer, INT_MAX);
  EXPECT_EQ(set.rows[1][3].number, 1e308);
  EXPECT_EQ(set.rows[1][4].bytes, "");
}

// What one Put stores into a one-column record set of a given type.
struct ConversionCase {
  // Only the expected field that matches type is compared; the other two hold filler. A row with
  // result -1 still needs a correct expected value, because the column is decoded after the
  // refused Put as well.
  const char* name;
  char type;
  // Digits after the point when PutDouble writes text, so it matters for doubles going into 'S',
  // 'C' or 'R'. A negative scale acts as 0: -1.25 at scale -3 becomes "-1". A scale of 99 is cut
  // to a smaller number of digits.
  int scale;
  std::function<int(sdk::IPacker*)> put;
  int result;         // of the Put
  std::string bytes;  // 'S', 'C', 'R'
  int32_t integer;    // 'I'
  double number;      // 'F' (compared bit for bit, NaN with NaN)
};

std::vector<ConversionCase> ConversionCases() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The lambdas keep the bare pointer, not a copy of the text. The rows pass string literals or
  // null, which stay valid after this function returns; a pointer into a local buffer would dangle
  // by the time the test calls put.
  auto str = [](const char* text) {
    return [text](sdk::IPacker* p) { return p->PutString(text); };
  };
  auto num = [](int v) { return [v](sdk::IPacker* p) { return p->PutInteger(v); }; };
  auto dbl = [](double v) { return [v](sdk::IPacker* p) { return p->PutDouble(v); }; };
  auto chr = [](char v) { return [v](sdk::IPacker* p) { return p->PutChar(v); }; };
  // The length travels beside the pointer, so a row can include a zero byte or stop before the
  // text ends: "1.25" with length 3 is read as 1.2. One row splits its literal after \0 because
  // "\034" would be read as a single octal escape.
  auto raw = [](const char* data, int length) {
    return [data, length](sdk::IPacker* p) { return p->PutRaw(data, length); };
  };
  // Numbers reach 'C' through their text: 75 becomes "75" and then '7'. Doubles become text by
  // rounding their exact binary value: 0.125 at scale 2 is an exact tie and goes to the even
  // digit, "0.12", while 1.5 at scale 0 gives "2". Towards 'I' a double is cut, not rounded, so
  // -2.9 gives -2; values out of range stop at INT_MIN or INT_MAX, and NaN gives 0. An empty value
  // in 'C' is one zero byte, as that type holds exactly one byte.
  return {
      // PutString
      {"string into S", 'S', 4, str("abc"), 0, "abc", 0, 0},
      {"null string into S", 'S', 4, str(nullptr), 0, "", 0, 0},
      {"string into C takes its first byte", 'C', 4, str("xyz"), 0, "x", 0, 0},
      {"empty string into C is byte 0", 'C', 4, str(""), 0, "\0"s, 0, 0},
      {"string into I like atoi", 'I', 4, str(" \t-42abc"), 0, "", -42, 0},
      {"string into I saturates high", 'I', 4, str("99999999999"), 0, "", INT_MAX, 0},
      {"string into I saturates low", 'I', 4, str("-99999999999"), 0, "", INT_MIN, 0},
      {"string into I without digits", 'I', 4, str("abc"), 0, "", 0, 0},
      {"string into I stops at the point", 'I', 4, str("12.9"), 0, "", 12, 0},
      {"null string into I", 'I', 4, str(nullptr), 0, "", 0, 0},
      {"string into F like atof", 'F', 4, str("2.5e2x"), 0, "", 0, 250.0},
      {"hexadecimal string into F", 'F', 4, str("0x1p-2"), 0, "", 0, 0.25},
      {"plus sign into F", 'F', 4, str(" +3"), 0, "", 0, 3.0},
      {"two signs into F", 'F', 4, str("--3"), 0, "", 0, 0.0},
      {"bare 0x into F", 'F', 4, str("0xg"), 0, "", 0, 0.0},
      {"infinity text into F", 'F', 4, str("-inf"), 0, "", 0, -inf},
      {"too large into F", 'F', 4, str("1e999"), 0, "", 0, inf},
      {"too small into F", 'F', 4, str("-1e-999"), 0, "", 0, -0.0},
      {"no number into F", 'F', 4, str("abc"), 0, "", 0, 0.0},
      {"string into R", 'R', 4, str("ab"), 0, "ab", 0, 0},
      // PutInteger
      {"integer into S", 'S', 4, num(-123), 0, "-123", 0, 0},
      {"smallest integer into S", 'S', 4, num(INT_MIN), 0, "-2147483648", 0, 0},
      {"integer into C takes its text's first byte", 'C', 4, num(75), 0, "7", 0, 0},
      {"negative integer into C", 'C', 4, num(-5), 0, "-", 0, 0},
      {"integer into I", 'I', 4, num(42), 0, "", 42, 0},
      {"integer into F", 'F', 4, num(-7), 0, "", 0, -7.0},
      {"integer into R", 'R', 4, num(10), 0, "10", 0, 0},
      // PutDouble
      {"double into S with the scale", 'S', 4, dbl(2.832), 0, "2.8320", 0, 0},
      {"double into S rounds the exact value", 'S', 2, dbl(0.125), 0, "0.12", 0, 0},
      {"double into S scale 0", 'S', 0, dbl(1.5), 0, "2", 0, 0},
      {"double into S negative scale", 'S', -3, dbl(-1.25), 0, "-1", 0, 0},
      {"double into S scale capped", 'S', 99, dbl(0.5), 0, "0.500000000000000000000000000000", 0,
       0},
      {"infinite double into S", 'S', 4, dbl(-inf), 0, "-inf", 0, 0},
      {"double into C", 'C', 4, dbl(2.5), 0, "2", 0, 0},
      {"double into I truncates", 'I', 4, dbl(-2.9), 0, "", -2, 0},
      {"huge double into I saturates", 'I', 4, dbl(1e300), 0, "", INT_MAX, 0},
      {"NaN into I", 'I', 4, dbl(nan), 0, "", 0, 0},
      {"double into F", 'F', 4, dbl(0.1), 0, "", 0, 0.1},
      {"NaN into F", 'F', 4, dbl(nan), 0, "", 0, nan},
      {"double into R", 'R', 2, dbl(3.14159), 0, "3.14", 0, 0},
      // PutChar
      {"char into S", 'S', 4, chr('A'), 0, "A", 0, 0},
      {"char 0 into S is empty", 'S', 4, chr('\0'), 0, "", 0, 0},
      {"char into C", 'C', 4, chr('Z'), 0, "Z", 0, 0},
      {"char 0 into C", 'C', 4, chr('\0'), 0, "\0"s, 0, 0},
      {"digit char into I", 'I', 4, chr('7'), 0, "", 7, 0},
      {"letter char into I", 'I', 4, chr('x'), 0, "", 0, 0},
      {"digit char into F", 'F', 4, chr('5'), 0, "", 0, 5.0},
      {"char into R", 'R', 4, chr('q'), 0, "q", 0, 0},
      // PutRaw
      {"raw into S keeps every byte", 'S', 4, raw("a\0b", 3), 0, "a\0b"s, 0, 0},
      {"null raw into S", 'S', 4, raw(nullptr, 5), 0, "", 0, 0},
      {"negative length into S", 'S', 4, raw("abc", -1), -1, "", 0, 0},
      {"raw into C", 'C', 4, raw("\xFFz", 2), 0, "\xFF", 0, 0},
      {"empty raw into C", 'C', 4, raw("z", 0), 0, "\0"s, 0, 0},
      {"raw into I stops at byte 0", 'I', 4,
       raw("12\0"
           "34",
           5),
       0, "", 12, 0},
      {"raw into I stops at its length", 'I', 4, raw("123", 2), 0, "", 12, 0},
      {"negative length into I", 'I', 4, raw("5", -2), -1, "", 0, 0},
      {"raw into F stops at its length", 'F', 4, raw("1.25", 3), 0, "", 0, 1.2},
      {"raw into R", 'R', 4, raw("\x01\x02", 2), 0, "\x01\x02", 0, 0},
  };
}

TEST(MsgkitPacker, ConversionTable) {
  // One packer serves the whole table. StartPacking drops the previous case's columns and values,
  // so each case begins with an empty record set.
  auto packer = MakePacker();
  for (const ConversionCase& c : ConversionCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(packer->StartPacking(), 0);
    ASSERT_EQ(packer->DefineField("v", c.type, 255, c.scale), 0);
    // A negative raw length returns -1, yet the row count below must still be 1. The column
    // therefore receives its empty value ("" or 0) in spite of the error, unlike a Put made out of
    // order, which stores nothing.
    EXPECT_EQ(c.put(packer.get()), c.result);
    ASSERT_EQ(packer->FinishPacking(), 0);
    const RecordSet set = DecodeSet(Packed(packer.get()));
    ASSERT_EQ(set.rows.size(), 1u);
    const msgkit::Value& value = set.rows[0][0];
    // Checked before the switch because the type decides which member of the value is meaningful.
    ASSERT_EQ(value.type, c.type);
    switch (c.type) {
      case 'I':
        EXPECT_EQ(value.integer, c.integer);
        break;
      case 'F':
        // NaN is not equal to itself, so an equality check would fail even on a correct result.
        if (std::isnan(c.number)) {
          EXPECT_TRUE(std::isnan(value.number)) << value.number;
        } else {
          EXPECT_EQ(value.number, c.number);
          // Tells -0.0 from 0.0: "-1e-999" is too small for a double and must become zero with its
          // minus sign kept.
          EXPECT_EQ(std::signbit(value.number), std::signbit(c.number));
        }
        break;
      default:
        EXPECT_EQ(value.bytes, c.bytes);
        break;
    }
  }
}

// The declared width describes a column and does not limit it: 100000 characters go into a width
// of 6 and 300 raw bytes into a width of 2, with nothing cut. The width itself comes back as
// declared, not raised to fit the value.
TEST(MsgkitPacker, ValueLongerThanItsWidthIsStoredWhole) {
  auto packer = MakePacker();
  packer->StartPacking();
  packer->DefineField("code", 'S', 6, 0);
  packer->DefineField("blob", 'R', 2, 0);
  const std::string long_text(100000, 'x');
  EXPECT_EQ(packer->PutString(long_text.c_str()), 0);
  EXPECT_EQ(packer->PutRaw(long_text.data(), 300), 0);
  packer->FinishPacking();
  const RecordSet set = DecodeSet(Packed(packer.get()));
  ASSERT_EQ(set.rows.size(), 1u);
  EXPECT_EQ(set.rows[0][0].bytes, long_text);
  EXPECT_EQ(set.rows[0][1].bytes, long_text.substr(0, 300));
  EXPECT_EQ(set.columns[0].width, 6);
}

// Finishing without values is legal, with or without columns, and the result still decodes.
// Padding completes a row that a Put has begun, so two columns and no values give zero rows rather
// than one row of empty values.
TEST(MsgkitPacker, EmptyAndZeroRowRecordSets) {
  auto packer = MakePacker();
  packer->StartPacking();
  ASSERT_EQ(packer->FinishPacking(), 0);
  RecordSet set = DecodeSet(Packed(packer.get()));
  EXPECT_TRUE(set.columns.empty());
  EXPECT_TRUE(set.rows.empty());

  packer->StartPacking();
  packer->DefineField("a", 'S', 255, 4);
  packer->DefineField("b", 'I', 255, 4);
  ASSERT_EQ(packer->FinishPacking(), 0);
  set = DecodeSet(Packed(packer.get()));
  EXPECT_EQ(set.columns.size(), 2u);
  EXPECT_TRUE(set.rows.empty());
}

// The required order is StartPacking, then the columns, then the values, then FinishPacking. A
// call outside its phase returns -1 and must leave no trace, which the decoded set at the end
// confirms: it holds just the two accepted columns and three accepted values.
TEST(MsgkitPacker, OperationsOutOfOrder) {
  auto packer = MakePacker();
  // Before the first StartPacking nothing is stored and nothing is packed.
  EXPECT_EQ(packer->PutString("x"), -1);
  EXPECT_EQ(packer->PutInteger(1), -1);
  EXPECT_EQ(packer->DefineField("a", 'S', 255, 4), -1);
  EXPECT_EQ(packer->FinishPacking(), -1);
  EXPECT_EQ(packer->GetPackedBuffer(), nullptr);
  EXPECT_EQ(packer->GetPackedLength(), 0);

  ASSERT_EQ(packer->StartPacking(), 0);
  EXPECT_EQ(packer->PutString("no columns yet"), -1);
  // An unknown type letter is refused without ending the column phase, so the valid definitions
  // that follow still succeed.
  EXPECT_EQ(packer->DefineField("bad", 'X', 255, 4), -1);
  EXPECT_EQ(packer->DefineField("bad", '\0', 255, 4), -1);
  // A null name is accepted and stored as an empty one.
  EXPECT_EQ(packer->DefineField(nullptr, 'S', 255, 4), 0);
  EXPECT_EQ(packer->DefineField("n", 'I', 255, 4), 0);
  EXPECT_EQ(packer->PutString("first"), 0);
  EXPECT_EQ(packer->DefineField("late", 'S', 255, 4), -1);  // after the first value
  EXPECT_EQ(packer->GetPackedBuffer(), nullptr);            // not finished
  EXPECT_EQ(packer->GetPackedLength(), 0);
  EXPECT_EQ(packer->PutInteger(1), 0);
  EXPECT_EQ(packer->PutString("second row"), 0);  // past the last column: a new row
  ASSERT_EQ(packer->FinishPacking(), 0);          // the partial row is padded
  // A finished set is closed to further values and columns until the next StartPacking.
  EXPECT_EQ(packer->PutString("after finish"), -1);
  EXPECT_EQ(packer->DefineField("after", 'S', 255, 4), -1);

  const RecordSet set = DecodeSet(Packed(packer.get()));
  ASSERT_EQ(set.columns.size(), 2u);
  EXPECT_EQ(set.columns[0].name, "");
  ASSERT_EQ(set.rows.size(), 2u);
  EXPECT_EQ(set.rows[0][0].bytes, "first");
  EXPECT_EQ(set.rows[0][1].integer, 1);
  EXPECT_EQ(set.rows[1][0].bytes, "second row");
  EXPECT_EQ(set.rows[1][1].integer, 0);
}

TEST(MsgkitPacker, PartialRowIsPaddedWithEachTypesEmptyValue) {
  auto packer = MakePacker();
  packer->StartPacking();
  // Looping over a std::string leaves out the terminating zero that a loop over the literal would
  // pass as a seventh type. The six columns share the name "c", which shows that duplicate names
  // are accepted.
  for (const char type : std::string("SSCIFR")) packer->DefineField("c", type, 255, 4);
  packer->PutString("only");
  ASSERT_EQ(packer->FinishPacking(), 0);
  const RecordSet set = DecodeSet(Packed(packer.get()));
  ASSERT_EQ(set.rows.size(), 1u);
  const auto& row = set.rows[0];
  EXPECT_EQ(row[0].bytes, "only");
  EXPECT_EQ(row[1].bytes, "");
  // The empty value of 'C' is one zero byte, not an empty string. The s suffix is needed, since a
  // plain "\0" would compare as "".
  EXPECT_EQ(row[2].bytes, "\0"s);
  EXPECT_EQ(row[3].integer, 0);
  EXPECT_EQ(row[4].number, 0.0);
  EXPECT_EQ(row[5].bytes, "");
}

// The packer keeps ownership of its packed buffer, and the caller hands it back by passing exactly
// the pointer GetPackedBuffer returned. Null, a foreign address and a pointer into the middle of
// the buffer are refused with -1.
TEST(MsgkitPacker, FreePackedBufferAcceptsOnlyItsOwnBuffer) {
  auto packer = MakePacker();
  char other = 0;
  EXPECT_EQ(packer->FreePackedBuffer(nullptr), -1);
  packer->StartPacking();
  packer->DefineField("a", 'S', 255, 4);
  packer->PutString("x");
  packer->FinishPacking();
  void* buffer = packer->GetPackedBuffer();
  ASSERT_NE(buffer, nullptr);
  // Packed makes a copy, so these bytes remain valid for the later comparison after the buffer has
  // been freed.
  const std::string before = Packed(packer.get());
  EXPECT_EQ(packer->FreePackedBuffer(&other), -1);
  EXPECT_EQ(packer->FreePackedBuffer(static_cast<char*>(buffer) + 1), -1);
  EXPECT_EQ(packer->GetPackedBuffer(), buffer);  // a refused free changes nothing
  EXPECT_EQ(packer->FreePackedBuffer(buffer), 0);
  EXPECT_EQ(packer->GetPackedBuffer(), nullptr);
  EXPECT_EQ(packer->GetPackedLength(), 0);
  EXPECT_EQ(packer->FreePackedBuffer(buffer), -1);  // no double free
  // FinishPacking again offers the same record set once more.
  EXPECT_EQ(packer->FinishPacking(), 0);
  // Contents are compared, not addresses: freeing hides the buffer but does not discard the record
  // set, so a second FinishPacking can offer it again.
  EXPECT_EQ(Packed(packer.get()), before);
  // A new record set after a free reuses the storage.
  EXPECT_EQ(packer->FreePackedBuffer(packer->GetPackedBuffer()), 0);
  packer->StartPacking();
  packer->DefineField("b", 'I', 255, 4);
  packer->PutInteger(5);
  packer->FinishPacking();
  // at() throws when the row or column is missing, which fails the test instead of reading out of
  // range.
  EXPECT_EQ(DecodeSet(Packed(packer.get())).rows.at(0).at(0).integer, 5);
}

TEST(MsgkitPacker, ReusedAcrossRecordSetsKeepsItsBuffer) {
  auto packer = MakePacker();
  const void* first = nullptr;
  // Round 0 is the largest with 100 rows, and later rounds shrink to 96, so the storage grown at
  // first is enough for the rest. Rounds that grew instead could move the buffer and break the
  // address check.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    packer->StartPacking();
    EXPECT_EQ(packer->GetPackedBuffer(), nullptr);  // the previous set is gone
    packer->DefineField("code", 'S', 255, 4);
    packer->DefineField("round", 'I', 255, 4);
    for (int row = 0; row < 100 - round; ++row) {
      packer->PutString(std::to_string(row).c_str());
      packer->PutInteger(round);
    }
    ASSERT_EQ(packer->FinishPacking(), 0);
    if (round == 0) first = packer->GetPackedBuffer();
    EXPECT_EQ(packer->GetPackedBuffer(), first);  // smaller sets fit the same storage
    const RecordSet set = DecodeSet(Packed(packer.get()));
    ASSERT_EQ(set.rows.size(), static_cast<size_t>(100 - round));
    // Row texts count from 0, so the last is one less than the row count: round 2 writes 98 rows
    // and ends with "97".
    EXPECT_EQ(set.rows.back()[0].bytes, std::to_string(99 - round));
    EXPECT_EQ(set.rows.back()[1].integer, round);
  }
}

// Texts are copied a word at a time: every length around the word size, at
// every alignment, as the buffer's spare room runs out and it grows, must
// come back whole.
TEST(MsgkitPacker, TextsOfEveryLengthAndAlignmentAcrossBufferGrowth) {
  auto packer = MakePacker();
  packer->StartPacking();
  packer->DefineField("text", 'S', 255, 4);
  packer->DefineField("n", 'I', 255, 4);
  std::vector<std::string> texts;
  // Room for the longest case: offset 7, 40 characters and the terminator take 48 of the 72 bytes.
  char storage[64 + 8];
  for (int round = 0; round < 12; ++round) {
    for (size_t length = 0; length <= 40; ++length) {
      for (size_t offset = 0; offset < 8; ++offset) {
        std::string text;
        for (size_t i = 0; i < length; ++i) {
          // The remainder runs from 0 to 126, so the bytes lie between 0x80 and 0xFE. A zero among
          // them would end the text early.
          text.push_back(static_cast<char>(0x80 + (i + offset + round) % 0x7F));  // no zero
        }
        // The extra byte copies the terminator. Whatever lies after it is left over or not yet
        // set, so a copy that ran past the end would come back as a longer text. The next pass
        // overwrites storage, so the test also relies on PutString taking its own copy.
        std::memcpy(storage + offset, text.c_str(), length + 1);
        ASSERT_EQ(packer->PutString(storage + offset), 0);
        // The number is the row's own index, taken before push_back makes texts longer. Stored
        // right behind each text, it also shows whether a text spilled into its neighbour.
        ASSERT_EQ(packer->PutInteger(static_cast<int>(texts.size())), 0);
        texts.push_back(text);
      }
    }
  }
  ASSERT_EQ(packer->FinishPacking(), 0);
  const RecordSet set = DecodeSet(Packed(packer.get()));
  ASSERT_EQ(set.rows.size(), texts.size());
  for (size_t row = 0; row < texts.size(); ++row) {
    ASSERT_EQ(set.rows[row][0].bytes, texts[row]) << row;
    ASSERT_EQ(set.rows[row][1].integer, static_cast<int32_t>(row));
  }
}

#if defined(__unix__)
// A text that ends on the last byte of a page whose next page cannot be
// read: the block reads stay within the text's page (one block, two, or a
// strlen where a block would cross).
TEST(MsgkitPacker, TextEndingBeforeAnUnreadablePage) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* first = static_cast<char*>(mapped);
  // With the second page closed to access, reading even one byte past the terminator faults and
  // ends the test process.
  ASSERT_EQ(mprotect(first + page, page, PROT_NONE), 0);
  auto packer = MakePacker();
  packer->StartPacking();
  packer->DefineField("text", 'S', 255, 4);
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 40; ++length) {
    // Puts the terminator on the page's last byte. With a page of 4096 bytes and length 3, the
    // letters take offsets 4092 to 4094 and the terminator 4095.
    char* text = first + page - 1 - length;
    // The fill byte changes with the length, so texts from different rows cannot be confused. It
    // runs from 97 to 137 and is therefore not zero.
    std::memset(text, 'a' + static_cast<int>(length), length);
    text[length] = '\0';
    packer->PutString(text);
    // Copied at once, because the next, longer text overwrites the same bytes.
    texts.emplace_back(text, length);
  }
  packer->FinishPacking();
  const RecordSet set = DecodeSet(Packed(packer.get()));
  ASSERT_EQ(set.rows.size(), texts.size());
  for (size_t row = 0; row < texts.size(); ++row) EXPECT_EQ(set.rows[row][0].bytes, texts[row]);
  munmap(mapped, 2 * page);
}
#endif

// Wraps set in depth one-row record sets, each with one 'R' column.
std::string Nest(std::string set, int depth) {
  // One packer can build all the levels because Packed copies the bytes out before the next
  // StartPacking drops the buffer. A depth of 0 returns set unchanged.
  auto packer = MakePacker();
  for (int level = 0; level < depth; ++level) {
    packer->StartPacking();
    packer->DefineField("busi_data", 'R', static_cast<int>(set.size()), 0);
    packer->PutRaw(set.data(), static_cast<int>(set.size()));
    packer->FinishPacking();
    set = Packed(packer.get());
  }
  return set;
}

TEST(MsgkitPacker, NestedRecordSetsDecodeToTheDepthLimit) {
  auto inner = MakePacker();
  inner->StartPacking();
  inner->DefineField("stock_code", 'S', 255, 4);
  inner->PutString("600000");
  inner->FinishPacking();
  const std::string leaf = Packed(inner.get());

  // The limit counts wrappers around the leaf, so exactly kMaxNestingDepth of them still decode.
  const std::string deepest_allowed = Nest(leaf, msgkit::kMaxNestingDepth);
  RecordSet set;
  ASSERT_EQ(msgkit::DecodeRecordSet(deepest_allowed.data(), deepest_allowed.size(), &set),
            DecodeStatus::kOk);
  // Walks down through sets owned by their parents. It points into set, so the walk has to finish
  // before set is decoded into again below.
  const RecordSet* level = &set;
  for (int depth = 0; depth < msgkit::kMaxNestingDepth; ++depth) {
    ASSERT_EQ(level->rows.size(), 1u) << depth;
    // An assertion, because the next line follows the pointer.
    ASSERT_TRUE(level->rows[0][0].nested) << depth;
    level = level->rows[0][0].nested.get();
  }
  EXPECT_EQ(level->rows.at(0).at(0).bytes, "600000");

  // One wrapper more makes the whole decode fail, rather than leaving the innermost set as raw
  // bytes.
  const std::string too_deep = Nest(leaf, msgkit::kMaxNestingDepth + 1);
  EXPECT_EQ(msgkit::DecodeRecordSet(too_deep.data(), too_deep.size(), &set),
            DecodeStatus::kTooDeep);
  // The set still held the previous successful result, so empty rows show that a failed decode
  // clears its output.
  EXPECT_TRUE(set.rows.empty());
}

TEST(MsgkitPacker, DamagedNestedRecordSetStaysRaw) {
  // With depth 1 this is a valid record set around the plain bytes "payload", which need not be a
  // set themselves.
  std::string inner = Nest(std::string("payload"), 1);
  inner.pop_back();  // announces a record set but is not a whole one
  auto packer = MakePacker();
  packer->StartPacking();
  packer->DefineField("busi_data", 'R', 0, 0);
  packer->PutRaw(inner.data(), static_cast<int>(inner.size()));
  packer->FinishPacking();
  // Damage inside a raw value does not spoil the outer set, which must still decode with kOk. The
  // inner bytes come back exactly as given, without the one cut off, so a caller can still examine
  // them.
  const RecordSet set = DecodeSet(Packed(packer.get()));
  ASSERT_EQ(set.rows.size(), 1u);
  EXPECT_FALSE(set.rows[0][0].nested);
  EXPECT_EQ(set.rows[0][0].bytes, inner);
}

}  // namespace
