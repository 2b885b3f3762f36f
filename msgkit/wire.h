// The byte formats' building blocks shared by the encoders and the decoder:
// magics, the version, the header layout, little-endian integers and the
// growable byte buffer the encoders append into (docs/message-format.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "text/bytes.h"
#include "text/kernels.h"

namespace msgkit {
namespace wire {

constexpr unsigned char kRecordSetMagic[4] = {'M', 'K', 'R', 'S'};
constexpr unsigned char kMessageMagic[4] = {'M', 'K', 'E', 'S'};
constexpr uint16_t kFormatVersion = 1;

// Both formats open with the same 16 bytes: magic, version, a reserved
// zero, the total length and a count (columns or items).
constexpr size_t kHeaderSize = 16;
constexpr size_t kVersionOffset = 4;
constexpr size_t kReservedOffset = 6;
constexpr size_t kTotalLengthOffset = 8;
constexpr size_t kCountOffset = 12;

// Item kinds of an encoded message.
constexpr unsigned char kItemInteger = 'I';
constexpr unsigned char kItemRaw = 'R';

// GetPackedLength and GetEncodedBuffer report lengths as int: no buffer
// may grow past what an int holds.
constexpr size_t kMaxBufferBytes = 0x7FFFFFFF;

inline void StoreU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void StoreU32(unsigned char* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &v, 4);  // one store: the host's order is the format's
#else
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
#endif
}
inline void StoreU64(unsigned char* p, uint64_t v) {
  StoreU32(p, static_cast<uint32_t>(v));
  StoreU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint16_t LoadU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const unsigned char* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
#else
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
#endif
}
inline uint64_t LoadU64(const unsigned char* p) {
  return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}
inline uint64_t DoubleBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
inline double BitsDouble(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// An append-only byte buffer that keeps its storage across Clear, so an
// encoder reused for message after message stops allocating once it has
// seen its largest message. Growth throws std::bad_alloc; callers catch.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  void Clear() { size_ = 0; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  unsigned char* data() { return data_.get(); }
  const unsigned char* data() const { return data_.get(); }
  // Gives up the last n bytes (n at most size()).
  void Shrink(size_t n) { size_ -= n; }
  // Whether p points into this buffer's storage.
  bool Holds(const void* p) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(data_.get());
    return data_ != nullptr && at >= begin && at - begin < capacity_;
  }
  void Swap(ByteBuffer& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Room for n more bytes; returns where they go (the size grows by n).
  unsigned char* Extend(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    unsigned char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  // Whether n more bytes fit without growing.
  bool HasSpare(size_t n) const { return capacity_ - size_ >= n; }
  void Append(const void* bytes, size_t n) {
    unsigned char* at = Extend(n);
    if (n != 0) std::memcpy(at, bytes, n);
  }
  void AppendByte(unsigned char b) { *Extend(1) = b; }
  void AppendU32(uint32_t v) { StoreU32(Extend(4), v); }
  void AppendU64(uint64_t v) { StoreU64(Extend(8), v); }
  // A u32 length and the bytes of a zero-terminated text of at most 31
  // bytes (most values and column names), measured while it is copied: one
  // or two 16-byte loads and stores when the loads stay inside the text's
  // page and kShortTextRoom bytes are spare below the size limit; false
  // (nothing appended) otherwise, for a strlen and a copy to take. Short
  // texts are the common value, and one pass over them beats a strlen and a
  // memcpy call each.
  static constexpr size_t kShortTextRoom = 4 + 32;
  TEXT_WIDE_READS bool AppendShortText(const char* text) {
    constexpr size_t kBlock = text::kTextBlockBytes;
    // Kept in a register: the stores below could be to size_ for all the
    // compiler knows.
    const size_t size = size_;
    if (capacity_ - size < kShortTextRoom || size > kMaxBufferBytes - kShortTextRoom ||
        !text::StaysInPage(text, kBlock)) {
      return false;
    }
    unsigned char* at = data_.get() + size;
    char* copy = reinterpret_cast<char*>(at + 4);  // only n of the bytes stored count
    size_t n = text::CopyTextBlock<text::kBestForm>(text, copy);
    if (n == kBlock) {
      if (!text::StaysInPage(text, 2 * kBlock)) return false;
      n = text::CopyTextBlock<text::kBestForm>(text + kBlock, copy + kBlock);
      if (n == kBlock) return false;
      n += kBlock;
    }
    StoreU32(at, static_cast<uint32_t>(n));
    size_ = size + 4 + n;
    return true;
  }
  // A u32 length followed by the bytes.
  void AppendCounted(const void* bytes, size_t n) {
    unsigned char* at = Extend(4 + n);
    StoreU32(at, static_cast<uint32_t>(n));
    if (n != 0) std::memcpy(at + 4, bytes, n);
  }

 private:
  static constexpr size_t kSpareAfterGrowth = 64;

  void Grow(size_t n) {
    size_t capacity = capacity_ < 256 ? 256 : capacity_;
    // Room for the quick forms past the n bytes, so that a message of the
    // size of the last one does not end on their slow paths.
    while (capacity - size_ < n + kSpareAfterGrowth) capacity *= 2;
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[capacity]);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<unsigned char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Writes the common header, kHeaderSize bytes at `at`.
inline void WriteHeader(unsigned char* at, const unsigned char (&magic)[4], uint32_t total,
                        uint32_t count) {
  std::memcpy(at, magic, 4);
  StoreU16(at + kVersionOffset, kFormatVersion);
  StoreU16(at + kReservedOffset, 0);
  StoreU32(at + kTotalLengthOffset, total);
  StoreU32(at + kCountOffset, count);
}

// Appends the common header with a zero length, filled in once known.
inline void AppendHeader(ByteBuffer* out, const unsigned char (&magic)[4], uint32_t count) {
  WriteHeader(out->Extend(kHeaderSize), magic, 0, count);
}

}  // namespace wire
}  // namespace msgkit
