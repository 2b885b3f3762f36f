#include "msgkit/decoder.h"

#include <cstring>
#include <new>

#include "msgkit/wire.h"
#include "sdk/msgkit_api.h"

namespace msgkit {
namespace {

// A read position over [data, data + size): every take checks the bytes
// that remain first, so nothing is read past the end.
class Cursor {
 public:
  Cursor(const unsigned char* data, size_t size) : p_(data), end_(data + size) {}

  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  const unsigned char* position() const { return p_; }

  bool TakeU8(unsigned char* out) {
    if (remaining() < 1) return false;
    *out = *p_++;
    return true;
  }
  bool TakeU32(uint32_t* out) {
    if (remaining() < 4) return false;
    *out = wire::LoadU32(p_);
    p_ += 4;
    return true;
  }
  // A u32 length and that many bytes; kTruncated or kBadLength when they
  // are not there (a length beyond the buffer is a bad length when the
  // buffer is the declared size, so callers pass which one applies).
  bool TakeCounted(const unsigned char** bytes, uint32_t* size) {
    if (!TakeU32(size) || remaining() < *size) return false;
    *bytes = p_;
    p_ += *size;
    return true;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

// Checks the common header against the buffer; on kOk *count holds the
// header's count and *body_size the declared length (at most size).
DecodeStatus ReadHeader(const unsigned char* data, size_t size, const unsigned char (&magic)[4],
                        uint32_t* count, size_t* declared) {
  // The magic is checked on whatever prefix there is, so a short piece of
  // something else is not mistaken for a truncated buffer of this kind.
  const size_t magic_bytes = size < 4 ? size : 4;
  if (magic_bytes != 0 && std::memcmp(data, magic, magic_bytes) != 0) {
    return DecodeStatus::kBadMagic;
  }
  if (size < wire::kHeaderSize) return DecodeStatus::kTruncated;
  if (wire::LoadU16(data + wire::kVersionOffset) != wire::kFormatVersion ||
      wire::LoadU16(data + wire::kReservedOffset) != 0) {
    return DecodeStatus::kBadVersion;
  }
  const uint32_t total = wire::LoadU32(data + wire::kTotalLengthOffset);
  if (total < wire::kHeaderSize) return DecodeStatus::kBadLength;
  if (total > size) return DecodeStatus::kTruncated;
  if (total < size) return DecodeStatus::kTrailingBytes;
  *count = wire::LoadU32(data + wire::kCountOffset);
  *declared = total;
  return DecodeStatus::kOk;
}

// The fewest bytes a value of a column of this type takes.
size_t MinValueSize(char type) {
  switch (type) {
    case 'C':
      return 1;
    case 'F':
      return 8;
    default:  // 'S', 'I', 'R'
      return 4;
  }
}

bool IsTypeLetter(char type) {
  return type == 'S' || type == 'C' || type == 'I' || type == 'F' || type == 'R';
}

bool StartsWithRecordSetMagic(const unsigned char* bytes, size_t size) {
  return size >= 4 && std::memcmp(bytes, wire::kRecordSetMagic, 4) == 0;
}

// A column name, type letter, width and scale: 4 + name + 1 + 4 + 4 bytes.
constexpr size_t kMinColumnSize = 13;

// Item: tag, kind, then (value, index) or a counted byte string.
constexpr size_t kMinItemSize = 4 + 1 + 4;

const char* AsChars(const unsigned char* p) { return reinterpret_cast<const char*>(p); }

}  // namespace

// The decoding behind both ways of reading: views into the buffer, written
// into a reader's store.
struct ViewDecoding {
  // Decodes the record set in [data, data + size) into the store; on kOk
  // *index is its entry in store->sets. On any other status the store may
  // hold partial entries, which the caller drops.
  static DecodeStatus Set(const unsigned char* data, size_t size, int depth,
                          detail::ViewStore* store, size_t* index) {
    uint32_t column_count = 0;
    size_t total = 0;
    DecodeStatus status = ReadHeader(data, size, wire::kRecordSetMagic, &column_count, &total);
    if (status != DecodeStatus::kOk) return status;

    // Inside the declared length a short field is a bad length: the buffer
    // is as long as it says, its contents are not.
    Cursor cursor(data + wire::kHeaderSize, total - wire::kHeaderSize);
    if (column_count > cursor.remaining() / kMinColumnSize) return DecodeStatus::kBadLength;
    const size_t first_column = store->columns.Add(column_count);
    size_t min_row_size = 0;
    bool all_text = true;  // only 'S' columns: every value counted, none nested
    for (uint32_t c = 0; c < column_count; ++c) {
      const unsigned char* name = nullptr;
      uint32_t name_size = 0;
      unsigned char type = 0;
      uint32_t width = 0;
      uint32_t scale = 0;
      if (!cursor.TakeCounted(&name, &name_size) || !cursor.TakeU8(&type) ||
          !cursor.TakeU32(&width) || !cursor.TakeU32(&scale)) {
        return DecodeStatus::kBadLength;
      }
      if (!IsTypeLetter(static_cast<char>(type))) return DecodeStatus::kBadType;
      ColumnView& column = store->columns[first_column + c];
      column.name = std::string_view(AsChars(name), name_size);
      column.type = static_cast<char>(type);
      column.width = static_cast<int32_t>(width);
      column.scale = static_cast<int32_t>(scale);
      min_row_size += MinValueSize(column.type);
      all_text = all_text && column.type == 'S';
    }

    uint32_t row_count = 0;
    if (!cursor.TakeU32(&row_count)) return DecodeStatus::kBadLength;
    // Rows without columns would take no bytes: only zero of them is sound.
    if (column_count == 0 ? row_count != 0 : row_count > cursor.remaining() / min_row_size) {
      return DecodeStatus::kBadLength;
    }
    // Every value takes a byte at least, so this count fits the buffer.
    const size_t value_count = static_cast<size_t>(row_count) * column_count;
    const size_t first_value = store->values.Add(value_count);
    if (value_count != 0 && all_text) {
      // The common set of texts alone: lengths and bytes, nothing else.
      const unsigned char* p = cursor.position();
      const unsigned char* const end = p + cursor.remaining();
      ValueView* value = &store->values[first_value];
      for (ValueView* const last = value + value_count; value != last; ++value) {
        if (end - p < 4) return DecodeStatus::kBadLength;
        const uint32_t length = wire::LoadU32(p);
        p += 4;
        if (static_cast<size_t>(end - p) < length) return DecodeStatus::kBadLength;
        value->data_ = AsChars(p);
        value->size_ = length;
        value->nested_ = -1;
        p += length;
      }
      if (p != end) return DecodeStatus::kBadLength;
    } else if (value_count != 0) {
      // The values, row by row, in one pass over their lengths. The pool
      // pointers are fetched again after a nested set may have grown them.
      const unsigned char* p = cursor.position();
      const unsigned char* const end = p + cursor.remaining();
      const ColumnView* columns = &store->columns[first_column];
      ValueView* values = &store->values[first_value];
      uint32_t c = 0;
      for (size_t i = 0; i < value_count; ++i) {
        const char type = columns[c].type;
        if (++c == column_count) c = 0;
        const unsigned char* bytes = p;
        size_t length = 0;
        switch (type) {
          case 'C':
            length = 1;
            break;
          case 'I':
            length = 4;
            break;
          case 'F':
            length = 8;
            break;
          default:  // 'S', 'R': counted
            if (end - p < 4) return DecodeStatus::kBadLength;
            length = wire::LoadU32(p);
            bytes = p + 4;
            break;
        }
        if (static_cast<size_t>(end - bytes) < length) return DecodeStatus::kBadLength;
        p = bytes + length;
        ValueView& value = values[i];
        value.data_ = AsChars(bytes);
        value.size_ = static_cast<uint32_t>(length);
        value.nested_ = -1;
        if (type == 'R' && StartsWithRecordSetMagic(bytes, length)) {
          // A value that announces a record set is one when it decodes as a
          // whole; past the depth limit it is not looked into but refused.
          if (depth >= kMaxNestingDepth) return DecodeStatus::kTooDeep;
          const size_t columns_before = store->columns.size();
          const size_t values_before = store->values.size();
          const size_t sets_before = store->sets.size();
          size_t nested = 0;
          const DecodeStatus inner = Set(bytes, length, depth + 1, store, &nested);
          if (inner == DecodeStatus::kTooDeep) return inner;
          if (inner != DecodeStatus::kOk) {
            store->columns.Truncate(columns_before);
            store->values.Truncate(values_before);
            store->sets.Truncate(sets_before);
          }
          columns = &store->columns[first_column];
          values = &store->values[first_value];
          if (inner == DecodeStatus::kOk) values[i].nested_ = static_cast<int32_t>(nested);
        }
      }
      if (p != end) return DecodeStatus::kBadLength;
    } else if (cursor.remaining() != 0) {
      return DecodeStatus::kBadLength;
    }
    *index = store->sets.Add(1);
    store->sets[*index] =
        detail::SetSpan{static_cast<uint32_t>(first_column), column_count, first_value, row_count};
    return DecodeStatus::kOk;
  }

