// The module's exports as a host calls them: one function pointer type per
// export, for a host that looks the exports up by name. Calling conventions
// and argument sizes are those of plugin/exports.h, which declares them.
#pragma once

#include "platform/callconv.h"
#include "sdk/host_api.h"

// Function pointer types a host uses after looking the exports up by name.
namespace vonmar_api {
using InitHQScanFn = int(VM_WINAPI*)(const char*, int, int, sdk::IHostConfig*);
using ReleaseHQScanFn = void(VM_CDECL*)(void);
using CallbackRegisterFn = int(VM_WINAPI*)(int, void*);
using TimeCallFn = int(VM_WINAPI*)(int);
using GetPropertyFn = int(VM_WINAPI*)(char*, char*, char*, int);
using StartScanFn = int(VM_WINAPI*)(int, int, int, int);
using StopScanFn = void(VM_CDECL*)(void);
using DemandStockFn = int(VM_WINAPI*)(int, int, int, int);
using RealCallFn = int(VM_CDECL*)(void);
using SpecialDealFn = int(VM_WINAPI*)(int);
}  // namespace vonmar_api
