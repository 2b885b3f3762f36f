// The ESB message behind NewESBMessage: items by tag, encoded on demand in
// the message byte format (docs/message-format.md).
//
// Items are created by GetItem and live as long as the message, so an item
// pointer stays valid until the last Release; PrepareMessage empties every
// item instead of deleting it. An item that holds no value (created by
// GetItem and never set, or emptied by PrepareMessage) is left out of the
// encoding. GetEncodedBuffer re-encodes only after a change.
//
// A raw item keeps its bytes where the encoding needs them: after room for
// the message header and the integer items of lower tags. A message with
// one raw item (the business data) is then encoded around those bytes in
// place, writing only the header and the integer items; any other message
// is gathered into one reused buffer. Every operation catches its own
// failures; none throws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "msgkit/wire.h"
#include "sdk/msgkit_api.h"

namespace msgkit {

class EsbMessage;

class EsbItem final : public sdk::IESBItem {
 public:
  enum class Kind { kEmpty, kInteger, kRaw };

  EsbItem(EsbMessage* owner, int32_t tag) : owner_(owner), tag_(tag) {}
  ~EsbItem() = default;
  EsbItem(const EsbItem&) = delete;
  EsbItem& operator=(const EsbItem&) = delete;

  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI Reserved1() override { return -1; }
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI Reserved4() override { return -1; }
  int VM_WINAPI Reserved5() override { return -1; }
  int VM_WINAPI Reserved6() override { return -1; }
  int VM_WINAPI Reserved7() override { return -1; }
  // 0; the item becomes an integer item (value, index).
  int VM_WINAPI SetItemInteger(int value, int index) override;
  // 0; the item becomes a raw item holding a copy of the bytes (null data
  // gives no bytes). A negative length gives no bytes and -1.
  int VM_WINAPI SetItemRaw(const void* data, int length) override;

  // The bytes of a raw item start at this offset of its buffer, after room
  // for the header and kMaxItemsInFront integer items.
  static constexpr size_t kRawOffset = 128;
  static constexpr size_t kRawItemHead = 4 + 1 + 4;  // tag, kind, length
  static constexpr size_t kIntegerItemSize = 4 + 1 + 4 + 4;
  static constexpr size_t kMaxItemsInFront =
      (kRawOffset - kRawItemHead - wire::kHeaderSize) / kIntegerItemSize;

  int32_t tag() const { return tag_; }
  Kind kind() const { return kind_; }
  void Clear() { kind_ = Kind::kEmpty; }
  // Writes the item's encoding at `at`, EncodedSize() bytes; nothing for an
  // empty item. Returns the end of what was written.
  unsigned char* Encode(unsigned char* at) const;
  size_t EncodedSize() const;

  // A raw item's encoding in its own buffer: the head is written before the
  // bytes, room for `back` more bytes is made after them (may throw
  // std::bad_alloc), and the start of the head is returned. The
  // kRawOffset - kRawItemHead bytes before it are free for the caller.
  unsigned char* EncodeInPlace(size_t back);
  size_t raw_size() const { return raw_size_; }

 private:
  unsigned char* WriteHead(unsigned char* at) const;

  EsbMessage* owner_;
  int32_t tag_;
  Kind kind_ = Kind::kEmpty;
  int32_t integer_ = 0;
  int32_t index_ = 0;
  size_t raw_size_ = 0;   // bytes of a raw item
  wire::ByteBuffer raw_;  // kRawOffset bytes of room, then the raw bytes
};

class EsbMessage final : public sdk::IESBMessage {
 public:
  EsbMessage();
  EsbMessage(const EsbMessage&) = delete;
  EsbMessage& operator=(const EsbMessage&) = delete;

  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI AddReference() override;
  int VM_WINAPI Release() override;
  // The item of tag, created empty on first use. Never null: when memory
  // for a new item cannot be had, a spare item that is never encoded.
  sdk::IESBItem* VM_WINAPI GetItem(int tag) override;
  int VM_WINAPI Reserved4() override { return -1; }
  // The encoding of the items that hold a value, its length in *length (when
  // length is not null). Owned by the message, valid until the next change.
  // Null and length 0 when the encoding cannot be built.
  void* VM_WINAPI GetEncodedBuffer(int* length) override;
  int VM_WINAPI Reserved6() override { return -1; }
  int VM_WINAPI Reserved7() override { return -1; }
  // kind 0: empties every item, then tag 5 holds (function, 0); 0. Any other
  // kind: -1, nothing changes.
  int VM_WINAPI PrepareMessage(int kind, int function) override;

  void MarkChanged() { encoded_valid_ = false; }

 private:
  ~EsbMessage() = default;

  EsbItem* FindOrCreate(int32_t tag);
  // The encoding written around the one raw item's bytes, or null when the
  // message has another shape; *length its size.
  const unsigned char* EncodeAroundRaw(size_t* length);
  // The encoding gathered into encoded_; null when it would be too long.
  const unsigned char* EncodeGathered(size_t* length);

  int references_ = 0;
  std::vector<std::unique_ptr<EsbItem>> items_;  // ascending tags
  wire::ByteBuffer encoded_;                     // the gathered encoding
  const unsigned char* encoding_ = nullptr;      // the current one, either kind
  size_t encoding_size_ = 0;
  bool encoded_valid_ = false;
  EsbItem spare_{this, 0};
};

}  // namespace msgkit
