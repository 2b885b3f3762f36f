// scanhost: drives the scanning module from the command line (host_app.h).
#include <cstdio>
#include <exception>

#include "host/host_app.h"

int main(int argc, char** argv) {
  try {
    host::HostOptions options;
    const int parsed = host::ParseHostArguments(argc, argv, &options);
    if (parsed >= 0) return parsed;
    return host::RunHost(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scanhost: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "scanhost: internal error\n");
  }
  return host::kExitInternal;
}
