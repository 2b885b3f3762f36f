#include "host/message_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "sdk/msgkit_api.h"
#include "text/bytes.h"
#include "text/kernels.h"

namespace host {
namespace {

void AppendScalar(const Json& value, std::string* out) {
  *out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendJson(const Json& value, std::string* out) {
  if (value.is_object()) {
    out->push_back('{');
    bool first = true;
    for (const auto& item : value.items()) {
      if (!first) *out += ", ";
      first = false;
      AppendScalar(Json(item.key()), out);
      *out += ": ";
      AppendJson(item.value(), out);
    }
    out->push_back('}');
  } else if (value.is_array()) {
    out->push_back('[');
    bool first = true;
    for (const Json& element : value) {
      if (!first) *out += ", ";
      first = false;
      AppendJson(element, out);
    }
    out->push_back(']');
  } else {
    AppendScalar(value, out);
  }
}

}  // namespace

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::string DumpJsonLine(const Json& value) {
  std::string out;
  AppendJson(value, &out);
  return out;
}

// ---- MessageRenderer ----

namespace {

// GBK's two-byte codes: lead 0x81..0xFE, trail 0x40..0xFE without 0x7F.
// GbkToUtf8 takes such a pair as one character (or escapes both bytes);
// every other byte stands alone.
using text::IsGbkLead;
using text::IsGbkTrail;
using text::kGbkLeadFirst;
using text::kGbkTrailFirst;
constexpr size_t kGbkLeads = text::kGbkLeadLast - kGbkLeadFirst + 1;
constexpr size_t kGbkTrails = text::kGbkTrailLast - kGbkTrailFirst + 1;

// What one character of text becomes inside a JSON string: at most "\u00XX"
// for a byte, "\\xNN\\xNN" for a pair GBK has no character for.
struct Piece {
  uint8_t size = 0;  // 0: not made yet (pairs)
  char bytes[11];
};

// The JSON string of utf8 as DumpJsonLine writes it, without its quotes.
Piece PieceOf(const std::string& utf8) {
  const std::string quoted = Json(utf8).dump(-1, ' ', false, Json::error_handler_t::replace);
  Piece piece;
  const size_t size = quoted.size() - 2;
  if (size == 0 || size > sizeof(piece.bytes)) return Piece{};  // not for these inputs
  piece.size = static_cast<uint8_t>(size);
  std::memcpy(piece.bytes, quoted.data() + 1, size);
  return piece;
}

// Single bytes, made once from the reference conversions so that the
// writer cannot drift from them: what a byte of a GBK text becomes
// (GbkToUtf8 with doubled backslashes, then JSON), and what a byte of a
// plain ASCII string becomes (JSON only).
struct ByteTables {
  std::array<Piece, 256> text;
  std::array<Piece, 128> plain;
  std::array<bool, 256> text_as_is;  // the byte is its own piece

  ByteTables() {
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      text[b] = PieceOf(platform::GbkToUtf8(byte, true));
      text_as_is[b] = text[b].size == 1 && text[b].bytes[0] == byte[0];
      if (b < 128) plain[b] = PieceOf(byte);
    }
  }
};

const ByteTables& Tables() {
  static const ByteTables tables;
  return tables;
}

// Most texts are plain ASCII throughout: each such byte is its own piece,
// so 16 of them at a time can be tested and copied whole
// (text::CopyPlainBlock). The writer copies blocks only when every byte the
// block test passes is one the tables keep as it is.
bool BlockTestMatchesTables(const ByteTables& tables) {
  for (int b = 0; b < 256; ++b) {
    char block[text::kPlainBlockBytes];
    char copy[text::kPlainBlockBytes];
    std::memset(block, b, sizeof block);
    const bool as_is = text::CopyPlainBlock<text::kBestForm>(block, copy) == 0;
    if (as_is && !tables.text_as_is[b]) return false;
  }
  return true;
}

// Copies the longest run of bytes at the start of text (n bytes) that are
// their own pieces to out, a block at a time, and returns its length; out
// has room for that run and a block more. A load that covers bytes past the
// text stays inside the page of the bytes it may read (the sanitizer would
// still call it an overflow, so under it the function stays apart and
// unchecked; otherwise it goes inline, as it runs for every text).
TEXT_WIDE_READS_INLINE size_t CopyAsIsRun(const unsigned char* text, size_t n, char* out) {
  constexpr size_t kBlock = text::kPlainBlockBytes;
  const char* in = reinterpret_cast<const char*>(text);
  size_t i = 0;
  while (i < n) {
    const size_t valid = n - i < kBlock ? n - i : kBlock;
    if (valid < kBlock && !text::StaysInPage(in + i, kBlock)) break;
    const uint32_t in_text = valid == kBlock ? 0xFFFFu : (1u << valid) - 1;
    const uint32_t not_as_is = text::CopyPlainBlock<text::kBestForm>(in + i, out + i) & in_text;
    if (not_as_is != 0) return i + static_cast<size_t>(__builtin_ctz(not_as_is));
    i += valid;
  }
  return i;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Scalars written at a cursor o with the room named beside each; every
// writer returns the end of what it wrote.
constexpr size_t kIntegerRoom = 24;
char* WriteInteger(char* o, int64_t value) { return std::to_chars(o, o + kIntegerRoom, value).ptr; }

// As nlohmann::json writes a finite double (shortest round trip, ".0" on
// whole numbers); NaN and the infinities as the strings of the header.
constexpr size_t kNumberRoom = 64;
char* WriteNumber(char* o, double value) {
  std::string_view special;
  if (std::isnan(value)) special = "\"NaN\"";
  if (std::isinf(value)) special = value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  if (!special.empty()) {
    std::memcpy(o, special.data(), special.size());
    return o + special.size();
  }
  return nlohmann::detail::to_chars(o, o + kNumberRoom, value);
}

char* Put(char* o, std::string_view text) {
  std::memcpy(o, text.data(), text.size());
  return o + text.size();
}

}  // namespace

// The line being written: the renderer's own storage, grown by doubling and
// kept, with appends that stay inline (a line has thousands of them).
class LineBuffer {
 public:
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  char* data() { return data_.get(); }

