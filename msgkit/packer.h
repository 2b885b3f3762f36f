// The packer behind NewPacker: builds one record set at a time in the
// record-set byte format (docs/message-format.md).
//
// States: idle (new), defining (after StartPacking, before the first
// value), filling (values put), finished (after FinishPacking). Values are
// encoded straight into one reused buffer as they are put, so a packer used
// for message after message allocates only while its buffer still grows.
// Results: 0 success, -1 an operation out of order or a bad argument (a bad
// Put argument still stores the column's empty value, so the row stays in
// step). Every operation catches its own failures; none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgkit/wire.h"
#include "sdk/msgkit_api.h"

namespace msgkit {

class Packer final : public sdk::IPacker {
 public:
  Packer();
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI AddReference() override;
  int VM_WINAPI Release() override;
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI StartPacking() override;
  int VM_WINAPI Reserved5() override { return -1; }
  int VM_WINAPI DefineField(const char* name, char type, int width, int scale) override;
  int VM_WINAPI PutString(const char* text) override;
  int VM_WINAPI PutInteger(int value) override;
  int VM_WINAPI PutDouble(double value) override;
  int VM_WINAPI PutChar(char value) override;
  int VM_WINAPI PutRaw(const void* data, int length) override;
  int VM_WINAPI FinishPacking() override;
  void* VM_WINAPI GetPackedBuffer() override;
  int VM_WINAPI GetPackedLength() override;
  int VM_WINAPI Reserved15() override { return -1; }
  int VM_WINAPI Reserved16() override { return -1; }
  int VM_WINAPI Reserved17() override { return -1; }
  int VM_WINAPI Reserved18() override { return -1; }
  int VM_WINAPI FreePackedBuffer(void* buffer) override;

 private:
  enum class State { kIdle, kDefining, kFilling, kFinished };
  struct ColumnDef {
    ColumnDef(char t, int s) : type(t), scale(s) {}
    char type;
    int scale;
  };

  ~Packer() = default;

  // Checks that a value may be put now and opens the row area on the
  // first value; false leaves everything unchanged.
  bool BeginValue();
  // Moves to the next column (and row) after a value.
  void EndValue() {
    if (++column_ == columns_end_) {
      column_ = columns_.data();
      ++rows_;
    }
    next_type_ = column_->type;
  }
  // PutString in every case but a text into a text column with room to
  // spare: conversions, growth of the buffer, states and errors.
  int PutStringSlow(const char* text);
  // Stores a value given as its text form into the current column.
  int PutText(const char* text, size_t size);
  // Stores the current column's empty value.
  void PutEmpty();
  bool HasRoom(size_t n) const { return wire::kMaxBufferBytes - buffer_.size() >= n; }

  int references_ = 0;
  State state_ = State::kIdle;
  bool available_ = false;  // GetPackedBuffer gives the buffer (finished, not freed)
  std::vector<ColumnDef> columns_;
  // While filling: the column of the next value, the end of columns_ and
  // the type letter of that column; next_type_ is 0 in every other state,
  // so one test tells that a value of that type may go straight in.
  const ColumnDef* column_ = nullptr;
  const ColumnDef* columns_end_ = nullptr;
  char next_type_ = 0;
  uint32_t rows_ = 0;        // complete rows so far
  size_t row_count_at_ = 0;  // offset of the row count in buffer_
  wire::ByteBuffer buffer_;
};

}  // namespace msgkit
