// Decoding of msgkit's byte formats: an encoded ESB message and a packed
// record set (docs/message-format.md).
//
// Input is untrusted: a malformed or truncated buffer gives a status other
// than kOk and never a read outside [data, data + size). An 'R' value that
// is itself a complete record set is decoded into `nested` (to a bounded
// depth); any other 'R' value stays raw bytes. This is a static library,
// linked into msgkit itself, the host program and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

}  // namespace msgkit
