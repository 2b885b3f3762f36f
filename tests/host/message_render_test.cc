// MessageRenderer, which writes a message's JSON straight from the decoded
// buffer, against the tree it replaced (DecodeMessage, RecordSetToJson,
// DumpJsonLine): the same bytes for messages msgkit encodes, for every
// damaged copy of them, and facts that never leak from one message into
// the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/message_json.h"
#include "msgkit/decoder.h"
#include "sdk/msgkit_api.h"
#include "tests/support/record_set_json.h"

namespace host {
namespace {

// The line as the tree gave it.
std::string TreeLine(const std::string& bytes) {
  // Both failures share this shape: a whole message that does not decode, and business data inside
  // a message that does.
  const auto error = [&](msgkit::DecodeStatus status, const std::string& hex_of) {
    return Json{{"error", msgkit::DecodeStatusName(status)}, {"hex", HexOf(hex_of)}};
  };
  msgkit::Message message;
  const msgkit::DecodeStatus status = msgkit::DecodeMessage(bytes.data(), bytes.size(), &message);
  if (status != msgkit::DecodeStatus::kOk) return DumpJsonLine(error(status, bytes));
  Json object;
  // A message without a function number still gets the key, with null as its value, so the line
  // keeps its shape.
  object["function"] = message.function ? Json(*message.function) : Json(nullptr);
  // Three cases, tried in this order: business data that decoded as a record set, business data
  // that is there but did not, and no business data at all.
  if (message.data) {
    object["data"] = RecordSetToJson(*message.data);
  } else if (const msgkit::Item* item = message.Find(sdk::kTagBusinessData)) {
    // A status of kOk without a record set means the decoder noted no failure of its own, so the
    // item is reported as kBadType. Only a raw item has bytes to show; for another kind the hex is
    // made from an empty string.
    object["data"] =
        error(message.data_status == msgkit::DecodeStatus::kOk ? msgkit::DecodeStatus::kBadType
                                                               : message.data_status,
              item->kind == msgkit::Item::Kind::kRaw ? item->raw : "");
  } else {
    object["data"] = nullptr;
  }
  return DumpJsonLine(object);
}

using Fill = std::function<void(sdk::IPacker*)>;

// Runs fill between StartPacking and FinishPacking, so a caller only defines its columns and puts
// its values. The result is an empty string when no packer can be made.
std::string Packed(const Fill& fill) {
  sdk::IPacker* packer = NewPacker(sdk::kPackerVersion);
  if (packer == nullptr) return {};
  packer->AddReference();
  packer->StartPacking();
  fill(packer);
  packer->FinishPacking();
  // The length is passed because packed bytes may hold zeros, and the copy is made before Release
  // so that the result does not depend on the packer's life.
  std::string bytes(static_cast<const char*>(packer->GetPackedBuffer()),
                    static_cast<size_t>(packer->GetPackedLength()));
  packer->Release();
  return bytes;
}

// Wraps packed data in a message the way a sender would, through the public interface. It returns
// an empty string when no message can be made or nothing was encoded, which SameBytesAsTheTree
// checks for before it renders.
std::string Encoded(int function, const std::string& data) {
  sdk::IESBMessage* message = NewESBMessage(0);
  if (message == nullptr) return {};
  message->AddReference();
  message->PrepareMessage(0, function);
  message->GetItem(sdk::kTagBusinessData)->SetItemRaw(data.data(), static_cast<int>(data.size()));
  message->GetItem(sdk::kTagFunction)->SetItemInteger(function, 0);
  int length = 0;
  const void* bytes = message->GetEncodedBuffer(&length);
  // The encoded bytes are copied while the message is still held; Release comes after. A null
  // buffer or a length of zero gives an empty string.
  std::string encoded =
      bytes != nullptr && length > 0 ? std::string(static_cast<const char*>(bytes), length) : "";
  message->Release();
  return encoded;
}

// Texts: every byte alone, every pair of a spread of lead bytes, and what
// JSON escapes.
std::vector<std::string> Texts() {
  // The last four entries put a high byte where a two-byte character may be incomplete or wrong:
  // alone, at the end after ASCII, before 0x7f, and in a run of three.
  std::vector<std::string> texts = {"",
                                    "510050",
                                    "C:\\day\\x",
                                    "\"quoted\"\t\r\n\x01\x1f\x7f",
                                    "\xC9\xCF\xBA\xA3\xD6\xA4\xC8\xAF",
                                    "\x81",
                                    "a\x81",
                                    "\x81\x7f",
                                    "\xFF\xFE\xFE"};
  // Zero is left out because PutString takes a C string and would end there. The "x" gives a high
  // byte something to be wrongly joined with.
  for (int b = 1; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)) + "x");
  // Each lead byte gives one text of 255 pairs, 510 bytes long. With the 9 texts above and the 255
  // of the loop before, Texts returns 274.
  for (int lead : {0x80, 0x81, 0xA1, 0xA2, 0xAA, 0xB0, 0xD7, 0xF8, 0xFE, 0xFF}) {
    std::string pairs;
    for (int trail = 1; trail < 256; ++trail) {
      pairs.push_back(static_cast<char>(lead));
      pairs.push_back(static_cast<char>(trail));
    }
    texts.push_back(pairs);
  }
  return texts;
}

