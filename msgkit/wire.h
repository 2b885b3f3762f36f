// The byte formats' building blocks shared by the encoders and the decoder:
// magics, the version, the header layout, little-endian integers and the
// growable byte buffer the encoders append into (docs/message-format.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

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
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline void StoreU64(unsigned char* p, uint64_t v) {
  StoreU32(p, static_cast<uint32_t>(v));
  StoreU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint16_t LoadU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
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
  unsigned char* data() { return data_.get(); }
  const unsigned char* data() const { return data_.get(); }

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
  // A u32 length and the bytes of the zero-terminated text, measured while
  // it is copied, when it fits in the spare room and within limit bytes;
  // false (nothing appended) otherwise. Short texts are the common value,
  // and one pass over them beats a strlen and a memcpy call each.
  bool AppendCountedText(const char* text, size_t limit) {
    size_t room = capacity_ - size_;
    if (room > limit) room = limit;
    if (room < 4) return false;
    unsigned char* at = data_.get() + size_;
    unsigned char* out = at + 4;
    const size_t most = room - 4;
    size_t n = 0;
    while (n < most && text[n] != '\0') {
      out[n] = static_cast<unsigned char>(text[n]);
      ++n;
    }
    if (text[n] != '\0') return false;  // did not fit
    StoreU32(at, static_cast<uint32_t>(n));
    size_ += 4 + n;
    return true;
  }
  // A u32 length followed by the bytes.
  void AppendCounted(const void* bytes, size_t n) {
    unsigned char* at = Extend(4 + n);
    StoreU32(at, static_cast<uint32_t>(n));
    if (n != 0) std::memcpy(at + 4, bytes, n);
  }

 private:
  void Grow(size_t n) {
    size_t capacity = capacity_ < 256 ? 256 : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[capacity]);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<unsigned char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Writes the common header with a zero length; PatchHeader fills it in.
inline void AppendHeader(ByteBuffer* out, const unsigned char (&magic)[4], uint32_t count) {
  unsigned char* at = out->Extend(kHeaderSize);
  std::memcpy(at, magic, 4);
  StoreU16(at + kVersionOffset, kFormatVersion);
  StoreU16(at + kReservedOffset, 0);
  StoreU32(at + kTotalLengthOffset, 0);
  StoreU32(at + kCountOffset, count);
}

}  // namespace wire
}  // namespace msgkit
