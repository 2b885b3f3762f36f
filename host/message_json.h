// Rendering of the module's messages as JSON lines.
//
// One message becomes one JSON object on one line:
//   {"function": 112205, "data": {"columns": [...], "rows": [[...], ...]}}
// Columns are {"name", "type", "width", "scale"}; row values follow their
// column's type: 'S' and 'C' strings, 'I' integers, 'F' numbers (NaN and
// the infinities, which JSON has no numbers for, as the strings "NaN",
// "Infinity", "-Infinity"), 'R' a nested {"columns", "rows"} object when the
// bytes are a record set, else {"hex": "..."}. "function" is null when the
// message has no function item; "data" is null when it has no data item,
// and {"error": name, "hex": bytes} when the data item does not decode. A
// message that does not decode at all is {"error": name, "hex": bytes}.
// Texts are GBK and are shown with platform::GbkToUtf8(text, true): UTF-8,
// backslashes doubled, bytes that are not GBK as \xNN. Hex is lower case.
//
// The layout is fixed (": " after a key, ", " between items, no newline
// inside) and comes from this code alone, so the Linux and the Windows host
// write the same bytes for the same message. Nothing here throws for any
// input bytes except std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "msgkit/decoder.h"

namespace host {

using Json = nlohmann::ordered_json;

struct RenderedMessage {
  std::string line;                 // the JSON object, no newline
  bool decoded = false;             // the message itself decoded
  std::optional<int32_t> function;  // its function number, when it has one
  // The rows the message carried: those of its record set, or, for a record
  // set that wraps inner record sets in 'R' values (112206), the inner rows.
  int64_t rows = 0;
  // The first integer "tradingday" value of the record set, when it has one.
  std::optional<int64_t> tradingday;
  // What tells the senders of one function apart (the day report): the
  // first row's "exchange_type" and "stock_code" texts, and whether the
  // record set has a "redemption_date" column (the C2 layout of 112229).
  std::string exchange_type;
  std::string stock_code;
  bool redemption_dates = false;
};

// Renders message after message straight from the decoded buffer into the
// line, in one pass and without a tree. A renderer keeps its storage (the
// reader's views, the GBK pairs it has converted), and a RenderedMessage
// handed back to it keeps its line's: once they have seen the largest
// message, rendering allocates nothing. Not for two threads at once.
class MessageRenderer {
 public:
  MessageRenderer();
  ~MessageRenderer();
  MessageRenderer(const MessageRenderer&) = delete;
  MessageRenderer& operator=(const MessageRenderer&) = delete;

  // Replaces *out with the message of the size bytes at data (null data
  // counts as no bytes).
  void Render(const void* data, size_t size, RenderedMessage* out);
  // Replaces *out with the error object {"error": name, "hex": bytes}.
  void RenderError(msgkit::DecodeStatus status, std::string_view bytes, RenderedMessage* out);
  // The same without copying the line: it is returned, valid until the
  // renderer's next call, and facts->line is left empty.
  std::string_view RenderInPlace(const void* data, size_t size, RenderedMessage* facts);
  std::string_view RenderErrorInPlace(msgkit::DecodeStatus status, std::string_view bytes,
                                      RenderedMessage* facts);

 private:
  class Writer;

  msgkit::MessageReader reader_;
  std::unique_ptr<Writer> writer_;
};

// One message, with a renderer of its own.
RenderedMessage RenderMessage(const void* data, size_t size);

std::string HexOf(std::string_view bytes);

// The fixed one-line layout described above, for any JSON value. Strings
// that are not valid UTF-8 get U+FFFD for the bad bytes.
std::string DumpJsonLine(const Json& value);

}  // namespace host
