// Helpers for the msgkit tests: owned SDK objects made by the real
// factories, packing shortcuts and decoding of what they produce.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "msgkit/decoder.h"
#include "sdk/msgkit_api.h"

namespace msgkit {
// Statuses print by name in failure messages.
inline void PrintTo(DecodeStatus status, std::ostream* out) { *out << DecodeStatusName(status); }
}  // namespace msgkit

namespace msgkit_testing {

// Holds one reference on an SDK object for its lifetime.
template <typename T>
class Ref {
 public:
  explicit Ref(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddReference();
  }
  ~Ref() {
    if (object_ != nullptr) object_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return object_; }
  T* get() const { return object_; }

 private:
  T* object_;
};

inline Ref<sdk::IPacker> MakePacker() { return Ref<sdk::IPacker>(NewPacker(sdk::kPackerVersion)); }
inline Ref<sdk::IESBMessage> MakeMessage() { return Ref<sdk::IESBMessage>(NewESBMessage(0)); }

// The packed bytes of a finished packer ("" when there are none).
inline std::string Packed(sdk::IPacker* packer) {
  const void* bytes = packer->GetPackedBuffer();
  const int length = packer->GetPackedLength();
  if (bytes == nullptr || length <= 0) return {};
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
}

inline std::string Encoded(sdk::IESBMessage* message) {
  int length = -1;
  const void* bytes = message->GetEncodedBuffer(&length);
  if (bytes == nullptr || length <= 0) return {};
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
}

// Decodes a packed record set, failing the test when it does not decode.
inline msgkit::RecordSet DecodeSet(const std::string& bytes) {
  msgkit::RecordSet set;
  const msgkit::DecodeStatus status = msgkit::DecodeRecordSet(bytes.data(), bytes.size(), &set);
  EXPECT_EQ(status, msgkit::DecodeStatus::kOk) << msgkit::DecodeStatusName(status);
  return set;
}

}  // namespace msgkit_testing
