// Keeps the process's standard output clean for the host's JSON.
//
// The module is free to printf; whatever it writes must not land among the
// JSON lines. Divert duplicates the original standard output (descriptor 1)
// into a stream only the host writes to, then points descriptor 1, C stdout
// (and on Windows the process's STD_OUTPUT_HANDLE) at standard error. Call
// it before the module is loaded. The host's stream is binary: no CR is ever
// added on Windows. Restore flushes and puts descriptor 1 back; the
// destructor restores too. One object per process at a time.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class StdoutGuard {
 public:
  StdoutGuard() = default;
  ~StdoutGuard() { Restore(); }
  StdoutGuard(const StdoutGuard&) = delete;
  StdoutGuard& operator=(const StdoutGuard&) = delete;

  bool Divert(std::string* error);
  void Restore();

  // The original standard output, or null when not diverted.
  std::FILE* host_stdout() const { return stream_; }

 private:
  int saved_fd_ = -1;
  std::FILE* stream_ = nullptr;
};

}  // namespace host
