/*
 * Encodes a record set into one buffer: a header, the column definitions, a row count, then the
 * rows' values back to back. StartPacking discards whatever was built before; fields, values and
 * FinishPacking must follow in that order, which state_ enforces. A Put stores its value directly
 * or hands its text form to PutText, which converts it to the current column's type, and EndValue
 * then steps to the next column. The total length and both counts are known only at the end, so
 * FinishPacking writes them over zeros left earlier.
 */
#include "msgkit/packer.h"

#include <cstring>

#include "msgkit/conversions.h"
#include "msgkit/guard.h"

namespace msgkit {
namespace {

bool IsTypeLetter(char type) {
  return type == 'S' || type == 'C' || type == 'I' || type == 'F' || type == 'R';
}

}  // namespace

Packer::Packer() { columns_.reserve(32); }

int Packer::AddReference() { return ++references_; }

// The count starts at 0, so a new packer needs AddReference first. A Release that leaves 0 or less
// deletes the object, so no member may be touched after that.
int Packer::Release() {
  if (--references_ > 0) return references_;
  delete this;
  return 0;
}

int Packer::StartPacking() {
  return Guarded(-1, [&] {
    // Idle is set first: if appending the header throws, the packer refuses fields and values
    // until the next StartPacking.
    state_ = State::kIdle;
    available_ = false;
    buffer_.Clear();
    columns_.clear();
    column_ = nullptr;
    columns_end_ = nullptr;
    next_type_ = 0;
    rows_ = 0;
    row_count_at_ = 0;
    wire::AppendHeader(&buffer_, wire::kRecordSetMagic, 0);
    state_ = State::kDefining;
    return 0;
  });
}

int Packer::DefineField(const char* name, char type, int width, int scale) {
  return Guarded(-1, [&] {
    if (state_ != State::kDefining || !IsTypeLetter(type)) return -1;
    // The name as a counted text, then the type letter, width and scale.
    constexpr size_t kAfterName = 9;
    unsigned char* at;
    // Both room tests cover 36 + 9 = 45 bytes, and a short name takes at most 4 + 31 = 35 of them.
    // AppendShortText appends nothing when it returns false, so the other branch starts from the
    // same offset.
    if (name != nullptr && HasRoom(wire::ByteBuffer::kShortTextRoom + kAfterName) &&
        buffer_.HasSpare(wire::ByteBuffer::kShortTextRoom + kAfterName) &&
        buffer_.AppendShortText(name)) {
      at = buffer_.Extend(kAfterName);  // within the spare room: cannot throw
    } else {
      const size_t name_size = name != nullptr ? std::strlen(name) : 0;
      if (!HasRoom(name_size + 4 + kAfterName)) return -1;
      at = buffer_.Extend(4 + name_size + kAfterName);
      wire::StoreU32(at, static_cast<uint32_t>(name_size));
      if (name_size != 0) std::memcpy(at + 4, name, name_size);
      at += 4 + name_size;
    }
    at[0] = static_cast<unsigned char>(type);
    wire::StoreU32(at + 1, static_cast<uint32_t>(width));
    wire::StoreU32(at + 5, static_cast<uint32_t>(scale));
    // Made in place: an entry made on the stack and copied as one word
    // waits for its two parts' stores.
    columns_.emplace_back(type, scale);
    return 0;
  });
}

bool Packer::BeginValue() {
  if (state_ == State::kFilling) return true;
  if (state_ != State::kDefining || columns_.empty()) return false;
  // An offset is kept, not a pointer, because later values can make the buffer grow and move. With
  // a single column named "flag" it is 16 + 4 + 4 + 9 = 33.
  row_count_at_ = buffer_.size();
  buffer_.AppendU32(0);
  state_ = State::kFilling;
  column_ = columns_.data();
  columns_end_ = column_ + columns_.size();
  next_type_ = column_->type;
  return true;
}

void Packer::PutEmpty() {
  switch (column_->type) {
    case 'C':
      buffer_.AppendByte(0);
      break;
    case 'I':
      buffer_.AppendU32(0);
      break;
    case 'F':
      buffer_.AppendU64(wire::DoubleBits(0.0));
      break;
    default:  // 'S', 'R'
      buffer_.AppendU32(0);
      break;
  }
  EndValue();
}

int Packer::PutText(const char* text, size_t size) {
  if (text == nullptr) size = 0;
  switch (column_->type) {
    case 'C':
      buffer_.AppendByte(size != 0 ? static_cast<unsigned char>(text[0]) : 0);
      break;
    case 'I':
      buffer_.AppendU32(static_cast<uint32_t>(ParseInteger(text, size)));
      break;
    case 'F':
      buffer_.AppendU64(wire::DoubleBits(ParseNumber(text, size)));
      break;
    default:  // 'S', 'R': the bytes, whatever the column's width
      // The first test keeps size + 4 from wrapping around.
      if (size > wire::kMaxBufferBytes || !HasRoom(size + 4)) {
        PutEmpty();
        return -1;
      }
      buffer_.AppendCounted(text, size);
      break;
  }
  EndValue();
  return 0;
}

int Packer::PutString(const char* text) {
  // The common case, a text into a text column of a row being filled, in
  // place when the buffer has room (nothing here can throw).
  if (next_type_ == 'S' && text != nullptr && buffer_.AppendShortText(text)) {
    EndValue();
    return 0;
  }
  // The first value of a record set also comes this way, as next_type_ stays 0 until BeginValue
  // opens the rows.
  return PutStringSlow(text);
}

// Kept out of line so that PutString's common case needs no saved registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int Packer::PutStringSlow(const char* text) {
  return Guarded(-1, [&] {
    if (!BeginValue()) return -1;
    return PutText(text, text != nullptr ? std::strlen(text) : 0);
  });
}

