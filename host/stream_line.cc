/*
 * Reads one line of a recorded stream in a single forward pass, checking it as JSON and picking
 * out what identifies the message, without building a tree. Read walks the outer object with a
 * Cursor, whose readers return false on failure and keep the first reason and its offset. When it
 * meets the column list it calls ReadColumns, which leaves the names, the layout and the positions
 * of the key columns in members; Read then uses these to check row lengths and cut the key texts
 * out of the first row. The function must therefore stand before the data, and the columns before
 * the rows.
 */
#include "host/stream_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>

namespace host {
namespace {

// Deepest nesting of arrays and objects a line may have: a message is
// three record sets deep at most, each two levels.
constexpr int kMaxDepth = 64;
// Separators of the key text: between the columns of a row, between rows.
constexpr char kKeyColumnSeparator = '\x1f';
// Column lists kept for lines that repeat them: a stream has a few layouts.
constexpr size_t kKnownColumnLists = 8;

// Multiplying kOnes by a byte value copies that byte into all eight places of a word; kHighBits
// keeps the top bit of each place, where the tests below leave their answer.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// True when one of the eight bytes ends a plain run of a string: a quote,
// a backslash, a control character or a byte of a multi-byte character.
inline bool WordNeedsLook(uint64_t word) {
  // The XOR turns a matching byte into zero, and (x - 1) & ~x sets the top bit of a zero byte:
  // 0x22 ^ 0x22 = 0, 0 - 1 = 0xFF, top bit set. A borrow can also mark the byte above a match, but
  // only when there is a match, so the yes or no for the word is right. The control test works
  // alike: 0x1F - 0x20 borrows and is marked, 0x20 - 0x20 is not.
  const uint64_t quote = word ^ (kOnes * '"');
  const uint64_t backslash = word ^ (kOnes * '\\');
  const uint64_t zero_quote = (quote - kOnes) & ~quote;
  const uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
  const uint64_t control = (word - kOnes * 0x20) & ~word;
  return ((zero_quote | zero_backslash | control) & kHighBits) != 0 || (word & kHighBits) != 0;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kPlain:
      return "";
    case Layout::kEtf:
      return "ETF";
    case Layout::kPcf:
      return "PCF";
    case Layout::kC1:
      return "C1";
    case Layout::kC2:
      return "C2";
    case Layout::kUndecoded:
      return "undecoded";
  }
  return "";
}

// The order here is the order of the texts in the key, whatever order the message has its columns
// in. Read holds the values in an array of kMaxKeyColumns, so no list may be longer than that. An
// empty list means the key stays empty for decoded messages.
std::vector<std::string_view> KeyColumnsOf(std::optional<int64_t> function) {
  if (!function) return {};
  switch (*function) {
    case kFunctionEtfInfo:
    case kFunctionEtfComponents:
      return {"stock_code"};
    case kFunctionFundParameters:
      return {"exchange_type", "stock_code"};
    case kFunctionAnnouncement:
      return {"main_stockcode"};
    default:
      return {};
  }
}

// Every function but the announcement, and a missing function too, gets the component column;
// whether the record set has such a column is not looked at here.
std::string_view InnerKeyColumnOf(std::optional<int64_t> function) {
  return function && *function == kFunctionAnnouncement ? "stock_code" : "component_code_str";
}

// One telling column decides between the two layouts of a function; when it is absent the other
// layout is assumed, so an empty column list of the ETF components counts as kEtf.
Layout LayoutOf(std::optional<int64_t> function, const std::vector<std::string_view>& names) {
  if (!function) return Layout::kPlain;
  auto has = [&names](std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (*function == kFunctionEtfComponents) return has("data_src") ? Layout::kPcf : Layout::kEtf;
  if (*function == kFunctionFundParameters) {
    return has("redemption_date") ? Layout::kC2 : Layout::kC1;
  }
  return Layout::kPlain;
}

// A reader over one line's bytes. Every read checks the end; the first
// failure is kept and later reads fail at once.
class StreamLineScanner::Cursor {
 public:
  explicit Cursor(std::string_view line)
      : begin_(line.data()), p_(line.data()), end_(line.data() + line.size()) {}

  bool failed() const { return !reason_.empty(); }
  // Returns false so that a reader can end with "return Fail(...)". A later call changes nothing
  // once a reason is held, so callers on the way out cannot hide where the trouble began.
  bool Fail(std::string reason) {
    if (reason_.empty()) {
      reason_ = std::move(reason);
      offset_ = static_cast<size_t>(p_ - begin_);
    }
    return false;
  }
  void TakeError(ScanError* error) {
    error->reason = reason_;
    error->offset = offset_;
  }
  const char* position() const { return p_; }
  // Blanks are not skipped here, so the caller does that first.
  bool StartsWith(std::string_view text) const {
    return static_cast<size_t>(end_ - p_) >= text.size() &&
           std::memcmp(p_, text.data(), text.size()) == 0;
  }
  // There is no check against the end: the caller must know that n bytes are left, as ReadColumns
  // does after StartsWith.
  void Skip(size_t n) { p_ += n; }
  bool AtEnd() {
    SkipBlanks();
    return p_ == end_;
  }

  void SkipBlanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
  }
  // The next character after blanks is c; it is taken.
  bool Take(char c) {
    // The blanks stay skipped even when c is not there; between tokens they mean nothing, and
    // Expect relies on it to tell the end of the line from a wrong character.
    SkipBlanks();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool Expect(char c, const char* what) {
    if (Take(c)) return true;
    return Fail(p_ == end_ ? std::string("the line ends where ") + what + " should be"
                           : std::string("expected ") + what);
  }
  // The end of the line gives '\0', which matches no case in Value and so falls to Number, which
  // reports the missing value.
  char Peek() {
    SkipBlanks();
    return p_ < end_ ? *p_ : '\0';
  }

  // A string; *content is what stands between its quotes, escapes as written.
  bool String(std::string_view* content) {
    if (!Expect('"', "a string")) return false;
    const char* start = p_;
    for (;;) {
      // Plain text is passed eight bytes at a time. A word with anything special in it is left to
      // the code below, which takes one character and comes back here. The memcpy allows any
      // alignment, and byte order does not matter because only "any of the eight" is asked.
      while (end_ - p_ >= 8) {
        uint64_t word;
        std::memcpy(&word, p_, sizeof word);
        if (WordNeedsLook(word)) break;
        p_ += 8;
      }
      if (p_ == end_) return Fail("a string is not closed");
      // Unsigned, because a plain char may be signed and bytes from 0x80 up would then compare as
      // less than 0x20.
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        *content = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!Escape()) return false;
      } else if (c < 0x20) {
        return Fail("a control character inside a string");
      } else if (c >= 0x80) {
        if (!Utf8Character()) return false;
      } else {
        ++p_;
      }
    }
  }

