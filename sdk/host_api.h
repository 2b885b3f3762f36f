// The host's side of the module contract: the configuration object passed to
// InitHQScan and the two callbacks registered with CallbackRegister.
//
// Texts are zero-terminated GBK. The module copies a ReadConfigString result
// at once, keeps the configuration object only while InitHQScan runs and
// never takes a reference on it. Callback buffers belong to the module and
// are valid only during the call; callback results are ignored.
#pragma once

#include "platform/callconv.h"

namespace sdk {

class IHostConfig {
 public:
  virtual int VM_WINAPI Reserved0() = 0;
  virtual int VM_WINAPI Reserved1() = 0;
  virtual int VM_WINAPI Reserved2() = 0;
  virtual int VM_WINAPI Reserved3() = 0;
  virtual int VM_WINAPI Reserved4() = 0;
  // 5: the configured text, or null when the key is not configured.
  // empty_text points to a four-byte area holding zero.
  virtual const char* VM_WINAPI ReadConfigString(const char* section, const char* key,
                                                 const char* empty_text) = 0;
  // 6: the configured integer, or default_value when not configured.
  virtual int VM_WINAPI ReadConfigInt(const char* section, const char* key, int default_value) = 0;

 protected:
  ~IHostConfig() = default;
};

// DataCallback(data, length, 0, 0, 1): one encoded ESB message.
using DataCallback = int(VM_WINAPI*)(const void* data, int length, int reserved1, int reserved2,
                                     int reserved3);
// LogCallback(line, level, 3): one GBK log line with its level bit.
using LogCallback = int(VM_WINAPI*)(const char* line, int level, int reserved);

constexpr int kCallbackData = 1;
constexpr int kCallbackLog = 2;

}  // namespace sdk
