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
  bool TakeU64(uint64_t* out) {
    if (remaining() < 8) return false;
    *out = wire::LoadU64(p_);
    p_ += 8;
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

bool StartsWithRecordSetMagic(const std::string& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), wire::kRecordSetMagic, 4) == 0;
}

// A column name, type letter, width and scale: 4 + name + 1 + 4 + 4 bytes.
constexpr size_t kMinColumnSize = 13;

DecodeStatus DecodeRecordSetAt(const unsigned char* data, size_t size, int depth, RecordSet* out) {
  out->columns.clear();
  out->rows.clear();
  uint32_t column_count = 0;
  size_t total = 0;
  DecodeStatus status = ReadHeader(data, size, wire::kRecordSetMagic, &column_count, &total);
  if (status != DecodeStatus::kOk) return status;

  // Inside the declared length a short field is a bad length: the buffer
  // is as long as it says, its contents are not.
  Cursor cursor(data + wire::kHeaderSize, total - wire::kHeaderSize);
  if (column_count > cursor.remaining() / kMinColumnSize) return DecodeStatus::kBadLength;
  out->columns.resize(column_count);
  size_t min_row_size = 0;
  for (Column& column : out->columns) {
    const unsigned char* name = nullptr;
    uint32_t name_size = 0;
    unsigned char type = 0;
    uint32_t width = 0;
    uint32_t scale = 0;
    if (!cursor.TakeCounted(&name, &name_size) || !cursor.TakeU8(&type) ||
        !cursor.TakeU32(&width) || !cursor.TakeU32(&scale)) {
      return DecodeStatus::kBadLength;
    }
    column.type = static_cast<char>(type);
    if (!IsTypeLetter(column.type)) return DecodeStatus::kBadType;
    column.name.assign(reinterpret_cast<const char*>(name), name_size);
    column.width = static_cast<int32_t>(width);
    column.scale = static_cast<int32_t>(scale);
    min_row_size += MinValueSize(column.type);
  }

  uint32_t row_count = 0;
  if (!cursor.TakeU32(&row_count)) return DecodeStatus::kBadLength;
  // Rows without columns would take no bytes: only zero of them is sound.
  if (column_count == 0 ? row_count != 0 : row_count > cursor.remaining() / min_row_size) {
    return DecodeStatus::kBadLength;
  }
  out->rows.resize(row_count);
  for (std::vector<Value>& row : out->rows) {
    row.resize(column_count);
    for (uint32_t c = 0; c < column_count; ++c) {
      Value& value = row[c];
      value.type = out->columns[c].type;
      const unsigned char* bytes = nullptr;
      uint32_t length = 0;
      switch (value.type) {
        case 'C': {
          unsigned char byte = 0;
          if (!cursor.TakeU8(&byte)) return DecodeStatus::kBadLength;
          value.bytes.assign(1, static_cast<char>(byte));
          break;
        }
        case 'I': {
          uint32_t integer = 0;
          if (!cursor.TakeU32(&integer)) return DecodeStatus::kBadLength;
          value.integer = static_cast<int32_t>(integer);
          break;
        }
        case 'F': {
          uint64_t bits = 0;
          if (!cursor.TakeU64(&bits)) return DecodeStatus::kBadLength;
          value.number = wire::BitsDouble(bits);
          break;
        }
        default:  // 'S', 'R'
          if (!cursor.TakeCounted(&bytes, &length)) return DecodeStatus::kBadLength;
          value.bytes.assign(reinterpret_cast<const char*>(bytes), length);
          break;
      }
      if (value.type == 'R' && StartsWithRecordSetMagic(value.bytes)) {
        // A value that announces a record set is one when it decodes as a
        // whole; past the depth limit it is not looked into but refused.
        if (depth >= kMaxNestingDepth) return DecodeStatus::kTooDeep;
        auto nested = std::make_shared<RecordSet>();
        const DecodeStatus inner =
            DecodeRecordSetAt(reinterpret_cast<const unsigned char*>(value.bytes.data()),
                              value.bytes.size(), depth + 1, nested.get());
        if (inner == DecodeStatus::kTooDeep) return inner;
        if (inner == DecodeStatus::kOk) value.nested = std::move(nested);
      }
    }
  }
  if (cursor.remaining() != 0) return DecodeStatus::kBadLength;
  return DecodeStatus::kOk;
}

// Item: tag, kind, then (value, index) or a counted byte string.
constexpr size_t kMinItemSize = 4 + 1 + 4;

DecodeStatus DecodeMessageBytes(const unsigned char* data, size_t size, Message* out) {
  uint32_t item_count = 0;
  size_t total = 0;
  const DecodeStatus status = ReadHeader(data, size, wire::kMessageMagic, &item_count, &total);
  if (status != DecodeStatus::kOk) return status;
  Cursor cursor(data + wire::kHeaderSize, total - wire::kHeaderSize);
  if (item_count > cursor.remaining() / kMinItemSize) return DecodeStatus::kBadLength;
  out->items.resize(item_count);
  for (uint32_t i = 0; i < item_count; ++i) {
    Item& item = out->items[i];
    uint32_t tag = 0;
    unsigned char kind = 0;
    if (!cursor.TakeU32(&tag) || !cursor.TakeU8(&kind)) return DecodeStatus::kBadLength;
    item.tag = static_cast<int32_t>(tag);
    if (i != 0 && item.tag <= out->items[i - 1].tag) return DecodeStatus::kBadOrder;
    if (kind == wire::kItemInteger) {
      uint32_t value = 0;
      uint32_t index = 0;
      if (!cursor.TakeU32(&value) || !cursor.TakeU32(&index)) return DecodeStatus::kBadLength;
      item.kind = Item::Kind::kInteger;
      item.integer = static_cast<int32_t>(value);
      item.index = static_cast<int32_t>(index);
    } else if (kind == wire::kItemRaw) {
      const unsigned char* bytes = nullptr;
      uint32_t length = 0;
      if (!cursor.TakeCounted(&bytes, &length)) return DecodeStatus::kBadLength;
      item.kind = Item::Kind::kRaw;
      item.raw.assign(reinterpret_cast<const char*>(bytes), length);
    } else {
      return DecodeStatus::kBadType;
    }
  }
  if (cursor.remaining() != 0) return DecodeStatus::kBadLength;

  if (const Item* function = out->Find(sdk::kTagFunction);
      function != nullptr && function->kind == Item::Kind::kInteger) {
    out->function = function->integer;
  }
  if (const Item* data_item = out->Find(sdk::kTagBusinessData); data_item != nullptr) {
    if (data_item->kind != Item::Kind::kRaw) {
      out->data_status = DecodeStatus::kBadType;
    } else {
      RecordSet set;
      out->data_status =
          DecodeRecordSetAt(reinterpret_cast<const unsigned char*>(data_item->raw.data()),
                            data_item->raw.size(), 0, &set);
      if (out->data_status == DecodeStatus::kOk) out->data = std::move(set);
    }
  }
  return DecodeStatus::kOk;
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
  if (data == nullptr) size = 0;
  try {
    const DecodeStatus status =
        DecodeRecordSetAt(static_cast<const unsigned char*>(data), size, 0, target);
    if (status != DecodeStatus::kOk) *target = RecordSet();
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
  if (data == nullptr) size = 0;
  try {
    const DecodeStatus status =
        DecodeMessageBytes(static_cast<const unsigned char*>(data), size, target);
    if (status != DecodeStatus::kOk) *target = Message();
    return status;
  } catch (const std::bad_alloc&) {
    *target = Message();
    return DecodeStatus::kBadLength;
  }
}

}  // namespace msgkit
