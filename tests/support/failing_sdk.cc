/*
 * Puts counting, recording wrappers between the code under test and the real message library.
 * NewPacker and NewESBMessage are defined here, look up the real functions of the same names, and
 * wrap what those return, unless the current call is the one chosen to fail. The wrappers forward
 * their calls and consult the shared failure settings for the two text markers. SetSdkFailures is
 * called before the code under test to arm a failure, and TakeMessageCalls afterwards to collect
 * what was done to messages and items. The shared state has no lock, so calls must not run in
 * parallel.
 */
#include "tests/support/failing_sdk.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "sdk/msgkit_api.h"

namespace testing_support {
namespace {

// Read at the time of each call, so new settings also affect wrappers handed out earlier.
SdkFailures g_failures;
// SetSdkFailures leaves this log alone; TakeMessageCalls is what empties it.
std::vector<std::string> g_message_calls_made;
int g_packer_calls = 0;
int g_message_calls = 0;

// The real library's function: the test program defines the name itself,
// so the library is opened by its path (VONMAR_MSGKIT_PATH).
template <typename Fn>
Fn Real(const char* name) {
  // Looking the name up through this handle finds the library's function, where a plain call would
  // come back to the definition below. The handle is never closed, because the wrapped objects run
  // code from that library. Each Fn type has its own static, and dlopen gives the same handle for
  // a library already open.
  static void* const library = dlopen(VONMAR_MSGKIT_PATH, RTLD_NOW | RTLD_LOCAL);
  return library != nullptr ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

// An empty marker must match nothing: find("") succeeds at position 0, so without the first test
// every text would trigger the failure.
bool Holds(std::string_view bytes, const std::string& marker) {
  return !marker.empty() && bytes.find(marker) != std::string_view::npos;
}

// The real packer, whose PutString throws for the out-of-memory marker.
class Packer final : public sdk::IPacker {
 public:
  // Takes over the reference that the real function returned, without adding one. The wrapper
  // keeps no count of its own.
  explicit Packer(sdk::IPacker* real) : real_(real) {}
  int VM_WINAPI Reserved0() override { return real_->Reserved0(); }
  int VM_WINAPI AddReference() override { return real_->AddReference(); }
  // The real count decides the wrapper's life. After one AddReference the count is 2: the first
  // Release returns 1 and keeps the wrapper, the second returns 0 and deletes it. The count is
  // held in a local because no member may be touched after the delete.
  int VM_WINAPI Release() override {
    const int count = real_->Release();
    if (count == 0) delete this;
    return count;
  }
  int VM_WINAPI Reserved3() override { return real_->Reserved3(); }
  int VM_WINAPI StartPacking() override { return real_->StartPacking(); }
  int VM_WINAPI Reserved5() override { return real_->Reserved5(); }
  int VM_WINAPI DefineField(const char* name, char type, int width, int scale) override {
    return real_->DefineField(name, type, width, scale);
  }
  int VM_WINAPI PutString(const char* text) override {
    // Throws before the real packer sees the text, so the record stays half packed. The null test
    // comes first because a string_view cannot be built from a null pointer.
    if (text != nullptr && Holds(text, g_failures.out_of_memory_marker)) throw std::bad_alloc();
    return real_->PutString(text);
  }
  int VM_WINAPI PutInteger(int value) override { return real_->PutInteger(value); }
  int VM_WINAPI PutDouble(double value) override { return real_->PutDouble(value); }
  int VM_WINAPI PutChar(char value) override { return real_->PutChar(value); }
  int VM_WINAPI PutRaw(const void* data, int length) override {
    return real_->PutRaw(data, length);
  }
  int VM_WINAPI FinishPacking() override { return real_->FinishPacking(); }
  void* VM_WINAPI GetPackedBuffer() override { return real_->GetPackedBuffer(); }
  int VM_WINAPI GetPackedLength() override { return real_->GetPackedLength(); }
  int VM_WINAPI Reserved15() override { return real_->Reserved15(); }
  int VM_WINAPI Reserved16() override { return real_->Reserved16(); }
  int VM_WINAPI Reserved17() override { return real_->Reserved17(); }
  int VM_WINAPI Reserved18() override { return real_->Reserved18(); }
  int VM_WINAPI FreePackedBuffer(void* buffer) override { return real_->FreePackedBuffer(buffer); }

 private:
  // Private, so that outside code has to end the wrapper through Release.
  ~Packer() = default;
  sdk::IPacker* real_;
};

// An item of the real message, which records its calls; the business data
// item remembers the bytes set.
class Item final : public sdk::IESBItem {
 public:
  // For business data, bytes points into the owning Message, so the item must not outlive it; for
  // other tags it is null.
  Item(sdk::IESBItem* real, int tag, std::string* bytes) : real_(real), tag_(tag), bytes_(bytes) {}
  int VM_WINAPI Reserved0() override { return real_->Reserved0(); }
  int VM_WINAPI Reserved1() override { return real_->Reserved1(); }
  int VM_WINAPI Reserved2() override { return real_->Reserved2(); }
  int VM_WINAPI Reserved3() override { return real_->Reserved3(); }
  int VM_WINAPI Reserved4() override { return real_->Reserved4(); }
  int VM_WINAPI Reserved5() override { return real_->Reserved5(); }
  int VM_WINAPI Reserved6() override { return real_->Reserved6(); }
  int VM_WINAPI Reserved7() override { return real_->Reserved7(); }
  int VM_WINAPI SetItemInteger(int value, int index) override {
    g_message_calls_made.push_back("item " + std::to_string(tag_) + " SetItemInteger(" +
                                   std::to_string(value) + ", " + std::to_string(index) + ")");
    return real_->SetItemInteger(value, index);
  }
  int VM_WINAPI SetItemRaw(const void* data, int length) override {
    g_message_calls_made.push_back("item " + std::to_string(tag_) + " SetItemRaw");
    if (bytes_ != nullptr) {
      // Replaces the earlier bytes, so a later call without the marker makes the message encodable
      // again. Null data or a length of zero or less leaves the copy empty.
      bytes_->assign(static_cast<const char*>(data), length > 0 && data != nullptr ? length : 0);
    }
    return real_->SetItemRaw(data, length);
  }

 private:
  sdk::IESBItem* real_;
  int tag_;
  std::string* bytes_;
};

// The real message, which gives no encoded bytes while its business data
// holds the unencodable marker.
class Message final : public sdk::IESBMessage {
 public:
  explicit Message(sdk::IESBMessage* real) : real_(real) {}
  int VM_WINAPI Reserved0() override { return real_->Reserved0(); }
  int VM_WINAPI AddReference() override { return real_->AddReference(); }
  int VM_WINAPI Release() override {
    const int count = real_->Release();
    if (count == 0) delete this;
    return count;
  }
  sdk::IESBItem* VM_WINAPI GetItem(int tag) override {
    sdk::IESBItem* item = real_->GetItem(tag);
    if (item == nullptr) return nullptr;
    // One wrapper is kept per tag, so repeated calls return the same pointer while the real item
    // stays the same. If the real item changes, the old wrapper is deleted and pointers to it
    // become invalid.
    Wrapped& wrapped = items_[tag];
    if (wrapped.item == nullptr || wrapped.real != item) {
      delete wrapped.item;
      wrapped.item = new Item(item, tag, tag == sdk::kTagBusinessData ? &data_ : nullptr);
      wrapped.real = item;
    }
    return wrapped.item;
  }
  int VM_WINAPI Reserved4() override { return real_->Reserved4(); }
  void* VM_WINAPI GetEncodedBuffer(int* length) override {
    g_message_calls_made.push_back("GetEncodedBuffer");
    // The call is already logged at this point, so a refused encoding still appears in the record.
    if (Holds(data_, g_failures.unencodable_marker)) {
      if (length != nullptr) *length = 0;
      return nullptr;
    }
    return real_->GetEncodedBuffer(length);
  }
  int VM_WINAPI Reserved6() override { return real_->Reserved6(); }
  int VM_WINAPI Reserved7() override { return real_->Reserved7(); }
  int VM_WINAPI PrepareMessage(int kind, int function) override {
    g_message_calls_made.push_back("PrepareMessage(" + std::to_string(kind) + ", " +
                                   std::to_string(function) + ")");
    return real_->PrepareMessage(kind, function);
  }

 private:
  struct Wrapped {
    sdk::IESBItem* real = nullptr;
    Item* item = nullptr;
  };
  // Item wrappers end with their message. The real message is not released here, since Release has
  // already brought its count to 0.
  ~Message() {
    for (auto& entry : items_) delete entry.second.item;
  }
  sdk::IESBMessage* real_;
  std::map<int, Wrapped> items_;
  std::string data_;
};

}  // namespace

std::vector<std::string> TakeMessageCalls() {
  std::vector<std::string> calls;
  calls.swap(g_message_calls_made);
  return calls;
}

// With packer_call_that_fails at 2, the next NewPacker call succeeds, the second gives null and
// the third succeeds again.
void SetSdkFailures(const SdkFailures& failures) {
  g_failures = failures;
  g_packer_calls = 0;
  g_message_calls = 0;
}

}  // namespace testing_support

using testing_support::g_failures;

extern "C" sdk::IPacker* VM_WINAPI NewPacker(int version) {
  using Fn = sdk::IPacker* (*)(int);
  static const Fn real = testing_support::Real<Fn>("NewPacker");
  // Counting before comparing makes the first call number 1, so a setting of 0 matches none. The
  // failing call creates no real packer, which leaves nothing to release.
  if (++testing_support::g_packer_calls == g_failures.packer_call_that_fails) return nullptr;
  sdk::IPacker* packer = real != nullptr ? real(version) : nullptr;
  return packer != nullptr ? new testing_support::Packer(packer) : nullptr;
}

extern "C" sdk::IESBMessage* VM_WINAPI NewESBMessage(int kind) {
  using Fn = sdk::IESBMessage* (*)(int);
  static const Fn real = testing_support::Real<Fn>("NewESBMessage");
  if (++testing_support::g_message_calls == g_failures.message_call_that_fails) return nullptr;
  // A library or function that could not be found also ends in null, as a requested failure does.
  sdk::IESBMessage* message = real != nullptr ? real(kind) : nullptr;
  return message != nullptr ? new testing_support::Message(message) : nullptr;
}
