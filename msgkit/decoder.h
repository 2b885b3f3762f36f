// Decoding of msgkit's byte formats: an encoded ESB message and a packed
// record set (docs/message-format.md).
//
// Input is untrusted: a malformed or truncated buffer gives a status other
// than kOk and never a read outside [data, data + size). An 'R' value that
// is itself a complete record set is decoded into `nested` (to a bounded
// depth); any other 'R' value stays raw bytes. This is a static library,
// linked into msgkit itself, the host program and the tests.
//
// Two ways to read: MessageReader and RecordSetReader give views into the
// decoded buffer without copying a byte (valid while the buffer lives and
// until the reader's next Decode; a reader reused for buffer after buffer
// stops allocating once it has seen its largest). DecodeMessage and
// DecodeRecordSet give owned copies of everything, built from those views,
// so both ways accept and reject exactly the same buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msgkit {

enum class DecodeStatus {
  kOk,
  kTruncated,      // the buffer ends inside a field
  kBadMagic,       // not this kind of buffer
  kBadVersion,     // a format version this decoder does not know
  kBadLength,      // a declared length disagrees with the buffer
  kBadType,        // a column type letter outside S C I F R
  kTooDeep,        // record sets nested deeper than kMaxNestingDepth
  kTrailingBytes,  // bytes after the declared end
  kBadOrder,       // message items not in ascending tag order, or a tag twice
};
const char* DecodeStatusName(DecodeStatus status);

constexpr int kMaxNestingDepth = 8;  // 'R' record sets within record sets

struct RecordSet;

struct Column {
  std::string name;
  char type = 0;  // 'S', 'C', 'I', 'F' or 'R'
  int32_t width = 0;
  int32_t scale = 0;
};

struct Value {
  char type = 0;                      // the column's type letter
  std::string bytes;                  // 'S' text, 'R' raw bytes, 'C' the one byte
  int32_t integer = 0;                // 'I'
  double number = 0.0;                // 'F'
  std::shared_ptr<RecordSet> nested;  // 'R' whose bytes are a record set
};

struct RecordSet {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;  // every row has columns.size() values
};

struct Item {
  enum class Kind { kInteger, kRaw };
  int32_t tag = 0;
  Kind kind = Kind::kInteger;
  int32_t integer = 0;  // kInteger
  int32_t index = 0;    // kInteger
  std::string raw;      // kRaw
};

struct Message {
  std::vector<Item> items;          // ascending tags, each tag once
  std::optional<int32_t> function;  // the integer item of tag 5
  // The raw item of tag 8 decoded as a record set; data_status tells why
  // it is absent when the item exists but does not decode.
  std::optional<RecordSet> data;
  DecodeStatus data_status = DecodeStatus::kOk;

  const Item* Find(int32_t tag) const;
};

DecodeStatus DecodeRecordSet(const void* data, size_t size, RecordSet* out);
DecodeStatus DecodeMessage(const void* data, size_t size, Message* out);

// ---- Views ----

struct ColumnView {
  std::string_view name;
  char type = 0;  // 'S', 'C', 'I', 'F' or 'R'
  int32_t width = 0;
  int32_t scale = 0;
};

// One value's bytes in the buffer: 'S' the text, 'R' the raw bytes, 'C' the
// one byte, 'I' and 'F' their 4 and 8 little-endian bytes. Its type is its
// column's.
class ValueView {
 public:
  std::string_view bytes() const { return std::string_view(data_, size_); }
  int32_t integer() const;  // an 'I' value
  double number() const;    // an 'F' value

 private:
  friend class RecordSetView;
  friend struct ViewDecoding;
  const char* data_;
  uint32_t size_;
  int32_t nested_;  // index of the record set it holds, -1 for none
};

namespace detail {
// A growable array of plain values whose new elements are not initialised
// (the decoder writes each one), kept across Clear.
template <typename T>
class Pool {
 public:
  void Clear() { size_ = 0; }
  size_t size() const { return size_; }
  void Truncate(size_t size) { size_ = size; }
  // Room for n more elements; returns the index of the first.
  size_t Add(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    const size_t first = size_;
    size_ += n;
    return first;
  }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  void Grow(size_t n) {
    size_t capacity = capacity_ < 16 ? 16 : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<T[]> bigger(new T[capacity]);
    for (size_t i = 0; i < size_; ++i) bigger[i] = data_[i];
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct SetSpan {
  uint32_t first_column;
  uint32_t column_count;
  size_t first_value;
  uint32_t row_count;
};

// Everything a reader's views point into.
struct ViewStore {
  void Clear() {
    columns.Clear();
    values.Clear();
    sets.Clear();
  }
  Pool<ColumnView> columns;
  Pool<ValueView> values;
  Pool<SetSpan> sets;
};
}  // namespace detail

class RecordSetView {
 public:
  size_t column_count() const { return span().column_count; }
  size_t row_count() const { return span().row_count; }
  // c < column_count(), row < row_count().
  const ColumnView& column(size_t c) const { return store_->columns[span().first_column + c]; }
  const ValueView& value(size_t row, size_t c) const {
    const detail::SetSpan& s = span();
    return store_->values[s.first_value + row * s.column_count + c];
  }
  // The record set an 'R' value of this set holds, or null when its bytes
  // are not one.
  std::optional<RecordSetView> nested(const ValueView& value) const {
    if (value.nested_ < 0) return std::nullopt;
    return RecordSetView(store_, static_cast<size_t>(value.nested_));
  }

 private:
  friend class RecordSetReader;
  friend class MessageReader;
  RecordSetView(const detail::ViewStore* store, size_t index) : store_(store), index_(index) {}
  const detail::SetSpan& span() const { return store_->sets[index_]; }

  const detail::ViewStore* store_;
  size_t index_;
};

// Readers stay where they are made: their views point into them.
class RecordSetReader {
 public:
  RecordSetReader() = default;
  RecordSetReader(const RecordSetReader&) = delete;
  RecordSetReader& operator=(const RecordSetReader&) = delete;

  DecodeStatus Decode(const void* data, size_t size);
  // The set of the last Decode when it gave kOk.
  std::optional<RecordSetView> set() const;

 private:
  detail::ViewStore store_;
  bool ok_ = false;
};

struct ItemView {
  int32_t tag = 0;
  Item::Kind kind = Item::Kind::kInteger;
  int32_t integer = 0;   // kInteger
  int32_t index = 0;     // kInteger
  std::string_view raw;  // kRaw
};

class MessageReader {
 public:
  MessageReader() = default;
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // On a status other than kOk every accessor gives an empty message.
  DecodeStatus Decode(const void* data, size_t size);
  const std::vector<ItemView>& items() const { return items_; }
  const ItemView* Find(int32_t tag) const;
  std::optional<int32_t> function() const { return function_; }
  // The raw item of tag 8 decoded as a record set; data_status() tells why
  // it is absent when the item exists but does not decode.
  std::optional<RecordSetView> data() const;
  DecodeStatus data_status() const { return data_status_; }

 private:
  void Reset();

  std::vector<ItemView> items_;
  std::optional<int32_t> function_;
  DecodeStatus data_status_ = DecodeStatus::kOk;
  bool has_data_ = false;
  size_t data_index_ = 0;
  detail::ViewStore store_;
};

}  // namespace msgkit
