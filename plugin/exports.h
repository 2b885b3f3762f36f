// The ten entry points the scanning host calls.
//
// All are plain C functions under their undecorated names; integers are
// 32-bit. VM_WINAPI exports remove their own arguments on 32-bit Windows,
// VM_CDECL ones take none. No exception leaves an export. Texts are GBK.
// Pointers may be null where stated; the host must not call concurrently.
#pragma once

#include "platform/callconv.h"
#include "sdk/host_api.h"
#include "sdk/module_api.h"

extern "C" {
// Builds the ETF list from the configuration and hands every C1, C2, PCF and
// announcement-file entry to its handler. 0, -1 (no config), -3..-7; -2
// when the machine has no GBK converter (then no list: nothing is read).
VM_EXPORT int VM_WINAPI InitHQScan(const char* unused_text, int unused1, int unused2,
                                   sdk::IHostConfig* config);
// Releases the ETF list and the announcement handler's resources.
VM_EXPORT void VM_CDECL ReleaseHQScan(void);
VM_EXPORT int VM_WINAPI StartScan(int a, int b, int c, int d);  // always 0
VM_EXPORT void VM_CDECL StopScan(void);                         // does nothing
// kind 1 DataCallback, kind 2 LogCallback: 0; any other kind: -1.
VM_EXPORT int VM_WINAPI CallbackRegister(int kind, void* callback);
VM_EXPORT int VM_WINAPI DemandStock(int a, int b, int c, int d);  // always 0
VM_EXPORT int VM_CDECL RealCall(void);                            // always 1
// One tick: 1 when it completes a pass over the ETF list (or -1 after a C2
// failure), else the ETF step's own result; -1 before InitHQScan.
VM_EXPORT int VM_WINAPI TimeCall(int unused);
// "ETF", "vonmar.dll", "V8.0.9.4" into the three buffers; -1 if any is null.
VM_EXPORT int VM_WINAPI GetProperty(char* name, char* module_file, char* version, int unused);
VM_EXPORT int VM_WINAPI SpecialDeal(int unused);  // always 0
}