int Packer::PutInteger(int value) {
  return Guarded(-1, [&] {
    if (!BeginValue()) return -1;
    switch (column_->type) {
      case 'I':
        buffer_.AppendU32(static_cast<uint32_t>(value));
        EndValue();
        return 0;
      case 'F':
        buffer_.AppendU64(wire::DoubleBits(static_cast<double>(value)));
        EndValue();
        return 0;
      default: {
        // The longest int, -2147483648, takes 11 characters. A 'C' column keeps just the first, so
        // -5400 leaves '-'.
        char text[12];
        return PutText(text, FormatInteger(value, text));
      }
    }
  });
}

int Packer::PutDouble(double value) {
  return Guarded(-1, [&] {
    if (!BeginValue()) return -1;
    const ColumnDef& column = *column_;
    if (column.type == 'F') {
      buffer_.AppendU64(wire::DoubleBits(value));
      EndValue();
      return 0;
    }
    char text[kFixedTextRoom];
    return PutText(text, FormatFixed(value, column.scale, text));
  });
}

int Packer::PutChar(char value) {
  return Guarded(-1, [&] {
    if (!BeginValue()) return -1;
    if (column_->type == 'C') {
      buffer_.AppendByte(static_cast<unsigned char>(value));
      EndValue();
      return 0;
    }
    // A zero character counts as no text: an 'S' column gets length 0, not one zero byte.
    return PutText(&value, value != 0 ? 1 : 0);
  });
}

int Packer::PutRaw(const void* data, int length) {
  return Guarded(-1, [&] {
    if (!BeginValue()) return -1;
    if (length < 0) {
      PutEmpty();
      return -1;
    }
    // Null data with a positive length is stored as an empty value and still returns 0.
    return PutText(static_cast<const char*>(data),
                   data != nullptr ? static_cast<size_t>(length) : 0);
  });
}

int Packer::FinishPacking() {
  return Guarded(-1, [&] {
    switch (state_) {
      case State::kIdle:
        return -1;
      case State::kFinished:
        available_ = true;
        return 0;
      case State::kDefining:
        row_count_at_ = buffer_.size();
        buffer_.AppendU32(0);
        break;
      case State::kFilling:
        while (column_ != columns_.data()) PutEmpty();  // a partial row gets empty values
        break;
    }
    // Checked after the padding, which can add bytes, and before the size is narrowed to 32 bits.
    if (buffer_.size() > wire::kMaxBufferBytes) return -1;
    unsigned char* bytes = buffer_.data();
    wire::StoreU32(bytes + wire::kTotalLengthOffset, static_cast<uint32_t>(buffer_.size()));
    wire::StoreU32(bytes + wire::kCountOffset, static_cast<uint32_t>(columns_.size()));
    wire::StoreU32(bytes + row_count_at_, rows_);
    state_ = State::kFinished;
    next_type_ = 0;
    available_ = true;
    return 0;
  });
}

// This is the packer's own storage: the bytes hold only until the next StartPacking or the
// deleting Release.
void* Packer::GetPackedBuffer() { return available_ ? buffer_.data() : nullptr; }

int Packer::GetPackedLength() { return available_ ? static_cast<int>(buffer_.size()) : 0; }

// Withdraws the buffer without releasing memory, so a second call returns -1, while another
// FinishPacking offers the same bytes again.
int Packer::FreePackedBuffer(void* buffer) {
  if (!available_ || buffer == nullptr || buffer != buffer_.data()) return -1;
  available_ = false;
  return 0;
}

}  // namespace msgkit