  // A number; *integer tells whether it is one that fits int64, *value.
  bool Number(bool* integer, int64_t* value) {
    SkipBlanks();
    bool negative = false;
    if (p_ < end_ && *p_ == '-') {
      negative = true;
      ++p_;
    }
    if (p_ == end_) return Fail("the line ends where a value should be");
    if (!IsDigit(*p_)) return Fail("expected a value");
    bool fits = true;
    uint64_t magnitude = 0;
    // A leading zero ends the whole part, as JSON demands: of 012 only the 0 is taken, and the
    // caller then fails on the 1 where it wants a comma or a bracket.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && IsDigit(*p_)) {
        const unsigned digit = static_cast<unsigned>(*p_ - '0');
        // Tests magnitude * 10 + digit before computing it: at 1844674407370955161 the digit 5
        // still fits uint64 and 6 does not. After an overflow the digits are still read, since a
        // large number is valid JSON; it is just not an integer here.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) fits = false;
        magnitude = magnitude * 10 + digit;
        ++p_;
      }
    }
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return Fail("a number's fraction has no digits");
      while (p_ < end_ && IsDigit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return Fail("a number's exponent has no digits");
      while (p_ < end_ && IsDigit(*p_)) ++p_;
    }
    // The negative side reaches one further: -9223372036854775808 is an integer,
    // 9223372036854775808 is not. Negating as unsigned before the cast avoids signed overflow for
    // that lowest value. Anything with a fraction or an exponent, 1.0 included, is not an integer.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    *integer = whole && fits && magnitude <= limit;
    *value = !*integer  ? 0
             : negative ? static_cast<int64_t>(0 - magnitude)
                        : static_cast<int64_t>(magnitude);
    return true;
  }

  bool Integer(int64_t* value, const char* what) {
    bool integer = false;
    if (!Number(&integer, value)) return false;
    return integer || Fail(std::string(what) + " is not an integer");
  }

  // Only the word itself is compared; in "nullx" the x is left over and fails at the caller's next
  // Take or Expect.
  bool Literal(std::string_view word) {
    SkipBlanks();
    if (static_cast<size_t>(end_ - p_) >= word.size() &&
        std::memcmp(p_, word.data(), word.size()) == 0) {
      p_ += word.size();
      return true;
    }
    return Fail("expected a value");
  }

  // Any JSON value.
  bool Value(int depth) {
    // Each level of nesting is a recursive call, so this limit also bounds the stack a line can
    // use.
    if (depth > kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth));
    switch (Peek()) {
      case '"': {
        std::string_view ignored;
        return String(&ignored);
      }
      case '{':
        ++p_;
        // The empty object is settled first because the loop demands a member after the brace and
        // after each comma; that is also what refuses a trailing comma. Arrays below work the same
        // way.
        if (Take('}')) return true;
        do {
          std::string_view ignored;
          if (!String(&ignored) || !Expect(':', "':'") || !Value(depth + 1)) return false;
        } while (Take(','));
        return Expect('}', "',' or '}'");
      case '[':
        ++p_;
        if (Take(']')) return true;
        do {
          if (!Value(depth + 1)) return false;
        } while (Take(','));
        return Expect(']', "',' or ']'");
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default: {
        bool integer = false;
        int64_t ignored = 0;
        return Number(&integer, &ignored);
      }
    }
  }

 private:
  bool Escape() {
    ++p_;  // the backslash
    if (p_ == end_) return Fail("a string is not closed");
    const char c = *p_++;
    // strchr also finds the terminating zero of its list, so a zero byte after the backslash has
    // to be excluded by hand.
    if (std::strchr("\"\\/bfnrt", c) != nullptr && c != '\0') return true;
    if (c != 'u') return Fail("an unknown escape in a string");
    for (int i = 0; i < 4; ++i, ++p_) {
      if (p_ == end_ || !std::isxdigit(static_cast<unsigned char>(*p_))) {
        return Fail("a \\u escape needs four hex digits");
      }
    }
    return true;
  }

  // Takes one multi-byte character and accepts only well-formed UTF-8. The leads C0, C1 and F5
  // upwards are refused outright; the narrowed bounds refuse overlong forms (E0 80 80, as 80 is
  // below A0), surrogates (ED A0 80) and code points above U+10FFFF (F4 90 80 80).
  bool Utf8Character() {
    const unsigned char lead = static_cast<unsigned char>(*p_);
    int trail = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the first trail byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return Fail("a byte that is not UTF-8");
    }
    // The lead and its trail bytes must all be there: with trail = 2, three bytes left pass and
    // two fail. The loop below reads ahead without checking the end again.
    if (end_ - p_ <= trail) return Fail("a byte that is not UTF-8");
    for (int i = 1; i <= trail; ++i) {
      const unsigned char c = static_cast<unsigned char>(p_[i]);
      if (c < low || c > high) return Fail("a byte that is not UTF-8");
      // Only the first trail byte has narrowed bounds; the others take the full range.
      low = 0x80;
      high = 0xBF;
    }
    p_ += trail + 1;
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string reason_;
  size_t offset_ = 0;
};

