// SdkObject: the one owner of a message SDK object (a Packer or an ESB
// message) that a handler creates and later gives back.
//
// Adopt takes the reference the creator owes a new object (AddReference);
// Release gives it back exactly once and leaves the owner empty, so a second
// Release, or the destructor after it, calls nothing. Adopting over a held
// object gives the held one back first. ReleasePacker frees the packer's
// packed buffer first, as handlers do when they are done with a packer.
#pragma once

#include "sdk/msgkit_api.h"

namespace plugin {

template <typename Object>
class SdkObject {
 public:
  SdkObject() = default;
  ~SdkObject() { Release(); }
  SdkObject(const SdkObject&) = delete;
  SdkObject& operator=(const SdkObject&) = delete;

  // Holds created (a new object, or null from a failed factory) and takes
  // its reference. False, holding nothing, for null.
  bool Adopt(Object* created) {
    Release();
    if (created == nullptr) return false;
    object_ = created;
    object_->AddReference();
    return true;
  }

  // Gives the reference back; nothing when empty.
  void Release() {
    if (object_ == nullptr) return;
    Object* const held = object_;
    object_ = nullptr;
    held->Release();
  }

  Object* get() const { return object_; }
  Object* operator->() const { return object_; }
  Object& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  Object* object_ = nullptr;
};

using PackerObject = SdkObject<sdk::IPacker>;
using MessageObject = SdkObject<sdk::IESBMessage>;

// Frees the packed buffer the packer still holds, then gives it back.
inline void ReleasePacker(PackerObject& packer) {
  if (!packer) return;
  if (void* buffer = packer->GetPackedBuffer()) packer->FreePackedBuffer(buffer);
  packer.Release();
}

}  // namespace plugin
