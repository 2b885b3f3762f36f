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
    owner_->MarkChanged();
    kind_ = Kind::kRaw;
    raw_.Clear();
    if (length < 0) return -1;
    if (data != nullptr) raw_.Append(data, static_cast<size_t>(length));
    return 0;
  });
}

size_t EsbItem::EncodedSize() const {
  switch (kind_) {
    case Kind::kInteger:
      return 4 + 1 + 4 + 4;
    case Kind::kRaw:
      return 4 + 1 + 4 + raw_.size();
    default:
      return 0;
  }
}

void EsbItem::Encode(wire::ByteBuffer* out) const {
  if (kind_ == Kind::kEmpty) return;
  unsigned char* at = out->Extend(EncodedSize());
  wire::StoreU32(at, static_cast<uint32_t>(tag_));
  if (kind_ == Kind::kInteger) {
    at[4] = wire::kItemInteger;
    wire::StoreU32(at + 5, static_cast<uint32_t>(integer_));
    wire::StoreU32(at + 9, static_cast<uint32_t>(index_));
  } else {
    at[4] = wire::kItemRaw;
    wire::StoreU32(at + 5, static_cast<uint32_t>(raw_.size()));
    if (raw_.size() != 0) std::memcpy(at + 9, raw_.data(), raw_.size());
  }
}

EsbMessage::EsbMessage() { items_.reserve(8); }

int EsbMessage::AddReference() { return ++references_; }

int EsbMessage::Release() {
  if (--references_ > 0) return references_;
  delete this;
  return 0;
}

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
    EsbItem* item = FindOrCreate(sdk::kTagFunction);
    for (const auto& each : items_) each->Clear();
    MarkChanged();
    return item->SetItemInteger(function, 0);
  });
}

void* EsbMessage::GetEncodedBuffer(int* length) {
  void* result = Guarded<void*>(nullptr, [&]() -> void* {
    if (!encoded_valid_) {
      size_t total = wire::kHeaderSize;
      uint32_t count = 0;
      for (const auto& item : items_) {
        const size_t size = item->EncodedSize();
        if (size == 0) continue;
        if (wire::kMaxBufferBytes - total < size) return nullptr;
        total += size;
        ++count;
      }
      encoded_.Clear();
      encoded_.Extend(total);  // one growth at most, then written in place
      encoded_.Clear();
      wire::AppendHeader(&encoded_, wire::kMessageMagic, count);
      for (const auto& item : items_) item->Encode(&encoded_);
      wire::StoreU32(encoded_.data() + wire::kTotalLengthOffset, static_cast<uint32_t>(total));
      encoded_valid_ = true;
    }
    return encoded_.data();
  });
  if (length != nullptr) *length = result != nullptr ? static_cast<int>(encoded_.size()) : 0;
  return result;
}

}  // namespace msgkit
