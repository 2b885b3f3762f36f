/*
 * Binds the module's exports into a table of function pointers and keeps that table in step with
 * the library handle. Load works on locals first: the lookups fill a temporary table, and the
 * handle and table move into the object together once no name is missing. Unload clears both, so
 * loaded() and exports() agree. DefaultModulePath is separate and only builds a path to hand to
 * Load.
 */
#include "host/module_loader.h"

#include "platform/platform.h"
#include "platform/process.h"

namespace host {
namespace {

void* OpenLibrary(const std::string& path, std::string* reason) {
  return platform::OpenSharedLibrary(path, reason);
}
void* FindSymbol(void* handle, const char* name) {
  return platform::FindSharedSymbol(handle, name);
}
void CloseLibrary(void* handle) { platform::CloseSharedLibrary(handle); }

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn* out, std::string* missing) {
  void* symbol = FindSymbol(handle, name);
  // Function and object pointers have the same size on every target we build.
  *out = reinterpret_cast<Fn>(symbol);
  // Keeps the first failure, so the error names the earliest missing export in the order Load asks
  // for them. Load tests this string once, after the last lookup.
  if (symbol == nullptr && missing->empty()) *missing = name;
  return symbol != nullptr;
}

}  // namespace

bool LoadedModule::Load(const std::string& path, std::string* error) {
  // The earlier module goes first, even if the new path then fails to open, so a failed Load
  // leaves the object empty.
  Unload();
  std::string reason;
  void* handle = OpenLibrary(path, &reason);
  if (handle == nullptr) {
    *error = "cannot load module " + path + ": " + reason;
    return false;
  }
  ModuleExports found;
  std::string missing;
  Resolve(handle, "InitHQScan", &found.init_hq_scan, &missing);
  Resolve(handle, "ReleaseHQScan", &found.release_hq_scan, &missing);
  Resolve(handle, "StartScan", &found.start_scan, &missing);
  Resolve(handle, "StopScan", &found.stop_scan, &missing);
  Resolve(handle, "CallbackRegister", &found.callback_register, &missing);
  Resolve(handle, "DemandStock", &found.demand_stock, &missing);
  Resolve(handle, "RealCall", &found.real_call, &missing);
  Resolve(handle, "TimeCall", &found.time_call, &missing);
  Resolve(handle, "GetProperty", &found.get_property, &missing);
  Resolve(handle, "SpecialDeal", &found.special_deal, &missing);
  if (!missing.empty()) {
    CloseLibrary(handle);
    *error = "module " + path + " lacks the export " + missing;
    return false;
  }
  handle_ = handle;
  exports_ = found;
  return true;
}

void LoadedModule::Unload() {
  if (handle_ == nullptr) return;
  CloseLibrary(handle_);
  handle_ = nullptr;
  exports_ = ModuleExports();
}

std::string DefaultModulePath() {
  const std::string module = platform::SharedLibraryFileName("vonmar");
  const std::string executable = platform::HostExecutablePath();
  // Either separator counts. In "/opt/x/scanhost" the last slash is at 6, and the first 7
  // characters, slash included, go before the file name.
  const size_t slash = executable.find_last_of("/\\");
  if (slash == std::string::npos) return module;
  return executable.substr(0, slash + 1) + module;
}

}  // namespace host
