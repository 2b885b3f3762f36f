// What the host program needs of its own process, on every platform:
// loading a shared library, stop requests from the console or a signal, the
// descriptors of the standard streams, and the terminal standard error
// writes to. The module itself uses none of these.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// ---- Shared libraries

// The file name of the shared library stem: "stem.dll" on Windows,
// "libstem.so" on Linux.
std::string SharedLibraryFileName(const char* stem);
// Opens the library at path (Linux: dlopen RTLD_NOW, a bare file name being
// the file in the current folder, as LoadLibrary takes it; Windows:
// LoadLibraryEx, so that a library in another folder finds the libraries
// beside it). Null with *reason set to the system's reason on failure.
void* OpenSharedLibrary(const std::string& path, std::string* reason);
// The address of the undecorated export name, or null.
void* FindSharedSymbol(void* library, const char* name);
void CloseSharedLibrary(void* library);

// ---- Stop requests

// From now on SIGINT and SIGTERM (Windows: the console's Ctrl-C, Ctrl-Break
// and close events) only set the flag StopRequested reads; a second request
// while the first is pending ends the process at once. On Linux SIGPIPE is
// ignored, so that a closed output pipe shows up as a failed write.
void InstallStopHandlers();
bool StopRequested();

// ---- Standard streams

// The C library's descriptor operations (dup, dup2, close): -1 on failure,
// errno set.
int DuplicateDescriptor(int fd);
int DuplicateDescriptorTo(int from, int to);
int CloseDescriptor(int fd);
// A binary write stream on fd (no CR is ever added), or null.
std::FILE* OpenBinaryWriteStream(int fd);
// Points the process's own standard output handle at descriptor 1 again,
// for code that writes to the handle rather than the descriptor (Windows);
// nothing elsewhere.
void FollowStandardOutputDescriptor();

// Whether stream writes to a terminal that takes ANSI colour sequences
// (Windows: a console, whose virtual terminal processing this turns on).
bool TerminalTakesColour(std::FILE* stream);
// The columns of the terminal stream writes to (Windows: of the console's
// window), 0 when it writes to none.
size_t TerminalColumns(std::FILE* stream);

}  // namespace platform
