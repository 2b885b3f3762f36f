// The message SDK as the module uses it: the two factory exports of msgkit
// and the objects they return.
//
// Objects are reached through a table of functions whose slot numbers are
// part of the contract; every operation takes the object as its first
// argument and removes its own arguments (VM_WINAPI). Slots the module does
// not use are kept as placeholders so that the numbered ones stay in place;
// a placeholder does nothing and returns -1. The interfaces have no virtual
// destructor on purpose: it would occupy slots. Objects are reference
// counted: the creator calls AddReference once right after creation and
// Release once when done; Release of the last reference frees the object.
//
// The byte formats behind GetPackedBuffer and GetEncodedBuffer are described
// in docs/message-format.md.
#pragma once

#include "platform/callconv.h"

namespace sdk {

// Packer: builds one record set at a time (columns, then rows of values).
class IPacker {
 public:
  virtual int VM_WINAPI Reserved0() = 0;
  virtual int VM_WINAPI AddReference() = 0;  // 1: new count
  virtual int VM_WINAPI Release() = 0;       // 2: new count
  virtual int VM_WINAPI Reserved3() = 0;
  virtual int VM_WINAPI StartPacking() = 0;  // 4
  virtual int VM_WINAPI Reserved5() = 0;
  virtual int VM_WINAPI DefineField(const char* name, char type, int width,
                                    int scale) = 0;                // 6
  virtual int VM_WINAPI PutString(const char* text) = 0;           // 7
  virtual int VM_WINAPI PutInteger(int value) = 0;                 // 8
  virtual int VM_WINAPI PutDouble(double value) = 0;               // 9
  virtual int VM_WINAPI PutChar(char value) = 0;                   // 10
  virtual int VM_WINAPI PutRaw(const void* data, int length) = 0;  // 11
  virtual int VM_WINAPI FinishPacking() = 0;                       // 12
  virtual void* VM_WINAPI GetPackedBuffer() = 0;                   // 13
  virtual int VM_WINAPI GetPackedLength() = 0;                     // 14
  virtual int VM_WINAPI Reserved15() = 0;
  virtual int VM_WINAPI Reserved16() = 0;
  virtual int VM_WINAPI Reserved17() = 0;
  virtual int VM_WINAPI Reserved18() = 0;
  virtual int VM_WINAPI FreePackedBuffer(void* buffer) = 0;  // 19

 protected:
  ~IPacker() = default;
};

// One item of an ESB message, addressed by its tag.
class IESBItem {
 public:
  virtual int VM_WINAPI Reserved0() = 0;
  virtual int VM_WINAPI Reserved1() = 0;
  virtual int VM_WINAPI Reserved2() = 0;
  virtual int VM_WINAPI Reserved3() = 0;
  virtual int VM_WINAPI Reserved4() = 0;
  virtual int VM_WINAPI Reserved5() = 0;
  virtual int VM_WINAPI Reserved6() = 0;
  virtual int VM_WINAPI Reserved7() = 0;
  virtual int VM_WINAPI SetItemInteger(int value, int index) = 0;      // 8
  virtual int VM_WINAPI SetItemRaw(const void* data, int length) = 0;  // 9

 protected:
  ~IESBItem() = default;
};

// ESB message: items by tag (5 the function number, 8 the packed data).
class IESBMessage {
 public:
  virtual int VM_WINAPI Reserved0() = 0;
  virtual int VM_WINAPI AddReference() = 0;          // 1
  virtual int VM_WINAPI Release() = 0;               // 2
  virtual IESBItem* VM_WINAPI GetItem(int tag) = 0;  // 3: never null
  virtual int VM_WINAPI Reserved4() = 0;
  virtual void* VM_WINAPI GetEncodedBuffer(int* length) = 0;  // 5
  virtual int VM_WINAPI Reserved6() = 0;
  virtual int VM_WINAPI Reserved7() = 0;
  virtual int VM_WINAPI PrepareMessage(int kind, int function) = 0;  // 8

 protected:
  ~IESBMessage() = default;
};

constexpr int kPackerVersion = 33;   // the packer version the module asks for
constexpr int kTagFunction = 5;      // ESB item holding the function number
constexpr int kTagBusinessData = 8;  // ESB item holding the packed record set

}  // namespace sdk

extern "C" {
// Both return a new object with no reference taken yet, or null on failure.
sdk::IPacker* VM_WINAPI NewPacker(int version);
sdk::IESBMessage* VM_WINAPI NewESBMessage(int kind);
}
