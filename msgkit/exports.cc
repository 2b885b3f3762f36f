// The library's two exports: the factories of the packer and the ESB
// message. Each returns a new object with no reference taken, or null.
#include <new>

#include "msgkit/esb_message.h"
#include "msgkit/packer.h"
#include "sdk/msgkit_api.h"

extern "C" {

// version: the packer version; this library implements version 33 only.
VM_EXPORT sdk::IPacker* VM_WINAPI NewPacker(int version) {
  if (version != sdk::kPackerVersion) return nullptr;
  return new (std::nothrow) msgkit::Packer();
}

// kind: 0, the one kind of message this library builds.
VM_EXPORT sdk::IESBMessage* VM_WINAPI NewESBMessage(int kind) {
  if (kind != 0) return nullptr;
  return new (std::nothrow) msgkit::EsbMessage();
}

}  // extern "C"
