// scanhost: drives the scanning module from the command line (host_app.h).
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/host_app.h"
#include "host/stream_diff.h"

// Runs either the diff command or the host, turning an escaped exception into a stderr line and
// kExitInternal.
int main(int argc, char** argv) {
  try {
    if (argc >= 2 && std::strcmp(argv[1], "diff") == 0) {
      // Shifted by one, so "diff" takes the program name's place at index 0.
      return host::RunDiffCommand(argc - 1, argv + 1);
    }
    host::HostOptions options;
    const int parsed = host::ParseHostArguments(argc, argv, &options);
    // Zero or more is already the exit code; only a negative result continues.
    if (parsed >= 0) return parsed;
    return host::RunHost(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scanhost: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "scanhost: internal error\n");
  }
  return host::kExitInternal;
}
