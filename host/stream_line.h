// One line of a recorded message stream, checked and read in one pass.
//
// A stream is what scanhost writes with --out: one JSON object a line,
//   {"function": N|null, "data": null|{"columns": [...], "rows": [...]}|{"error", "hex"}}
//   {"error": NAME, "hex": "..."}        a message that did not decode
//   {"day": YYYYMMDD}                    the day marker of a replay over days
// ScanStreamLine checks that the line is JSON (strings, escapes, UTF-8,
// numbers, nesting) and has this shape, and reads what identifies the
// message: its function, its layout (LayoutOf) and its key, the raw JSON
// texts of the key columns of its first row (stock_code for 112205 and 112206,
// exchange_type and stock_code for 112229, main_stockcode for 112218;
// other functions have none). Views point into the line. Nothing is
// allocated for a line whose key has one row; nothing throws but
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The kinds of message layout that share a function number, told apart by
// their columns.
enum class Layout {
  kPlain,  // the function's one layout
  kEtf,    // 112206 of the ETF files
  kPcf,    // 112206 of the PCF files: it has "data_src"
  kC1,     // 112229 of the C1 files
  kC2,     // 112229 of the C2 files: it has "redemption_date"
  kUndecoded,
};
const char* LayoutName(Layout layout);

// Function numbers whose messages have keys.
constexpr int64_t kFunctionEtfInfo = 112205;
constexpr int64_t kFunctionEtfComponents = 112206;
constexpr int64_t kFunctionAnnouncement = 112218;
constexpr int64_t kFunctionFundParameters = 112229;

// The most key columns a function's messages have.
constexpr size_t kMaxKeyColumns = 2;
// The key columns of a function's messages (at most kMaxKeyColumns),
// empty when it has none.
std::vector<std::string_view> KeyColumnsOf(std::optional<int64_t> function);
// The key column of the inner record sets of a function's messages.
std::string_view InnerKeyColumnOf(std::optional<int64_t> function);
Layout LayoutOf(std::optional<int64_t> function, const std::vector<std::string_view>& names);

struct StreamLine {
  bool day_marker = false;
  int64_t day = 0;  // the marker's day
  std::optional<int64_t> function;
  bool undecoded = false;  // a message, or its data, that did not decode
  Layout layout = Layout::kPlain;
  // The raw texts of the key columns of the first row, "\x1f" between
  // them; the whole line for an undecoded message.
  std::string key;
};

struct ScanError {
  std::string reason;
  size_t offset = 0;  // byte of the line where it was found
};

// Reads line (without its line end) into *out. False with *error set when
// it is not JSON or not a line of the host's stream. ScanHead reads as far
// as the identity goes (the columns and the key columns of the first row)
// and checks only that much: for a line whose remaining bytes are compared
// whole with another's.
class StreamLineScanner {
 public:
  bool Scan(std::string_view line, StreamLine* out, ScanError* error) {
    return Read(line, true, out, error);
  }
  bool ScanHead(std::string_view line, StreamLine* out, ScanError* error) {
    return Read(line, false, out, error);
  }

 private:
  class Cursor;
  // A column list read before, with what was read from it.
  struct KnownColumns {
    std::optional<int64_t> function;
    std::string text;                     // the array's bytes
    std::vector<std::string_view> names;  // into text
    std::vector<size_t> key_columns;
    Layout layout = Layout::kPlain;
  };

  bool Read(std::string_view line, bool whole, StreamLine* out, ScanError* error);
  // The column list at the cursor: names_, key_columns_ and layout_.
  bool ReadColumns(Cursor* cursor, std::optional<int64_t> function);

  std::vector<std::string_view> names_;  // the columns of the current line
  std::vector<size_t> key_columns_;      // the key columns' indexes in names_
  Layout layout_ = Layout::kPlain;
  std::vector<KnownColumns> known_;
  size_t next_known_ = 0;  // the one to replace when known_ is full
};

}  // namespace host
