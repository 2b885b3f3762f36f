// The analyzer library as the module uses it (dexcora.dll on Windows,
// libdexcora.so on Linux): four exports and the record walker they make.
//
// InitAnalyze(data path, description path) reads the description file and
// keeps the data path with its date patterns; it returns a handle, 0 on any
// failure. NewAnalyzeObject(handle) makes a walker over that data file, null
// for an unknown handle. The walker reads today's file on every Start (the
// patterns are resolved then) and steps through the records the description
// names. FreeAnalyzeObject frees a walker; UninitAnalyze forgets a handle.
// Freeing an unknown pointer and forgetting an unknown handle (0 included)
// do nothing. Callers free their walkers before they uninitialise the
// handle they came from.
//
// The walker is a table of functions whose slot numbers are the contract;
// every operation takes the walker as its first argument and removes its own
// arguments (VM_WINAPI), as do the four exports. One thread at a time.
// docs/analyzer.md describes the description file.
#pragma once

#include "platform/callconv.h"

namespace sdk {

// The value area a caller hands to FieldValue: values are cut to 99 bytes.
constexpr int kAnalyzeValueSize = 100;

class IAnalyzeObject {
 public:
  // 0: the value of field name in the current record, written into value
  // (kAnalyzeValueSize bytes, always terminated) and returned; null when the
  // record has no such field (value then holds "").
  virtual const char* VM_WINAPI FieldValue(const char* name, char* value) = 0;
  // 1: reads today's data file and stands on its first record. 0 read; -1 the
  // file cannot be opened or read; -2 it is larger than the library reads.
  virtual int VM_WINAPI Start() = 0;
  // 2: placeholder; does nothing and returns -1.
  virtual int VM_WINAPI Reserved2() = 0;
  // 3: non-zero when there is no current record (past the last one, or
  // nothing was read).
  virtual int VM_WINAPI IsEnd() = 0;
  // 4: 0 when it moved to the next record; 1 when there is none (IsEnd
  // then holds).
  virtual int VM_WINAPI Next() = 0;
  // 5: the current record's kind, or null when there is no current record.
  virtual const char* VM_WINAPI RecordKind() = 0;

 protected:
  ~IAnalyzeObject() = default;
};

}  // namespace sdk

namespace sdk {

// The library's file, as the module links it.
#if defined(_WIN32)
constexpr char kAnalyzerLibrary[] = "dexcora.dll";
#else
constexpr char kAnalyzerLibrary[] = "libdexcora.so";
#endif
// An optional fifth export, looked up at run time (a library without it is
// used as before): the reason the last failed InitAnalyze gave, a short
// text; "" after one that succeeded. Takes no argument (VM_WINAPI).
constexpr char kAnalyzeErrorExport[] = "GetAnalyzeError";
using AnalyzeErrorFunction = const char*(VM_WINAPI*)();

}  // namespace sdk

extern "C" {
int VM_WINAPI InitAnalyze(const char* data_path, const char* description_path);
sdk::IAnalyzeObject* VM_WINAPI NewAnalyzeObject(int handle);
void VM_WINAPI FreeAnalyzeObject(sdk::IAnalyzeObject* object);
void VM_WINAPI UninitAnalyze(int handle);
}
