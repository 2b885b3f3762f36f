// Rendering of decoded messages as JSON lines.
#include "host/message_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "tests/support/record_set_json.h"

#if defined(VONMAR_HAVE_MSGKIT)
#include "sdk/msgkit_api.h"
#endif

namespace host {
namespace {

// Width and scale appear in the JSON of each column, so the defaults 10 and 0 show up in expected
// text wherever a test leaves them out.
msgkit::Column Col(const std::string& name, char type, int width = 10, int scale = 0) {
  msgkit::Column column;
  column.name = name;
  column.type = type;
  column.width = width;
  column.scale = scale;
  return column;
}

msgkit::Value Str(char type, const std::string& bytes) {
  msgkit::Value value;
  value.type = type;
  value.bytes = bytes;
  return value;
}

msgkit::Value Int(int32_t integer) {
  msgkit::Value value;
  value.type = 'I';
  value.integer = integer;
  return value;
}

msgkit::Value Num(double number) {
  msgkit::Value value;
  value.type = 'F';
  value.number = number;
  return value;
}

// Builds an R value that has both raw bytes and a decoded record set. The word `packed` must not
// appear in the output, because the nested set is rendered in place of the bytes.
msgkit::Value Nested(msgkit::RecordSet set) {
  msgkit::Value value;
  value.type = 'R';
  value.bytes = "packed";
  value.nested = std::make_shared<msgkit::RecordSet>(std::move(set));
  return value;
}

TEST(MessageJson, RecordSetWithEveryTypeLetter) {
  msgkit::RecordSet inner;
  inner.columns = {Col("stock_code", 'S', 6), Col("amount", 'I', 12)};
  inner.rows = {{Str('S', "510051"), Int(100)}, {Str('S', "600000"), Int(-3)}};

  msgkit::RecordSet set;
  set.columns = {Col("exchange_type", 'S', 255, 4), Col("flag", 'C', 1),   Col("count", 'I', 10),
                 Col("price", 'F', 15, 3),          Col("basket", 'R', 0), Col("blob", 'R', 0)};
  // The last value has type R but no nested set, so it falls back to a hex object. Its length is
  // given explicitly because the bytes begin with a zero, which would otherwise end the string at
  // once.
  set.rows = {{Str('S', "1"), Str('C', "Y"), Int(2147483647), Num(1.5), Nested(inner),
               Str('R', std::string("\x00\x01\xAB\xFF", 4))}};

  // The full text is compared, so the order of the keys and the space after each comma and colon
  // are part of the format.
  EXPECT_EQ(DumpJsonLine(RecordSetToJson(set)),
            R"({"columns": [{"name": "exchange_type", "type": "S", "width": 255, "scale": 4}, )"
            R"({"name": "flag", "type": "C", "width": 1, "scale": 0}, )"
            R"({"name": "count", "type": "I", "width": 10, "scale": 0}, )"
            R"({"name": "price", "type": "F", "width": 15, "scale": 3}, )"
            R"({"name": "basket", "type": "R", "width": 0, "scale": 0}, )"
            R"({"name": "blob", "type": "R", "width": 0, "scale": 0}], )"
            R"("rows": [["1", "Y", 2147483647, 1.5, )"
            R"({"columns": [{"name": "stock_code", "type": "S", "width": 6, "scale": 0}, )"
            R"({"name": "amount", "type": "I", "width": 12, "scale": 0}], )"
            R"("rows": [["510051", 100], ["600000", -3]]}, )"
            R"({"hex": "0001abff"}]]})");
}

// Backslashes are escaped twice, once by the text conversion and once by JSON. A stray byte 0x81
// becomes \x81 and is written with two backslashes, while a real backslash is doubled first and is
// written with four, so a reader can tell the two apart.
TEST(MessageJson, TextsTable) {
  const struct {
    const char* name;
    // A std::string because one case holds a zero byte in the middle, which a plain C string would
    // cut off.
    std::string gbk;
    std::string json;
  } cases[] = {
      {"GBK shown as UTF-8", "\xC9\xCF\xBA\xA3", "\"\xE4\xB8\x8A\xE6\xB5\xB7\""},
      {"lone lead byte escaped", "a\x81", R"("a\\x81")"},
      {"0xFF escaped", "\xFF", R"("\\xFF")"},
      {"backslash doubled", "C:\\x", R"("C:\\\\x")"},
      {"quote and control bytes escaped by JSON", "\"\n\t", R"("\"\n\t")"},
      {"zero byte kept", std::string("a\0b", 3), R"("a\u0000b")"},
      {"empty", "", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    msgkit::RecordSet set;
    // The same bytes serve as column name and as value, since both must go through the same
    // conversion.
    set.columns = {Col(c.gbk, 'S')};
    set.rows = {{Str('S', c.gbk)}};
    const Json json = RecordSetToJson(set);
    EXPECT_EQ(DumpJsonLine(json["columns"][0]["name"]), c.json);
    EXPECT_EQ(DumpJsonLine(json["rows"][0][0]), c.json);
  }
}

// JSON has no number form for NaN or the infinities, so these become strings, while finite values
// stay numbers and 0.0 keeps its decimal part.
TEST(MessageJson, NumbersTable) {
  const struct {
    double number;
    const char* json;
  } cases[] = {
      {0.0, "0.0"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::quiet_NaN(), R"("NaN")"},
      {std::numeric_limits<double>::infinity(), R"("Infinity")"},
      {-std::numeric_limits<double>::infinity(), R"("-Infinity")"},
  };
  for (const auto& c : cases) {
    msgkit::RecordSet set;
    set.columns = {Col("f", 'F')};
    set.rows = {{Num(c.number)}};
    EXPECT_EQ(DumpJsonLine(RecordSetToJson(set)["rows"][0][0]), c.json) << c.number;
  }
}

TEST(MessageJson, LayoutIsOneLine) {
  const Json value =
      Json{{"a", Json::array({1, "x", nullptr})}, {"b", Json::object()}, {"c", Json::array()}};
  EXPECT_EQ(DumpJsonLine(value), R"({"a": [1, "x", null], "b": {}, "c": []})");
  // Two lower-case digits for each byte, with the leading zero kept. 0x80 and 0xFE are negative
  // where char is signed, so they catch a conversion that extends the sign.
  EXPECT_EQ(HexOf(std::string("\x00\x7F\x80\xFE", 4)), "007f80fe");
}

TEST(MessageJson, UndecodableBytesGiveAnErrorObject) {
  const std::string garbage = "\x01\x02\x03";
  const RenderedMessage rendered = RenderMessage(garbage.data(), garbage.size());
  EXPECT_FALSE(rendered.decoded);
  EXPECT_FALSE(rendered.function.has_value());
  // Json::parse throws on malformed text, so reaching the next line already shows that the error
  // line is valid JSON.
  const Json parsed = Json::parse(rendered.line);
  EXPECT_TRUE(parsed.contains("error"));
  EXPECT_EQ(parsed["hex"], "010203");
  // The line comes without its newline; whoever writes it out has to add one.
  EXPECT_EQ(rendered.line.find('\n'), std::string::npos);

  // A null pointer is treated as no bytes whatever size is given, so the hex text is empty and the
  // 5 is not trusted.
  const RenderedMessage empty = RenderMessage(nullptr, 5);
  EXPECT_FALSE(empty.decoded);
  EXPECT_EQ(Json::parse(empty.line)["hex"], "");
}

// Every prefix of a message is rendered without reading past it.
TEST(MessageJson, TruncatedMessagesRenderAsErrors) {
  const std::string garbage(64, '\x08');
  for (size_t size = 0; size <= garbage.size(); ++size) {
    // Copied into a buffer of exactly this size. Reading one byte too far then leaves the
    // allocation, where a memory checker can report it; in the original string the next byte would
    // still be readable.
    std::vector<char> exact(garbage.begin(), garbage.begin() + size);
    const RenderedMessage rendered = RenderMessage(exact.data(), exact.size());
    EXPECT_NO_THROW(Json::parse(rendered.line)) << size;
  }
}

#if defined(VONMAR_HAVE_MSGKIT)
// A message as the module builds it, encoded by msgkit itself.
std::string EncodeWithMsgkit(int function) {
  sdk::IPacker* inner = NewPacker(sdk::kPackerVersion);
  sdk::IPacker* outer = NewPacker(sdk::kPackerVersion);
  sdk::IESBMessage* message = NewESBMessage(0);
  // An empty result stands for failure, which the caller checks before using it.
  if (inner == nullptr || outer == nullptr || message == nullptr) return {};
  // Each of the three objects gets one reference here and gives it back with Release at the end.
  inner->AddReference();
  outer->AddReference();
  message->AddReference();

  inner->StartPacking();
  inner->DefineField("stock_code", 'S', 6, 0);
  inner->DefineField("amount", 'I', 10, 0);
  inner->PutString("600000");
  inner->PutInteger(100);
  // The inner set has to be finished before the outer one takes its packed buffer as the value of
  // basket.
  inner->FinishPacking();

  outer->StartPacking();
  outer->DefineField("exchange_type", 'S', 255, 4);
  outer->DefineField("name", 'S', 32, 0);
  outer->DefineField("flag", 'C', 1, 0);
  outer->DefineField("price", 'F', 15, 3);
  outer->DefineField("basket", 'R', 0, 0);
  outer->DefineField("blob", 'R', 0, 0);
  // The values follow the order of the field definitions, one Put call for each of the six fields,
  // with a call that suits the field's type letter.
  outer->PutString("1");
  outer->PutString("\xC9\xCF\xBA\xA3\x81");  // "上海" and a lone lead byte
  outer->PutChar('Y');
  outer->PutDouble(2.5);
  outer->PutRaw(inner->GetPackedBuffer(), inner->GetPackedLength());
  outer->PutRaw("\x01\x02", 2);
  outer->FinishPacking();

  message->PrepareMessage(0, function);
  message->GetItem(sdk::kTagBusinessData)
      ->SetItemRaw(outer->GetPackedBuffer(), outer->GetPackedLength());
  message->GetItem(sdk::kTagFunction)->SetItemInteger(function, 0);
  int length = 0;
  const void* bytes = message->GetEncodedBuffer(&length);
  // The bytes are copied out while the message still exists, because the pointer was obtained from
  // it and the objects are released next.
  std::string encoded =
      bytes != nullptr && length > 0 ? std::string(static_cast<const char*>(bytes), length) : "";
  message->Release();
  outer->Release();
  inner->Release();
  return encoded;
}

TEST(MessageJson, RendersMessageEncodedByMsgkit) {
  const std::string encoded = EncodeWithMsgkit(112206);
  ASSERT_FALSE(encoded.empty());
  const RenderedMessage rendered = RenderMessage(encoded.data(), encoded.size());
  ASSERT_TRUE(rendered.decoded) << rendered.line;
  ASSERT_TRUE(rendered.function.has_value());
  EXPECT_EQ(*rendered.function, 112206);
  // rfind with position 0 tests for a prefix: the function number comes first and the data follows
  // it.
  EXPECT_EQ(rendered.line.rfind(R"({"function": 112206, "data": {"columns": [)", 0), 0u)
      << rendered.line;
  const Json parsed = Json::parse(rendered.line);
  const Json& row = parsed["data"]["rows"][0];
  EXPECT_EQ(row[0], "1");
  // The two characters arrive as UTF-8. The lone lead byte arrives as the visible text \x81, with
  // one backslash, since parsing has removed the JSON escape.
  EXPECT_EQ(row[1], "\xE4\xB8\x8A\xE6\xB5\xB7\\x81");
  EXPECT_EQ(row[2], "Y");
  EXPECT_EQ(row[3], 2.5);
  // basket was packed as raw bytes but holds a complete record set, so it is shown as nested
  // columns and rows. blob, two bytes that form no record set, appears as hex.
  EXPECT_EQ(row[4]["rows"][0][0], "600000");
  EXPECT_EQ(row[4]["rows"][0][1], 100);
  EXPECT_EQ(row[5]["hex"], "0102");

  // A damaged copy still renders as one JSON object.
  for (size_t size = 0; size < encoded.size(); ++size) {
    std::vector<char> exact(encoded.begin(), encoded.begin() + size);
    const RenderedMessage cut = RenderMessage(exact.data(), exact.size());
    EXPECT_NO_THROW(Json::parse(cut.line)) << size;
  }
}
#endif

}  // namespace
}  // namespace host
