// Loading the module and finding its ten exports.
//
// Load opens the shared library by path (dlopen with RTLD_NOW, or
// LoadLibraryEx so that a module in another folder finds its own DLLs beside
// it; a bare file name is the file in the current folder on both) and looks
// every export up by its undecorated name; a
// library that does not open, or lacks any of the ten, gives false and a
// message naming the path and the missing export or the system's reason,
// with nothing left loaded. The object unloads the library when destroyed
// or on Unload; the function pointers are valid only while it is loaded.
#pragma once

#include <string>

#include "sdk/module_api.h"

namespace host {

struct ModuleExports {
  vonmar_api::InitHQScanFn init_hq_scan = nullptr;
  vonmar_api::ReleaseHQScanFn release_hq_scan = nullptr;
  vonmar_api::StartScanFn start_scan = nullptr;
  vonmar_api::StopScanFn stop_scan = nullptr;
  vonmar_api::CallbackRegisterFn callback_register = nullptr;
  vonmar_api::DemandStockFn demand_stock = nullptr;
  vonmar_api::RealCallFn real_call = nullptr;
  vonmar_api::TimeCallFn time_call = nullptr;
  vonmar_api::GetPropertyFn get_property = nullptr;
  vonmar_api::SpecialDealFn special_deal = nullptr;
};

class LoadedModule {
 public:
  LoadedModule() = default;
  ~LoadedModule() { Unload(); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool Load(const std::string& path, std::string* error);
  void Unload();

  bool loaded() const { return handle_ != nullptr; }
  const ModuleExports& exports() const { return exports_; }

 private:
  void* handle_ = nullptr;
  ModuleExports exports_;
};

// The module built beside the running host: libvonmar.so, or vonmar.dll on
// Windows, in the executable's folder (just the file name when the
// executable's path is unknown).
std::string DefaultModulePath();

}  // namespace host
