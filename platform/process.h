// What the host program needs of its own process, on every platform:
// loading a shared library, stop requests from the console or a signal, the
// descriptors of the standard streams, the terminal standard error writes
// to, child processes, temporary files and files mapped for reading. The
// module itself uses none of these.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// ---- Child processes and files

// Runs argv[0] with the arguments argv[1..] as a child process, no shell
// between (Windows: a command line quoted so that the child's C runtime
// splits it back into the same arguments), with this process's environment
// and standard streams, and waits for it to end. Returns its exit code
// (Linux: 128 + the signal's number when a signal ended it), or -1 when it
// could not be started, with the reason in *error.
int RunChildProcess(const std::vector<std::string>& argv, std::string* error);

// The command line Windows hands a child for argv: each argument quoted
// where it has blanks or quotes, backslashes before a quote doubled.
std::string QuoteCommandLine(const std::vector<std::string>& argv);

// A regular file's bytes mapped read-only into memory, for a reader that
// goes over a large file once (pages come from the system's file cache
// without a copy). Open refuses what is not a regular file; an empty file
// maps as no bytes. The file must not shrink while it is mapped.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False with the reason in *error.
  bool Open(const char* path, std::string* error);
  std::string_view bytes() const { return std::string_view(data_, size_); }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  [[maybe_unused]] void* mapping_ = nullptr;  // the file mapping object (Windows only)
};

// Creates a new empty file in the system's folder for temporary files,
// its name starting with prefix. Returns its path, or "" with the reason in
// *error. The caller removes it.
std::string CreateTemporaryFile(const char* prefix, std::string* error);

}  // namespace platform
