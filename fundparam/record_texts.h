// The fields of a fixed-layout fund record, cut from the record line over
// views, and the texts of one record as the packer takes them.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/bytes.h"
#include "text/kernels.h"

namespace fundparam {

// Decimal fields: 14 characters of integer part, then 2 of fraction.
constexpr size_t kIntegerDigits = 14;
constexpr size_t kFractionDigits = 2;

// The bytes [offset, offset + length) of a record line, clipped to the
// line: a field beyond the end of a short line is empty.
inline std::string_view FixedField(std::string_view line, size_t offset, size_t length) {
  if (offset >= line.size()) return std::string_view();
  return line.substr(offset, length);
}

// The texts of one record's fields as the packer takes them, cut straight
// from the record line: each text is terminated and stored whole in 16-byte
// blocks of its own, zero-padded (text::StoreBlocks), so that the packer's
// 16-byte load of a short text is forwarded from one store. Valid until
// Clear. A text that does not fit in the room left is given as "" (the
// layouts check at compile time that theirs fit: SlotBytes).
class RecordTexts {
 public:
  // A new-layout C1 record takes 496 bytes: two names (48 each), ten
  // decimals (32 each), two dates and three short fields (16 each).
  static constexpr size_t kBytes = 512;

  // The bytes a text of size bytes takes: its blocks with the terminator.
  static constexpr size_t SlotBytes(size_t size) { return text::TextBlocksBytes(size); }

  void Clear() { used_ = 0; }

  // A copy of text.
  const char* Put(std::string_view text) {
    char* out = Reserve(SlotBytes(text.size()));
    if (out == nullptr) return "";
    text::StoreBlocks<text::kBestForm>(text.data(), text.size(), out);
    return out;
  }

  // The field [offset, offset + length) of line without its spaces.
  const char* Text(std::string_view line, size_t offset, size_t length) {
    return Put(text::TrimSpaces(FixedField(line, offset, length)));
  }

  // The decimal field [offset, offset + length) of line: without its
  // spaces, its first 14 characters, ".", then the next 2.
  const char* Decimal(std::string_view line, size_t offset, size_t length) {
    const std::string_view digits = text::TrimSpaces(FixedField(line, offset, length));
    const size_t n = digits.size() < kDigits ? digits.size() : kDigits;
    char* out = Reserve(SlotBytes(n + 1));  // the digits and the point
    if (out == nullptr) return "";
    text::StoreBlockInserting<text::kBestForm>(digits.data(), n,
                                               n < kIntegerDigits ? n : kIntegerDigits, '.', out);
    return out;
  }

 private:
  static constexpr size_t kDigits = kIntegerDigits + kFractionDigits;
  static_assert(kDigits <= text::kTextBlockBytes, "a decimal's digits are one block");

  // The next free bytes (a whole number of blocks); null when they do not
  // fit.
  char* Reserve(size_t bytes) {
    if (bytes > kBytes - used_) return nullptr;
    char* out = bytes_ + used_;
    used_ += bytes;
    return out;
  }

  alignas(text::kTextBlockBytes) char bytes_[kBytes];
  size_t used_ = 0;
};

}  // namespace fundparam
