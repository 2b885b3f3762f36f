// The two callbacks a test registers with a module it loaded itself
// (dlopen), and what they received. Point g_module_received at a
// ModuleReceived while the module runs; null drops what arrives.
#pragma once

#include <string>
#include <vector>

#include "platform/callconv.h"
#include "tests/support/host_double.h"

namespace testing_support {

struct ModuleReceived {
  std::vector<LogLine> logs;
  std::vector<std::string> messages;  // encoded ESB messages as handed over
};
inline ModuleReceived* g_module_received = nullptr;

inline int VM_WINAPI ReceiveData(const void* data, int length, int, int, int) {
  if (g_module_received != nullptr)
    g_module_received->messages.emplace_back(static_cast<const char*>(data), length);
  return 0;
}
inline int VM_WINAPI ReceiveLog(const char* line, int level, int) {
  if (g_module_received != nullptr) g_module_received->logs.push_back({level, line});
  return 0;
}

}  // namespace testing_support