// Fills names_, key_columns_ and layout_ for the list at the cursor. After a failure they may be
// half filled and must not be used.
bool StreamLineScanner::ReadColumns(Cursor* cursor, std::optional<int64_t> function) {
  names_.clear();
  key_columns_.clear();
  cursor->SkipBlanks();
  // Most lines repeat one of a few column lists byte for byte: a list read
  // before is taken whole (an array that ends where a known one ended is
  // that array).
  for (const KnownColumns& known : known_) {
    // The function has to match too, because the same columns give another layout and other key
    // columns under another function.
    if (known.function == function && cursor->StartsWith(known.text)) {
      cursor->Skip(known.text.size());
      names_ = known.names;
      key_columns_ = known.key_columns;
      layout_ = known.layout;
      return true;
    }
  }
  // Blanks are already skipped, so the stored text starts at the bracket and can be found by
  // StartsWith next time.
  const char* start = cursor->position();
  if (!cursor->Expect('[', "the column list")) return false;
  if (!cursor->Take(']')) {
    do {
      if (!cursor->Expect('{', "a column")) return false;
      // Reset for each column: the four fields may come in any order, but each exactly once.
      bool name = false, type = false, width = false, scale = false;
      do {
        std::string_view field;
        if (!cursor->String(&field) || !cursor->Expect(':', "':'")) return false;
        int64_t number = 0;
        std::string_view text;
        bool* seen = field == "name"    ? &name
                     : field == "type"  ? &type
                     : field == "width" ? &width
                     : field == "scale" ? &scale
                                        : nullptr;
        if (seen == nullptr) {
          return cursor->Fail("a column has the unknown key \"" + std::string(field) + "\"");
        }
        if (*seen) return cursor->Fail("a column has \"" + std::string(field) + "\" twice");
        *seen = true;
        // The type is only checked to be a string, and the width and scale to be integers; the
        // names alone are kept.
        if (seen == &name || seen == &type) {
          if (!cursor->String(&text)) return false;
          if (seen == &name) names_.push_back(text);
        } else if (!cursor->Integer(&number, "a column's width or scale")) {
          return false;
        }
      } while (cursor->Take(','));
      if (!cursor->Expect('}', "',' or '}'")) return false;
      if (!(name && type && width && scale)) {
        return cursor->Fail("a column lacks its name, type, width or scale");
      }
    } while (cursor->Take(','));
    if (!cursor->Expect(']', "',' or ']'")) return false;
  }
  layout_ = LayoutOf(function, names_);
  // Follows the order of KeyColumnsOf, not that of the message. A key column the message lacks is
  // left out, so the key then has fewer parts or none.
  for (std::string_view name : KeyColumnsOf(function)) {
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (found != names_.end()) key_columns_.push_back(static_cast<size_t>(found - names_.begin()));
  }
  KnownColumns known;
  known.function = function;
  // The line's bytes may be gone by the next call, so the text is copied and each name is pointed
  // at the same offset in the copy. These views survive the moves below because a moved string
  // hands over its heap buffer, and a list that has a name is too long to be stored inside the
  // string object. Copying a KnownColumns instead would leave its names pointing into the source's
  // text.
  known.text.assign(start, static_cast<size_t>(cursor->position() - start));
  for (std::string_view name : names_) {
    known.names.emplace_back(known.text.data() + (name.data() - start), name.size());
  }
  known.key_columns = key_columns_;
  known.layout = layout_;
  if (known_.size() < kKnownColumnLists) {
    known_.push_back(std::move(known));
  } else {
    // When full, the entries are replaced in turn, oldest first. Views in names_ taken from an
    // entry are not in use by then, as names_ was cleared on entry.
    known_[next_known_] = std::move(known);
    next_known_ = (next_known_ + 1) % kKnownColumnLists;
  }
  return true;
}