std::vector<double> Numbers() {
  // Values at the edges of number formatting: the sign of zero, very large and very small
  // exponents, the smallest subnormal 5e-324, an integer too long for a double to hold exactly,
  // and NaN and the infinities, for which JSON has no number.
  std::vector<double> numbers = {0.0,
                                 -0.0,
                                 1.0,
                                 -2.25,
                                 0.1,
                                 2.832,
                                 53348.71,
                                 1e300,
                                 1e-300,
                                 5e-324,
                                 123456789012345678.0,
                                 1e21,
                                 1e-7,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
  // A fixed start makes the 200 patterns the same on each run, so a failure can be repeated. The
  // multiplication below is meant to overflow: unsigned arithmetic wraps modulo 2^64.
  uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    double number;
    // Copying the bits, not converting the value, reaches doubles of any exponent, NaN among them.
    // That is no trouble for the test, since it compares written lines and NaN is never compared
    // as a number.
    std::memcpy(&number, &bits, sizeof number);
    numbers.push_back(number);
  }
  return numbers;
}

std::vector<std::string> Messages() {
  // Values go in row by row in the order of the columns, so these four over two columns make two
  // rows. The set is used as an 'R' value of the first message below.
  const std::string basket = Packed([](sdk::IPacker* p) {
    p->DefineField("stock_code", 'S', 6, 0);
    p->DefineField("amount", 'I', 10, 0);
    p->PutString("600000");
    p->PutInteger(100);
    p->PutString("\xC6\xD6\xB7\xA2");
    p->PutInteger(std::numeric_limits<int32_t>::min());
  });
  std::vector<std::string> messages;
  // This message has to stay first: DamagedCopiesGiveTheSameBytesAsTheTree takes Messages()[0] for
  // its nested record sets.
  messages.push_back(Encoded(112206, Packed([&](sdk::IPacker* p) {
                               p->DefineField("exchange_type", 'S', 255, 4);
                               p->DefineField("flag", 'C', 1, 0);
                               p->DefineField("count", 'I', 10, 0);
                               p->DefineField("basket", 'R', 0, 0);
                               p->DefineField("blob", 'R', 0, 0);
                               for (int row = 0; row < 3; ++row) {
                                 // The conditions spread the special values over the rows: row 0
                                 // holds "1", 'Y' and 0, row 1 a backslash, a double quote and -1,
                                 // row 2 a backslash, 'Y' and the largest int32_t.
                                 p->PutString(row == 0 ? "1" : "\\");
                                 p->PutChar(row == 1 ? '"' : 'Y');
                                 p->PutInteger(row == 2 ? std::numeric_limits<int32_t>::max()
                                                        : -row);
                                 p->PutRaw(basket.data(), static_cast<int>(basket.size()));
                                 // The size is given by hand because the value starts with a zero
                                 // byte, at which a C string would end.
                                 p->PutRaw("\x00\x01\xAB", 3);
                               }
                             })));
  // One text column with one row for each of the 274 texts. The column name has high bytes too, so
  // names as well as values are compared outside ASCII.
  messages.push_back(Encoded(112205, Packed([](sdk::IPacker* p) {
                               p->DefineField("\xC3\xFB\xB3\xC6", 'S', 32, 0);
                               for (const std::string& text : Texts()) p->PutString(text.c_str());
                             })));
  messages.push_back(Encoded(112218, Packed([](sdk::IPacker* p) {
                               p->DefineField("price", 'F', 15, 3);
                               for (double number : Numbers()) p->PutDouble(number);
                             })));
  // A column list without a single row.
  messages.push_back(
      Encoded(112229, Packed([](sdk::IPacker* p) { p->DefineField("empty", 'S', 1, 0); })));
  return messages;
}

