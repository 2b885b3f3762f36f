/*
 * Builds a fixed message in three layers and turns bytes into hex. An inner record set is packed
 * and finished first, its bytes become one raw value of an outer record set, and the outer bytes
 * become the business data item of a message. The encoded message is copied into a string before
 * the objects are released.
 */
#include "msgkit/tools/golden_message.h"

#include "sdk/msgkit_api.h"

namespace msgkit_golden {

std::string BuildGoldenMessage() {
  sdk::IPacker* inner = NewPacker(sdk::kPackerVersion);
  sdk::IPacker* outer = NewPacker(sdk::kPackerVersion);
  sdk::IESBMessage* message = NewESBMessage(0);
  std::string encoded;
  if (inner != nullptr && outer != nullptr && message != nullptr) {
    inner->AddReference();
    outer->AddReference();
    message->AddReference();

    inner->StartPacking();
    inner->DefineField("stock_name", 'S', 255, 4);
    inner->DefineField("flag", 'C', 255, 4);
    inner->DefineField("amount", 'I', 255, 4);
    inner->DefineField("ratio", 'F', 255, 4);
    inner->DefineField("blob", 'R', 255, 4);
    inner->DefineField("price_text", 'S', 255, 4);
    // Row 1: every Put into its own type letter.
    inner->PutString("\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0");  // a bank's name in GBK
    inner->PutChar('1');
    inner->PutInteger(-5400);
    inner->PutDouble(0.1);
    // The length is passed explicitly because the first byte is zero and would end a text.
    inner->PutRaw("\x00\x01\xFF", 3);
    // Lands in the 'S' column "price_text", so the column's scale of 4 gives 2548887.7050.
    inner->PutDouble(2548887.705);
    // Row 2: conversions into each letter.
    inner->PutInteger(600000);       // 'S' decimal text
    inner->PutString("Yes");         // 'C' first byte
    // Leading spaces are skipped and parsing stops at the first letter, giving 123.
    inner->PutString("  +123abc");   // 'I' like atoi
    inner->PutString("2.832e1xyz");  // 'F' like atof
    inner->PutDouble(-0.00005);      // 'R' "%.*f" text
    inner->PutChar('\0');            // 'S' empty text
    // Row 3: partial, padded with empty values at FinishPacking.
    inner->PutString("delete");
    // Five columns are padded here, so row 3 takes 10 + 1 + 4 + 8 + 4 + 4 = 31 bytes.
    inner->FinishPacking();

    outer->StartPacking();
    outer->DefineField("exchange_type", 'S', 255, 4);
    outer->DefineField("stock_code", 'S', 255, 4);
    outer->DefineField("channel_type", 'C', 255, 4);
    // The inner set must be finished by now, as its length reads 0 before that.
    outer->DefineField("busi_data", 'R', inner->GetPackedLength(), 4);
    outer->PutString("1");
    outer->PutString("510050");
    outer->PutChar('0');
    outer->PutRaw(inner->GetPackedBuffer(), inner->GetPackedLength());
    outer->FinishPacking();

    message->PrepareMessage(0, 112206);
    message->GetItem(sdk::kTagBusinessData)
        ->SetItemRaw(outer->GetPackedBuffer(), outer->GetPackedLength());
    int length = 0;
    const void* bytes = message->GetEncodedBuffer(&length);
    if (bytes != nullptr && length > 0) {
      encoded.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
    }
  }
  // Each pointer is tested separately, since one creation can fail while the others succeed.
  if (message != nullptr) message->Release();
  if (outer != nullptr) outer->Release();
  if (inner != nullptr) inner->Release();
  return encoded;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the cast a byte such as 0xC6 could be negative and index outside kDigits; as
    // unsigned it gives 12 and 6, "c6".
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

}  // namespace msgkit_golden