// Without whole, reading stops as soon as the identity is known: after the columns when there is
// no key column, else after the last key value of the first row. What follows is then unchecked.
// Day markers, undecoded messages, null data and empty row lists offer no such early stop and are
// read to the end.
bool StreamLineScanner::Read(std::string_view line, bool whole, StreamLine* out, ScanError* error) {
  Cursor cursor(line);
  *out = StreamLine();
  bool seen_function = false, seen_data = false, seen_error = false, seen_hex = false,
       seen_day = false;
  bool data_undecoded = false;
  bool head_read = false;  // the identity is read and the rest is not wanted

  // An empty reason passes on the one the cursor already holds, which is why failures of its
  // readers are returned as fail("").
  auto fail = [&](const std::string& reason) {
    cursor.Fail(reason);
    cursor.TakeError(error);
    return false;
  };
  auto once = [&](bool* seen, std::string_view key) {
    if (*seen) return cursor.Fail("\"" + std::string(key) + "\" appears twice");
    *seen = true;
    return true;
  };

  // {"columns": [...], "rows": [...]}, {"error", "hex"} or null.
  auto data = [&]() -> bool {
    // Null data leaves the layout and the key as they were at the start.
    if (cursor.Peek() == 'n') return cursor.Literal("null");
    if (!cursor.Expect('{', "the message's data")) return false;
    bool columns = false, rows = false, data_error = false, data_hex = false;
    if (!cursor.Take('}')) {
      do {
        std::string_view key;
        if (!cursor.String(&key) || !cursor.Expect(':', "':'")) return false;
        if (key == "columns") {
          if (!once(&columns, key) || !ReadColumns(&cursor, out->function)) return false;
          out->layout = layout_;
          if (!whole && key_columns_.empty()) {
            head_read = true;
            return true;
          }
        } else if (key == "rows") {
          if (!once(&rows, key)) return false;
          // The rows need names_ for their length and key_columns_ for the key, both set by the
          // column list.
          if (!columns) return cursor.Fail("\"rows\" before \"columns\"");
          if (!cursor.Expect('[', "the row list")) return false;
          // In a do-while, continue goes to the condition, so this moves on to the comma and the
          // next key of the data; the message's key stays empty.
          if (cursor.Take(']')) continue;
          bool first_row = true;
          std::array<std::string_view, kMaxKeyColumns> key_values;
          size_t keys_found = 0;
          do {
            if (!cursor.Expect('[', "a row")) return false;
            size_t values = 0;
            if (!cursor.Take(']')) {
              do {
                // Blanks are skipped before the start is noted, so that a key text does not depend
                // on the spacing before the value.
                cursor.SkipBlanks();
                const char* start = cursor.position();
                if (!cursor.Value(3)) return false;
                // Only the first row gives the key. The value at position "values" goes to the
                // slot of its key column, and the texts are joined once all slots are filled. With
                // the columns stock_code, exchange_type and the row ["A1",2], key_columns_ is {1,
                // 0}: "A1" goes to slot 1, then 2 to slot 0, and the key is 2, the separator, "A1"
                // with its quotes.
                for (size_t k = 0; first_row && k < key_columns_.size(); ++k) {
                  if (key_columns_[k] != values) continue;
                  key_values[k] =
                      std::string_view(start, static_cast<size_t>(cursor.position() - start));
                  if (++keys_found == key_columns_.size()) {
                    for (size_t n = 0; n < key_columns_.size(); ++n) {
                      if (n > 0) out->key.push_back(kKeyColumnSeparator);
                      out->key.append(key_values[n].data(), key_values[n].size());
                    }
                    if (!whole) {
                      head_read = true;
                      return true;
                    }
                  }
                }
                ++values;
              } while (cursor.Take(','));
              if (!cursor.Expect(']', "',' or ']'")) return false;
            }
            first_row = false;
            // A first row too short to hold its key columns ends up here as well, so a row list
            // that is read through never leaves a partial key.
            if (values != names_.size()) {
              return cursor.Fail("a row has " + std::to_string(values) + " values for " +
                                 std::to_string(names_.size()) + " columns");
            }
          } while (cursor.Take(','));
          if (!cursor.Expect(']', "',' or ']'")) return false;
        } else if (key == "error" || key == "hex") {
          std::string_view text;
          if (!once(key == "error" ? &data_error : &data_hex, key) || !cursor.String(&text))
            return false;
        } else {
          return cursor.Fail("the data has the unknown key \"" + std::string(key) + "\"");
        }
      } while (cursor.Take(','));
      if (!cursor.Expect('}', "',' or '}'")) return false;
    }
    // The keys must form exactly one of two sets, error with hex or columns with rows; an empty
    // object or a mix is refused.
    if (data_error && data_hex && !columns && !rows) {
      data_undecoded = true;
      return true;
    }
    if (columns && rows && !data_error && !data_hex) return true;
    return cursor.Fail("the data is neither a record set nor an error");
  };

  if (!cursor.Take('{')) return fail("not a JSON object");
  if (!cursor.Take('}')) {
    do {
      std::string_view key;
      if (!cursor.String(&key) || !cursor.Expect(':', "':'")) return fail("");
      std::string_view text;
      if (key == "function") {
        if (!once(&seen_function, key)) return fail("");
        if (cursor.Peek() == 'n') {
          if (!cursor.Literal("null")) return fail("");
        } else {
          int64_t number = 0;
          if (!cursor.Integer(&number, "the function")) return fail("");
          out->function = number;
        }
      } else if (key == "data") {
        if (!once(&seen_data, key)) return fail("");
        if (!seen_function) return fail("\"data\" before \"function\"");
        if (!data()) return fail("");
        // Returns before the closing brace and the checks of the line's shape below, which a
        // partial read cannot make.
        if (head_read) return true;
      } else if (key == "error") {
        if (!once(&seen_error, key) || !cursor.String(&text)) return fail("");
      } else if (key == "hex") {
        if (!once(&seen_hex, key) || !cursor.String(&text)) return fail("");
      } else if (key == "day") {
        if (!once(&seen_day, key) || !cursor.Integer(&out->day, "the day")) return fail("");
      } else {
        return fail("the unknown key \"" + std::string(key) + "\"");
      }
    } while (cursor.Take(','));
    if (!cursor.Expect('}', "',' or '}'")) return fail("");
  }
  if (!cursor.AtEnd()) return fail("text after the JSON object");

  // From here the keys seen decide which of three kinds of line this is. Each kind excludes the
  // keys of the others, so a day marker cannot also carry a message.
  if (seen_day && !seen_function && !seen_data && !seen_error && !seen_hex) {
    out->day_marker = true;
    return true;
  }
  if (seen_function && seen_data && !seen_error && !seen_hex && !seen_day) {
    // An undecoded message has no columns to take a key from, so the whole line is its key: it
    // matches only a line with the same bytes. The function, if it was given, is kept.
    if (data_undecoded) {
      out->undecoded = true;
      out->layout = Layout::kUndecoded;
      out->key.assign(line.data(), line.size());
    }
    return true;
  }
  if (seen_error && seen_hex && !seen_function && !seen_data && !seen_day) {
    out->undecoded = true;
    out->layout = Layout::kUndecoded;
    out->key.assign(line.data(), line.size());
    return true;
  }
  return fail(
      "not a message line of scanhost (\"function\" and \"data\"), an undecoded message "
      "(\"error\" and \"hex\") or a day marker (\"day\")");
}

}  // namespace host
