/*
 * Keeps a message's items in a sorted vector and turns them into one contiguous buffer on request.
 * An item's setters report to the owning message, which drops its cached encoding; the next
 * GetEncodedBuffer tries EncodeAroundRaw and falls back to EncodeGathered when that gives null.
 * The cached pointer therefore lies either in a raw item's own buffer or in encoded_, so code that
 * changes an item or either buffer must also call MarkChanged. Work that can allocate runs inside
 * Guarded, which turns a failure into a return value.
 */
#include "msgkit/esb_message.h"

#include <algorithm>

#include "msgkit/guard.h"

namespace msgkit {

int EsbItem::SetItemInteger(int value, int index) {
  kind_ = Kind::kInteger;
  integer_ = value;
  index_ = index;
  owner_->MarkChanged();
  return 0;
}

int EsbItem::SetItemRaw(const void* data, int length) {
  return Guarded(-1, [&] {
    // Comes before the buffer is touched, because the cached encoding may lie in this very buffer.
    owner_->MarkChanged();
    kind_ = Kind::kRaw;
    raw_size_ = 0;
    raw_.Clear();
    if (length < 0) return -1;
    const size_t size = data != nullptr ? static_cast<size_t>(length) : 0;
    if (size != 0 && raw_.Holds(data)) {
      // Bytes from this item's own buffer (its in-place encoding): copied
      // into fresh storage before the old one is given up.
      wire::ByteBuffer fresh;
      std::memcpy(fresh.Extend(kRawOffset + size) + kRawOffset, data, size);
      raw_.Swap(fresh);
    } else {
      // The room in front is reserved even for zero bytes, since EncodeInPlace counts on
      // kRawOffset bytes being there.
      unsigned char* at = raw_.Extend(kRawOffset + size);
      if (size != 0) std::memcpy(at + kRawOffset, data, size);
    }
    raw_size_ = size;
    return 0;
  });
}

// 0 is unique to an empty item, as a raw item without bytes still takes its 9-byte head;
// EncodeGathered skips items by this.
size_t EsbItem::EncodedSize() const {
  switch (kind_) {
    case Kind::kInteger:
      return kIntegerItemSize;
    case Kind::kRaw:
      return kRawItemHead + raw_size_;
    default:
      return 0;
  }
}

unsigned char* EsbItem::WriteHead(unsigned char* at) const {
  wire::StoreU32(at, static_cast<uint32_t>(tag_));
  at[4] = wire::kItemRaw;
  wire::StoreU32(at + 5, static_cast<uint32_t>(raw_size_));
  return at + kRawItemHead;
}

unsigned char* EsbItem::Encode(unsigned char* at) const {
  switch (kind_) {
    case Kind::kInteger:
      wire::StoreU32(at, static_cast<uint32_t>(tag_));
      at[4] = wire::kItemInteger;
      wire::StoreU32(at + 5, static_cast<uint32_t>(integer_));
      wire::StoreU32(at + 9, static_cast<uint32_t>(index_));
      return at + kIntegerItemSize;
    case Kind::kRaw:
      at = WriteHead(at);
      if (raw_size_ != 0) std::memcpy(at, raw_.data() + kRawOffset, raw_size_);
      return at + raw_size_;
    default:
      return at;
  }
}

unsigned char* EsbItem::EncodeInPlace(size_t back) {
  // With 10 raw bytes and one 13-byte item encoded behind them earlier, the size is 151, so 13
  // bytes go and the new tail starts right after the raw bytes again.
  raw_.Shrink(raw_.size() - (kRawOffset + raw_size_));  // an earlier encoding's tail
  raw_.Extend(back);
  // Computed only after Extend, which may move the buffer.
  unsigned char* head = raw_.data() + kRawOffset - kRawItemHead;
  WriteHead(head);
  return head;
}

EsbMessage::EsbMessage() { items_.reserve(8); }

int EsbMessage::AddReference() { return ++references_; }

// A new message starts at zero references, so a Release without any AddReference deletes it too.
int EsbMessage::Release() {
  if (--references_ > 0) return references_;
  delete this;
  return 0;
}

// Inserting at the lower bound keeps the tags ascending and unique, as the decoder demands. The
// vector holds pointers, so items stay put when it grows.
EsbItem* EsbMessage::FindOrCreate(int32_t tag) {
  const auto at = std::lower_bound(
      items_.begin(), items_.end(), tag,
      [](const std::unique_ptr<EsbItem>& item, int32_t wanted) { return item->tag() < wanted; });
  if (at != items_.end() && (*at)->tag() == tag) return at->get();
  return items_.insert(at, std::make_unique<EsbItem>(this, tag))->get();
}

sdk::IESBItem* EsbMessage::GetItem(int tag) {
  return Guarded<sdk::IESBItem*>(&spare_, [&] { return FindOrCreate(tag); });
}

int EsbMessage::PrepareMessage(int kind, int function) {
  return Guarded(-1, [&] {
    if (kind != 0) return -1;
    // May allocate, so it precedes the clearing: if it fails, the items keep their values.
    EsbItem* item = FindOrCreate(sdk::kTagFunction);
    for (const auto& each : items_) each->Clear();
    MarkChanged();
    return item->SetItemInteger(function, 0);
  });
}

const unsigned char* EsbMessage::EncodeAroundRaw(size_t* length) {
  EsbItem* raw = nullptr;
  size_t front = 0;  // integer items before the raw one
  size_t back = 0;   // and after it
  uint32_t count = 0;
  for (const auto& item : items_) {
    switch (item->kind()) {
      case EsbItem::Kind::kEmpty:
        // Continues the for loop, so an empty item is not counted.
        continue;
      case EsbItem::Kind::kRaw:
        if (raw != nullptr) return nullptr;
        raw = item.get();
        break;
      case EsbItem::Kind::kInteger:
        ++(raw == nullptr ? front : back);
        break;
    }
    ++count;
  }
  if (raw == nullptr || front > EsbItem::kMaxItemsInFront) return nullptr;
  const size_t around =
      wire::kHeaderSize + EsbItem::kRawItemHead + (front + back) * EsbItem::kIntegerItemSize;
  if (back > wire::kMaxBufferBytes / EsbItem::kIntegerItemSize ||
      raw->raw_size() > wire::kMaxBufferBytes - around) {
    return nullptr;
  }
  const size_t total = around + raw->raw_size();

  unsigned char* head = raw->EncodeInPlace(back * EsbItem::kIntegerItemSize);
  // The encoding is right-aligned against the raw head at offset 119: with two integer items in
  // front, they start at 93 and the header ends there.
  unsigned char* start = head - front * EsbItem::kIntegerItemSize - wire::kHeaderSize;
  wire::WriteHeader(start, wire::kMessageMagic, static_cast<uint32_t>(total), count);
  unsigned char* at = start + wire::kHeaderSize;
  auto item = items_.begin();
  for (; item->get() != raw; ++item) at = (*item)->Encode(at);
  // Steps over the raw bytes, which are already in place.
  at = head + EsbItem::kRawItemHead + raw->raw_size();
  for (++item; item != items_.end(); ++item) at = (*item)->Encode(at);
  *length = total;
  return start;
}

const unsigned char* EsbMessage::EncodeGathered(size_t* length) {
  size_t total = wire::kHeaderSize;
  uint32_t count = 0;
  for (const auto& item : items_) {
    const size_t size = item->EncodedSize();
    if (size == 0) continue;
    // Subtracting from the limit instead of adding to total keeps a huge size from wrapping the
    // sum.
    if (wire::kMaxBufferBytes - total < size) return nullptr;
    total += size;
    ++count;
  }
  encoded_.Clear();
  unsigned char* start = encoded_.Extend(total);
  wire::WriteHeader(start, wire::kMessageMagic, static_cast<uint32_t>(total), count);
  unsigned char* at = start + wire::kHeaderSize;
  for (const auto& item : items_) at = item->Encode(at);
  *length = total;
  return start;
}

void* EsbMessage::GetEncodedBuffer(int* length) {
  const unsigned char* result = Guarded<const unsigned char*>(nullptr, [&] {
    if (!encoded_valid_) {
      size_t size = 0;
      const unsigned char* at = EncodeAroundRaw(&size);
      if (at == nullptr) at = EncodeGathered(&size);
      // Leaves encoded_valid_ false, so the next call tries again.
      if (at == nullptr) return at;
      encoding_ = at;
      encoding_size_ = size;
      encoded_valid_ = true;
    }
    return encoding_;
  });
  if (length != nullptr) *length = result != nullptr ? static_cast<int>(encoding_size_) : 0;
  return const_cast<unsigned char*>(result);
}

}  // namespace msgkit