TEST(MessageRender, SameBytesAsTheTree) {
  // One renderer and one result serve all messages, so anything left over from the message before
  // would show up in the next line.
  MessageRenderer renderer;
  RenderedMessage rendered;
  for (const std::string& message : Messages()) {
    // Without this check a helper that failed would hand an empty string to both sides, and they
    // could agree on an error line.
    ASSERT_FALSE(message.empty());
    renderer.Render(message.data(), message.size(), &rendered);
    EXPECT_TRUE(rendered.decoded);
    EXPECT_EQ(rendered.line, TreeLine(message));
  }
}

// Every cut and a spread of byte changes: error objects, record sets that
// no longer decode, 'R' values that stop being record sets.
TEST(MessageRender, DamagedCopiesGiveTheSameBytesAsTheTree) {
  MessageRenderer renderer;
  RenderedMessage rendered;
  const std::string message = Messages()[0];
  // The bounds take in both ends: size 0 is an empty buffer and the last size is the undamaged
  // message.
  for (size_t size = 0; size <= message.size(); ++size) {
    const std::string cut = message.substr(0, size);
    renderer.Render(cut.data(), cut.size(), &rendered);
    ASSERT_EQ(rendered.line, TreeLine(cut)) << "cut at " << size;
  }
  for (size_t at = 0; at < message.size(); ++at) {
    // The masks flip the lowest bit, the highest bit and all bits. A byte 0x53, 'S', becomes 0x52,
    // which is 'R', then 0xD3, then 0xAC.
    for (unsigned char change : {0x01, 0x80, 0xFF}) {
      // Each change starts from a fresh copy, so exactly one byte differs from the good message.
      std::string changed = message;
      changed[at] = static_cast<char>(changed[at] ^ change);
      renderer.Render(changed.data(), changed.size(), &rendered);
      ASSERT_EQ(rendered.line, TreeLine(changed)) << "byte " << at << " ^ " << int{change};
    }
  }
  // RenderError writes into the result the loops used, so its line must replace the one from the
  // last damaged copy.
  renderer.RenderError(msgkit::DecodeStatus::kBadLength, "", &rendered);
  EXPECT_EQ(rendered.line, R"({"error": "bad_length", "hex": ""})");
}

// A renderer keeps the JSON of the column lists it has written and copies
// it when a list comes again: lists that differ in one name byte, a name's
// length, a type, a width, a scale or a column, and more lists than it
// keeps, each come out as the tree writes them, in any order and again.
TEST(MessageRender, ColumnListsThatDifferInOneThingAreNotTakenForEachOther) {
  struct Column {
    std::string name;
    char type;
    int width;
    int scale;
  };
  const std::vector<Column> base = {{"stock_code", 'S', 6, 0}, {"amount", 'I', 10, 2}};
  // The starting lists are the base, a list without columns, and the base without its second
  // column, which is a prefix of the base.
  std::vector<std::vector<Column>> lists = {base, {}, {base[0]}};
  for (size_t c = 0; c < base.size(); ++c) {
    std::vector<Column> list = base;
    // Changes a name but not its length: "stock_code" becomes "stock_codd" and "amount" becomes
    // "amounu".
    list[c].name.back() ^= 0x01;
    lists.push_back(list);
    list = base;
    list[c].name += "x";
    lists.push_back(list);
    list = base;
    list[c].name.pop_back();
    lists.push_back(list);
    list = base;
    // 'S' turns into 'C' and 'I' into 'F', so four types occur in the lists. The fill below needs
    // a Put call for each of them, or a row would lack a value.
    list[c].type = list[c].type == 'S' ? 'C' : 'F';
    lists.push_back(list);
    list = base;
    ++list[c].width;
    lists.push_back(list);
    list = base;
    ++list[c].scale;
    lists.push_back(list);
  }
  // The added column repeats "amount" exactly, so this list has the base as its prefix and the
  // same name twice.
  std::vector<Column> longer = base;
  longer.push_back({"amount", 'I', 10, 2});
  lists.push_back(longer);
  // These bring the total to 40: three to start with, six variants of each of the two base
  // columns, the longer one, and 24 here.
  for (int n = 0; n < 24; ++n) lists.push_back({{"column" + std::to_string(n), 'S', 4, 0}});

  const auto message = [](const std::vector<Column>& columns, bool nested) {
    const auto fill = [&columns](sdk::IPacker* p) {
      for (const Column& column : columns) {
        p->DefineField(column.name.c_str(), column.type, column.width, column.scale);
      }
      // One value for each column, in column order, makes a single row. The empty list puts
      // nothing.
      for (const Column& column : columns) {
        if (column.type == 'I') p->PutInteger(7);
        if (column.type == 'F') p->PutDouble(0.5);
        if (column.type == 'C') p->PutChar('Y');
        if (column.type == 'S') p->PutString("600000");
      }
    };
    if (!nested) return Encoded(112206, Packed(fill));
    // The same list inside an outer set whose own list is another.
    const std::string inner = Packed(fill);
    return Encoded(112206, Packed([&](sdk::IPacker* p) {
                     // The outer list starts with the base's first column, so it parts from the
                     // base only at its second column.
                     p->DefineField("stock_code", 'S', 6, 0);
                     p->DefineField("basket", 'R', 0, 0);
                     p->PutString("510050");
                     p->PutRaw(inner.data(), static_cast<int>(inner.size()));
                   }));
  };
  MessageRenderer renderer;
  RenderedMessage rendered;
  // The second round meets each list again after all the others have been through the renderer.
  for (int round = 0; round < 2; ++round) {
    for (size_t l = 0; l < lists.size(); ++l) {
      for (bool nested : {false, true}) {
        // Twice in a row, then the next list.
        for (int time = 0; time < 2; ++time) {
          const std::string bytes = message(lists[l], nested);
          renderer.Render(bytes.data(), bytes.size(), &rendered);
          ASSERT_EQ(rendered.line, TreeLine(bytes))
              << "round " << round << ", list " << l << (nested ? ", nested" : "");
        }
      }
    }
  }
}