  void push_back(char c) {
    if (size_ == capacity_) Grow(1);
    data_[size_++] = c;
  }
  void append(const char* bytes, size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    std::memcpy(data_.get() + size_, bytes, n);
    size_ += n;
  }
  void append(const std::string& text) { append(text.data(), text.size()); }
  // Room for n more bytes at the end; write them, then CommitTo just past
  // the last one written.
  char* Reserve(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  void CommitTo(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  // n more bytes, not yet written; returns where they start.
  char* Extend(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    char* first = data_.get() + size_;
    size_ += n;
    return first;
  }

 private:
  void Grow(size_t n) {
    size_t capacity = capacity_ < kFirstCapacity ? kFirstCapacity : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  static constexpr size_t kFirstCapacity = 4096;  // most lines of a day fit
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

namespace {

// GBK texts and ASCII strings as JSON strings, with their quotes. A GBK
// text becomes the string GbkToUtf8(text, true) gives, JSON-escaped; the
// pieces of its pairs are made when first seen and kept.
class JsonStrings {
 public:
  JsonStrings() : tables_(Tables()), plain_blocks_(BlockTestMatchesTables(tables_)) {}

  // The room WriteText needs: a whole piece per byte and the quotes, as
  // pieces are copied whole and the cursor advances by their size.
  static size_t TextRoom(std::string_view gbk) {
    return sizeof(Piece::bytes) * (gbk.size() + 1) + 2;
  }

  // Text's bytes written at o, which has TextRoom(gbk) bytes of room;
  // returns the end of what it wrote.
  char* WriteText(char* o, std::string_view gbk) {
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const size_t n = gbk.size();
    *o++ = '"';
    size_t i = 0;
    // The room reserved covers the run and a block more whenever n > 0.
    if (plain_blocks_) {
      i = CopyAsIsRun(p, n, o);
      o += i;
    }
    while (i < n) {
      const unsigned char b = p[i];
      if (tables_.text_as_is[b]) {
        *o++ = static_cast<char>(b);
        ++i;
        continue;
      }
      const Piece* piece;
      if (IsGbkLead(b) && i + 1 < n && IsGbkTrail(p[i + 1])) {
        piece = &Pair(b, p[i + 1]);
        i += 2;
      } else {
        piece = &tables_.text[b];
        ++i;
      }
      std::memcpy(o, piece->bytes, sizeof(piece->bytes));
      o += piece->size;
    }
    *o++ = '"';
    return o;
  }

  // An ASCII string (a status name, a type letter) as JSON, appended to out.
  void AppendPlain(std::string_view text, LineBuffer* out) const {
    for (char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {  // not among the host's own strings
        out->append(DumpJsonLine(Json(std::string(text))));
        return;
      }
    }
    out->push_back('"');
    for (char c : text) {
      const Piece& piece = tables_.plain[static_cast<unsigned char>(c)];
      out->append(piece.bytes, piece.size);
    }
    out->push_back('"');
  }

 private:
  // The piece of a GBK pair, converted by GbkToUtf8 the first time it is
  // seen; a lead byte's row of pieces is made when its first pair comes.
  const Piece& Pair(unsigned char lead, unsigned char trail) {
    std::unique_ptr<Piece[]>& row = pairs_[lead - kGbkLeadFirst];
    if (!row) row.reset(new Piece[kGbkTrails]);
    Piece& piece = row[trail - kGbkTrailFirst];
    if (piece.size == 0) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      piece = PieceOf(platform::GbkToUtf8(std::string_view(pair, 2), true));
    }
    return piece;
  }

  const ByteTables& tables_;
  const bool plain_blocks_;  // texts' as-is runs are copied a block at a time
  std::array<std::unique_ptr<Piece[]>, kGbkLeads> pairs_;
};

// The JSON of the column lists rendered last, each kept with the columns it
// was made from. A day's messages come in a handful of layouts and every
// message of one repeats its list, so most lists are found here and copied
// whole; a list is the same JSON whenever its columns (name bytes, type,
// width, scale) are the same.
class ColumnListCache {
 public:
  // The JSON kept for the n columns at columns, or null when they are not
  // among the lists kept.
  const std::string* Find(const msgkit::ColumnView* columns, size_t n) {
    for (size_t k = 0; k < used_; ++k) {
      const size_t slot = (last_ + k) % used_;
      if (lists_[slot].Matches(columns, n)) {
        last_ = slot;
        return &lists_[slot].json;
      }
    }
    return nullptr;
  }

  // Keeps json as the list of the n columns at columns, in place of the
  // list kept longest when every slot is taken.
  void Keep(const msgkit::ColumnView* columns, size_t n, std::string_view json) {
    if (n > kMostColumnsKept || json.size() > kLongestListKept) return;
    size_t slot = used_;
    if (used_ < kLists) {
      ++used_;
    } else {
      slot = next_;
      next_ = (next_ + 1) % kLists;
    }
    lists_[slot].Assign(columns, n, json);
    last_ = slot;
  }

 private:
  // Lists kept: more than a day's layouts, outer and inner sets together.
  static constexpr size_t kLists = 16;
  // Bounds of a list worth keeping; a set past them is rendered each time.
  static constexpr size_t kMostColumnsKept = 256;
  static constexpr size_t kLongestListKept = 64 * 1024;

  struct KeptColumn {
    uint32_t name_offset;
    uint32_t name_size;
    char type;
    int32_t width;
    int32_t scale;
  };
  struct KeptList {
    std::vector<KeptColumn> columns;
    std::string names;  // the columns' names, one after another
    std::string json;

    bool Matches(const msgkit::ColumnView* given, size_t n) const {
      if (columns.size() != n) return false;
      for (size_t c = 0; c < n; ++c) {
        const KeptColumn& kept = columns[c];
        const msgkit::ColumnView& column = given[c];
        if (kept.type != column.type || kept.width != column.width || kept.scale != column.scale ||
            kept.name_size != column.name.size() ||
            std::memcmp(names.data() + kept.name_offset, column.name.data(), kept.name_size) != 0) {
          return false;
        }
      }
      return true;
    }
    void Assign(const msgkit::ColumnView* given, size_t n, std::string_view list) {
      columns.clear();
      names.clear();
      for (size_t c = 0; c < n; ++c) {
        const msgkit::ColumnView& column = given[c];
        columns.push_back({static_cast<uint32_t>(names.size()),
                           static_cast<uint32_t>(column.name.size()), column.type, column.width,
                           column.scale});
        names.append(column.name.data(), column.name.size());
      }
      json.assign(list.data(), list.size());
    }
  };

  std::array<KeptList, kLists> lists_;
  size_t used_ = 0;
  size_t last_ = 0;  // the slot found or kept last: the next set is most often its like
  size_t next_ = 0;  // the slot to replace when all are taken
};

}  // namespace

// A message's line: the JSON of its function and record set, written into
// a buffer kept from line to line.
class MessageRenderer::Writer {
 public:
  Writer() : out_(&line_) {}

  void Begin() { line_.clear(); }
  std::string_view line() { return std::string_view(line_.data(), line_.size()); }

  void Raw(std::string_view text) { out_->append(text.data(), text.size()); }

  void Text(std::string_view gbk) {
    out_->CommitTo(strings_.WriteText(out_->Reserve(JsonStrings::TextRoom(gbk)), gbk));
  }
  void Plain(std::string_view text) { strings_.AppendPlain(text, out_); }

  void Integer(int64_t value) { out_->CommitTo(WriteInteger(out_->Reserve(kIntegerRoom), value)); }
  void Number(double value) { out_->CommitTo(WriteNumber(out_->Reserve(kNumberRoom), value)); }

  void Hex(std::string_view bytes) {
    out_->push_back('"');
    char* hex = out_->Extend(2 * bytes.size());
    for (char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      *hex++ = kHexDigits[byte >> 4];
      *hex++ = kHexDigits[byte & 0x0F];
    }
    out_->push_back('"');
  }

  void Error(msgkit::DecodeStatus status, std::string_view bytes) {
    Raw("{\"error\": ");
    Plain(msgkit::DecodeStatusName(status));
    Raw(", \"hex\": ");
    Hex(bytes);
    out_->push_back('}');
  }

  void RecordSet(const msgkit::RecordSetView& set) {
    Raw("{\"columns\": ");
    const size_t columns = set.column_count();
    const msgkit::ColumnView* const column_views = columns > 0 ? &set.column(0) : nullptr;
    ColumnList(column_views, columns);
    Raw(", \"rows\": [");
    // The values lie row after row; taken through local pointers, as the
    // bytes written could otherwise be the set's own for the compiler.
    const size_t rows = set.row_count();
    const msgkit::ValueView* value = rows > 0 && columns > 0 ? &set.value(0, 0) : nullptr;
    bool flat = true;  // no column holds a record set
    for (size_t c = 0; c < columns; ++c) flat &= column_views[c].type != 'R';
    if (flat) {
      for (size_t r = 0; r < rows; ++r, value += columns) FlatRow(r, column_views, columns, value);
      Raw("]}");
      return;
    }
    for (size_t r = 0; r < rows; ++r) {
      if (r > 0) Raw(", ");
      out_->push_back('[');
      for (size_t c = 0; c < columns; ++c, ++value) {
        if (c > 0) Raw(", ");
        Value(set, column_views[c].type, *value);
      }
      out_->push_back(']');
    }
    Raw("]}");
  }

 private:
  // [{"name": ..., "type": ..., "width": ..., "scale": ...}, ...]
  void ColumnList(const msgkit::ColumnView* column_views, size_t columns) {
    if (const std::string* kept = column_lists_.Find(column_views, columns)) {
      out_->append(*kept);
      return;
    }
    const size_t start = out_->size();
    out_->push_back('[');
    for (size_t c = 0; c < columns; ++c) {
      const msgkit::ColumnView& column = column_views[c];
      if (c > 0) Raw(", ");
      Raw("{\"name\": ");
      Text(column.name);
      Raw(", \"type\": ");
      Plain(std::string_view(&column.type, 1));
      Raw(", \"width\": ");
      Integer(column.width);
      Raw(", \"scale\": ");
      Integer(column.scale);
      out_->push_back('}');
    }
    out_->push_back(']');
    column_lists_.Keep(column_views, columns,
                       std::string_view(out_->data() + start, out_->size() - start));
  }

  // Row r of a set without nested sets, written through one cursor into
  // room reserved for the whole row.
  void FlatRow(size_t r, const msgkit::ColumnView* column_views, size_t columns,
               const msgkit::ValueView* values) {
    size_t room = 4;  // the separator before the row and its brackets
    for (size_t c = 0; c < columns; ++c) {
      const char type = column_views[c].type;
      room += 2 + (type == 'I'   ? kIntegerRoom
                   : type == 'F' ? kNumberRoom
                                 : JsonStrings::TextRoom(values[c].bytes()));
    }
    char* o = out_->Reserve(room);
    if (r > 0) o = Put(o, ", ");
    *o++ = '[';
    for (size_t c = 0; c < columns; ++c) {
      if (c > 0) o = Put(o, ", ");
      switch (column_views[c].type) {
        case 'I':
          o = WriteInteger(o, values[c].integer());
          break;
        case 'F':
          o = WriteNumber(o, values[c].number());
          break;
        default:  // 'S', 'C'
          o = strings_.WriteText(o, values[c].bytes());
          break;
      }
    }
    *o++ = ']';
    out_->CommitTo(o);
  }

  void Value(const msgkit::RecordSetView& set, char type, const msgkit::ValueView& value) {
    switch (type) {
      case 'I':
        return Integer(value.integer());
      case 'F':
        return Number(value.number());
      case 'R':
        if (const std::optional<msgkit::RecordSetView> nested = set.nested(value)) {
          return RecordSet(*nested);
        }
        Raw("{\"hex\": ");
        Hex(value.bytes());
        out_->push_back('}');
        return;
      default:  // 'S', 'C'
        return Text(value.bytes());
    }
  }

  LineBuffer line_;
  LineBuffer* out_;
  JsonStrings strings_;
  ColumnListCache column_lists_;
};

namespace {

void ClearFacts(RenderedMessage* out) {
  out->line.clear();
  out->decoded = false;
  out->function.reset();
  out->rows = 0;
  out->tradingday.reset();
  out->exchange_type.clear();
  out->stock_code.clear();
  out->redemption_dates = false;
}

// Rows, trading day, exchange type, stock code and redemption dates of a decoded
// record set (RenderedMessage).
void TakeFacts(const msgkit::RecordSetView& set, RenderedMessage* out) {
  int64_t inner = 0;
  bool wraps = false;
  const size_t rows = set.row_count();
  for (size_t c = 0; c < set.column_count(); ++c) {
    const msgkit::ColumnView& column = set.column(c);
    if (column.name == "redemption_date") out->redemption_dates = true;
    if (column.name == "exchange_type" && rows > 0) {
      const std::string_view text = set.value(0, c).bytes();
      out->exchange_type.assign(text.data(), text.size());
    }
    if (column.name == "stock_code" && rows > 0) {
      const std::string_view text = set.value(0, c).bytes();
      out->stock_code.assign(text.data(), text.size());
    }
    if (column.type == 'R') {
      for (size_t r = 0; r < rows; ++r) {
        if (const std::optional<msgkit::RecordSetView> nested = set.nested(set.value(r, c))) {
          wraps = true;
          inner += static_cast<int64_t>(nested->row_count());
        }
      }
    } else if (column.type == 'I' && column.name == "tradingday" && rows > 0 && !out->tradingday) {
      out->tradingday = set.value(0, c).integer();
    }
  }
  out->rows = wraps ? inner : static_cast<int64_t>(rows);
}

}  // namespace

MessageRenderer::MessageRenderer() : writer_(std::make_unique<Writer>()) {}
MessageRenderer::~MessageRenderer() = default;

std::string_view MessageRenderer::RenderErrorInPlace(msgkit::DecodeStatus status,
                                                     std::string_view bytes,
                                                     RenderedMessage* facts) {
  ClearFacts(facts);
  writer_->Begin();
  writer_->Error(status, bytes);
  return writer_->line();
}

std::string_view MessageRenderer::RenderInPlace(const void* data, size_t size,
                                                RenderedMessage* facts) {
  const std::string_view bytes(static_cast<const char*>(data), data == nullptr ? 0 : size);
  const msgkit::DecodeStatus status = reader_.Decode(bytes.data(), bytes.size());
  if (status != msgkit::DecodeStatus::kOk) return RenderErrorInPlace(status, bytes, facts);
  ClearFacts(facts);
  facts->decoded = true;
  facts->function = reader_.function();
  Writer& w = *writer_;
  w.Begin();
  w.Raw("{\"function\": ");
  if (reader_.function()) {
    w.Integer(*reader_.function());
  } else {
    w.Raw("null");
  }
  w.Raw(", \"data\": ");
  if (const std::optional<msgkit::RecordSetView> set = reader_.data()) {
    w.RecordSet(*set);
    TakeFacts(*set, facts);
  } else if (const msgkit::ItemView* item = reader_.Find(sdk::kTagBusinessData)) {
    // An integer item where the record set belongs is as wrong as bad bytes.
    const msgkit::DecodeStatus data_status = reader_.data_status() == msgkit::DecodeStatus::kOk
                                                 ? msgkit::DecodeStatus::kBadType
                                                 : reader_.data_status();
    w.Error(data_status, item->kind == msgkit::Item::Kind::kRaw ? item->raw : "");
  } else {
    w.Raw("null");
  }
  w.Raw("}");
  return w.line();
}

void MessageRenderer::Render(const void* data, size_t size, RenderedMessage* out) {
  const std::string_view line = RenderInPlace(data, size, out);
  out->line.assign(line.data(), line.size());
}

void MessageRenderer::RenderError(msgkit::DecodeStatus status, std::string_view bytes,
                                  RenderedMessage* out) {
  const std::string_view line = RenderErrorInPlace(status, bytes, out);
  out->line.assign(line.data(), line.size());
}

RenderedMessage RenderMessage(const void* data, size_t size) {
  MessageRenderer renderer;
  RenderedMessage rendered;
  renderer.Render(data, size, &rendered);
  return rendered;
}

}  // namespace host