  // The items of a message after its header, into *items.
  static DecodeStatus Items(Cursor cursor, uint32_t item_count, std::vector<ItemView>* items) {
    if (item_count > cursor.remaining() / kMinItemSize) return DecodeStatus::kBadLength;
    items->resize(item_count);
    for (uint32_t i = 0; i < item_count; ++i) {
      ItemView& item = (*items)[i];
      uint32_t tag = 0;
      unsigned char kind = 0;
      if (!cursor.TakeU32(&tag) || !cursor.TakeU8(&kind)) return DecodeStatus::kBadLength;
      item.tag = static_cast<int32_t>(tag);
      if (i != 0 && item.tag <= (*items)[i - 1].tag) return DecodeStatus::kBadOrder;
      if (kind == wire::kItemInteger) {
        uint32_t value = 0;
        uint32_t index = 0;
        if (!cursor.TakeU32(&value) || !cursor.TakeU32(&index)) return DecodeStatus::kBadLength;
        item.kind = Item::Kind::kInteger;
        item.integer = static_cast<int32_t>(value);
        item.index = static_cast<int32_t>(index);
        item.raw = std::string_view();
      } else if (kind == wire::kItemRaw) {
        const unsigned char* raw = nullptr;
        uint32_t length = 0;
        if (!cursor.TakeCounted(&raw, &length)) return DecodeStatus::kBadLength;
        item.kind = Item::Kind::kRaw;
        item.integer = 0;
        item.index = 0;
        item.raw = std::string_view(AsChars(raw), length);
      } else {
        return DecodeStatus::kBadType;
      }
    }
    if (cursor.remaining() != 0) return DecodeStatus::kBadLength;
    return DecodeStatus::kOk;
  }
};

int32_t ValueView::integer() const {
  return size_ >= 4
             ? static_cast<int32_t>(wire::LoadU32(reinterpret_cast<const unsigned char*>(data_)))
             : 0;
}

double ValueView::number() const {
  return size_ >= 8 ? wire::BitsDouble(wire::LoadU64(reinterpret_cast<const unsigned char*>(data_)))
                    : 0.0;
}

DecodeStatus RecordSetReader::Decode(const void* data, size_t size) {
  store_.Clear();
  ok_ = false;
  if (data == nullptr) size = 0;
  try {
    size_t index = 0;
    const DecodeStatus status =
        ViewDecoding::Set(static_cast<const unsigned char*>(data), size, 0, &store_, &index);
    if (status != DecodeStatus::kOk) {
      store_.Clear();
      return status;
    }
    ok_ = true;  // the outermost set is the last entry
    return status;
  } catch (const std::bad_alloc&) {
    store_.Clear();
    return DecodeStatus::kBadLength;
  }
}

std::optional<RecordSetView> RecordSetReader::set() const {
  if (!ok_) return std::nullopt;
  return RecordSetView(&store_, store_.sets.size() - 1);
}

void MessageReader::Reset() {
  items_.clear();
  function_.reset();
  data_status_ = DecodeStatus::kOk;
  has_data_ = false;
  data_index_ = 0;
  store_.Clear();
}

const ItemView* MessageReader::Find(int32_t tag) const {
  for (const ItemView& item : items_) {
    if (item.tag == tag) return &item;
  }
  return nullptr;
}

std::optional<RecordSetView> MessageReader::data() const {
  if (!has_data_) return std::nullopt;
  return RecordSetView(&store_, data_index_);
}

DecodeStatus MessageReader::Decode(const void* data, size_t size) {
  Reset();
  if (data == nullptr) size = 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  try {
    uint32_t item_count = 0;
    size_t total = 0;
    DecodeStatus status = ReadHeader(bytes, size, wire::kMessageMagic, &item_count, &total);
    if (status == DecodeStatus::kOk) {
      status = ViewDecoding::Items(Cursor(bytes + wire::kHeaderSize, total - wire::kHeaderSize),
                                   item_count, &items_);
    }
    if (status != DecodeStatus::kOk) {
      Reset();
      return status;
    }
    if (const ItemView* function = Find(sdk::kTagFunction);
        function != nullptr && function->kind == Item::Kind::kInteger) {
      function_ = function->integer;
    }
    if (const ItemView* data_item = Find(sdk::kTagBusinessData); data_item != nullptr) {
      if (data_item->kind != Item::Kind::kRaw) {
        data_status_ = DecodeStatus::kBadType;
      } else {
        data_status_ =
            ViewDecoding::Set(reinterpret_cast<const unsigned char*>(data_item->raw.data()),
                              data_item->raw.size(), 0, &store_, &data_index_);
        has_data_ = data_status_ == DecodeStatus::kOk;
        if (!has_data_) store_.Clear();
      }
    }
    return DecodeStatus::kOk;
  } catch (const std::bad_alloc&) {
    Reset();
    return DecodeStatus::kBadLength;
  }
}

namespace {

// Owned copies of what the views show.
void CopySet(const RecordSetView& view, RecordSet* out) {
  out->columns.resize(view.column_count());
  for (size_t c = 0; c < view.column_count(); ++c) {
    const ColumnView& from = view.column(c);
    Column& column = out->columns[c];
    column.name.assign(from.name.data(), from.name.size());
    column.type = from.type;
    column.width = from.width;
    column.scale = from.scale;
  }
  out->rows.resize(view.row_count());
  for (size_t r = 0; r < view.row_count(); ++r) {
    std::vector<Value>& row = out->rows[r];
    row.resize(view.column_count());
    for (size_t c = 0; c < view.column_count(); ++c) {
      const ValueView& from = view.value(r, c);
      Value& value = row[c];
      value.type = out->columns[c].type;
      switch (value.type) {
        case 'I':
          value.integer = from.integer();
          break;
        case 'F':
          value.number = from.number();
          break;
        default:  // 'S', 'C', 'R'
          value.bytes.assign(from.bytes().data(), from.bytes().size());
          break;
      }
      if (const std::optional<RecordSetView> nested = view.nested(from)) {
        value.nested = std::make_shared<RecordSet>();
        CopySet(*nested, value.nested.get());
      }
    }
  }
}

}  // namespace

const char* DecodeStatusName(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk:
      return "ok";
    case DecodeStatus::kTruncated:
      return "truncated";
    case DecodeStatus::kBadMagic:
      return "bad_magic";
    case DecodeStatus::kBadVersion:
      return "bad_version";
    case DecodeStatus::kBadLength:
      return "bad_length";
    case DecodeStatus::kBadType:
      return "bad_type";
    case DecodeStatus::kTooDeep:
      return "too_deep";
    case DecodeStatus::kTrailingBytes:
      return "trailing_bytes";
    case DecodeStatus::kBadOrder:
      return "bad_order";
  }
  return "unknown";
}

const Item* Message::Find(int32_t tag) const {
  for (const Item& item : items) {
    if (item.tag == tag) return &item;
  }
  return nullptr;
}

DecodeStatus DecodeRecordSet(const void* data, size_t size, RecordSet* out) {
  RecordSet scratch;
  RecordSet* target = out != nullptr ? out : &scratch;
  *target = RecordSet();
  RecordSetReader reader;
  const DecodeStatus status = reader.Decode(data, size);
  if (status != DecodeStatus::kOk) return status;
  try {
    CopySet(*reader.set(), target);
    return status;
  } catch (const std::bad_alloc&) {
    *target = RecordSet();
    return DecodeStatus::kBadLength;
  }
}

DecodeStatus DecodeMessage(const void* data, size_t size, Message* out) {
  Message scratch;
  Message* target = out != nullptr ? out : &scratch;
  *target = Message();
  MessageReader reader;
  const DecodeStatus status = reader.Decode(data, size);
  if (status != DecodeStatus::kOk) return status;
  try {
    target->items.resize(reader.items().size());
    for (size_t i = 0; i < reader.items().size(); ++i) {
      const ItemView& from = reader.items()[i];
      Item& item = target->items[i];
      item.tag = from.tag;
      item.kind = from.kind;
      item.integer = from.integer;
      item.index = from.index;
      item.raw.assign(from.raw.data(), from.raw.size());
    }
    target->function = reader.function();
    target->data_status = reader.data_status();
    if (const std::optional<RecordSetView> set = reader.data()) {
      target->data.emplace();
      CopySet(*set, &*target->data);
    }
    return status;
  } catch (const std::bad_alloc&) {
    *target = Message();
    return DecodeStatus::kBadLength;
  }
}

}  // namespace msgkit