// What the day report takes from a message, and that a reused
// RenderedMessage forgets it at the next one.
TEST(MessageRender, FactsOfEachMessageAlone) {
  const std::string inner = Packed([](sdk::IPacker* p) {
    p->DefineField("stock_code", 'S', 6, 0);
    p->PutString("600000");
    p->PutString("600004");
  });
  const std::string c2 = Encoded(112229, Packed([&](sdk::IPacker* p) {
                                   p->DefineField("exchange_type", 'S', 4, 0);
                                   p->DefineField("tradingday", 'I', 8, 0);
                                   p->DefineField("redemption_date", 'S', 8, 0);
                                   p->DefineField("stock_code", 'S', 6, 0);
                                   p->DefineField("basket", 'R', 0, 0);
                                   // Only row 0 has exchange "2" and code "159915", and the day
                                   // grows by one a row, so the expected values below show that
                                   // the facts come from the first row.
                                   for (int row = 0; row < 3; ++row) {
                                     p->PutString(row == 0 ? "2" : "1");
                                     p->PutInteger(20261221 + row);
                                     p->PutString("20261225");
                                     p->PutString(row == 0 ? "159915" : "159920");
                                     p->PutRaw(inner.data(), static_cast<int>(inner.size()));
                                   }
                                 }));
  const std::string plain = Encoded(112205, Packed([](sdk::IPacker* p) {
                                      p->DefineField("tradingday", 'S', 8, 0);
                                      p->PutString("20261221");
                                    }));
  MessageRenderer renderer;
  RenderedMessage rendered;
  renderer.Render(c2.data(), c2.size(), &rendered);
  EXPECT_EQ(rendered.function, 112229);
  // Three outer rows with two inner rows each give 6; the outer rows are not added.
  EXPECT_EQ(rendered.rows, 6);  // the inner rows of the three baskets
  EXPECT_EQ(rendered.tradingday, 20261221);
  EXPECT_EQ(rendered.exchange_type, "2");
  EXPECT_EQ(rendered.stock_code, "159915");  // the first row's, not an inner one
  EXPECT_TRUE(rendered.redemption_dates);

  renderer.Render(plain.data(), plain.size(), &rendered);
  EXPECT_TRUE(rendered.decoded);
  EXPECT_EQ(rendered.function, 112205);
  // No column holds a nested set here, so the message's own single row is counted.
  EXPECT_EQ(rendered.rows, 1);
  EXPECT_FALSE(rendered.tradingday.has_value());  // a text column is no trading day
  EXPECT_EQ(rendered.exchange_type, "");
  EXPECT_EQ(rendered.stock_code, "");
  EXPECT_FALSE(rendered.redemption_dates);
  // The reused renderer must write the same line as the free function does for this message alone.
  EXPECT_EQ(rendered.line, RenderMessage(plain.data(), plain.size()).line);

  // A single byte does not decode, so the function and the row count of the message before must be
  // gone.
  renderer.Render("\x01", 1, &rendered);
  EXPECT_FALSE(rendered.decoded);
  EXPECT_FALSE(rendered.function.has_value());
  EXPECT_EQ(rendered.rows, 0);
}

}  // namespace
}  // namespace host
