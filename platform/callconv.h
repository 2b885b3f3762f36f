// Calling conventions of the module's binary contracts.
//
// On 32-bit Windows every export marked VM_WINAPI, every host callback and
// every operation of the SDK and host objects removes its own arguments
// (__stdcall, the object passed on the stack as the first argument). The few
// exports marked VM_CDECL take no arguments and use the C convention. On Linux
// both macros are empty: there is one calling convention.
#pragma once

#if defined(_WIN32)
#define VM_WINAPI __stdcall
#define VM_CDECL __cdecl
#define VM_EXPORT __declspec(dllexport)
#else
#define VM_WINAPI
#define VM_CDECL
#define VM_EXPORT __attribute__((visibility("default")))
#endif
