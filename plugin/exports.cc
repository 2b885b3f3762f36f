// The ten exports: thin wrappers that keep every exception inside.
#include "plugin/exports.h"

#include <cstring>

#include "plugin/handlers.h"
#include "plugin/services/host_services.h"

namespace {

// Runs body; an exception (memory exhausted, say) gives failure instead of
// crossing into the host.
template <typename Body>
int Guard(int failure, Body body) noexcept {
  // The return sits inside the try, so body runs entirely under the catch; with noexcept, anything
  // that still got out would end the process.
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

constexpr char kPluginName[] = "ETF";
constexpr char kModuleFile[] = "vonmar.dll";
constexpr char kVersion[] = "V8.0.9.4";

}  // namespace

extern "C" {

VM_EXPORT int VM_WINAPI InitHQScan(const char*, int, int, sdk::IHostConfig* config) {
  // An exception shares the -1 of a missing configuration.
  return Guard(-1, [&] { return plugin::InitScan(config); });
}

VM_EXPORT void VM_CDECL ReleaseHQScan(void) {
  // Guard needs a body that returns int, hence the 0, which is then dropped because the export
  // returns nothing.
  Guard(0, [] {
    plugin::ReleaseScan();
    return 0;
  });
}

VM_EXPORT int VM_WINAPI StartScan(int, int, int, int) { return 0; }

VM_EXPORT void VM_CDECL StopScan(void) {}

VM_EXPORT int VM_WINAPI CallbackRegister(int kind, void* callback) {
  // No Guard here: registration only stores a pointer and cannot throw.
  return plugin::RegisterCallback(kind, callback);
}

VM_EXPORT int VM_WINAPI DemandStock(int, int, int, int) { return 0; }

VM_EXPORT int VM_CDECL RealCall(void) { return 1; }

VM_EXPORT int VM_WINAPI TimeCall(int) {
  return Guard(-1, [] { return plugin::Tick(); });
}

VM_EXPORT int VM_WINAPI GetProperty(char* name, char* module_file, char* version, int) {
  if (name == nullptr || module_file == nullptr || version == nullptr) return -1;
  // sizeof counts the terminating zero, so the host's buffers must hold at least 4, 11 and 9
  // bytes. All three pointers were tested first, so a -1 leaves every buffer unwritten.
  std::memcpy(name, kPluginName, sizeof(kPluginName));
  std::memcpy(module_file, kModuleFile, sizeof(kModuleFile));
  std::memcpy(version, kVersion, sizeof(kVersion));
  return 0;
}

VM_EXPORT int VM_WINAPI SpecialDeal(int) { return 0; }

}  // extern "C"
