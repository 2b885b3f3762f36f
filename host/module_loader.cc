#include "host/module_loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "platform/platform.h"

namespace host {
namespace {

#if defined(_WIN32)
constexpr const char* kDefaultModuleName = "vonmar.dll";

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char buffer[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, buffer, sizeof(buffer), nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

void* OpenLibrary(const std::string& path, std::string* reason) {
  // With a folder in the path, the module's own dependencies (msgkit.dll)
  // are looked for beside it rather than beside the host.
  const bool has_folder = path.find_first_of("/\\") != std::string::npos;
  HMODULE module = has_folder ? LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                              : LoadLibraryA(path.c_str());
  if (module == nullptr) *reason = LastErrorText();
  return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
constexpr const char* kDefaultModuleName = "libvonmar.so";

void* OpenLibrary(const std::string& path, std::string* reason) {
  // A bare file name means the file in the current folder, as LoadLibrary
  // takes it, not a search of the system's library path.
  const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? text : "unknown error";
  }
  return handle;
}

void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }

void CloseLibrary(void* handle) { dlclose(handle); }
#endif

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn* out, std::string* missing) {
  void* symbol = FindSymbol(handle, name);
  // Function and object pointers have the same size on every target we build.
  *out = reinterpret_cast<Fn>(symbol);
  if (symbol == nullptr && missing->empty()) *missing = name;
  return symbol != nullptr;
}

}  // namespace

bool LoadedModule::Load(const std::string& path, std::string* error) {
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
  const std::string executable = platform::HostExecutablePath();
  const size_t slash = executable.find_last_of("/\\");
  if (slash == std::string::npos) return kDefaultModuleName;
  return executable.substr(0, slash + 1) + kDefaultModuleName;
}

}  // namespace host
