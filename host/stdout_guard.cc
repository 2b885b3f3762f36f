#include "host/stdout_guard.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {
namespace {

#if defined(_WIN32)
int Dup(int fd) { return _dup(fd); }
int Dup2(int from, int to) { return _dup2(from, to); }
int Close(int fd) { return _close(fd); }
std::FILE* OpenStream(int fd) {
  _setmode(fd, _O_BINARY);
  return _fdopen(fd, "wb");
}
// Code that writes to the process's handle rather than to the C library's
// descriptor follows descriptor 1 too.
void FollowDescriptor1() {
  const intptr_t handle = _get_osfhandle(1);
  if (handle != -1) SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(handle));
}
#else
int Dup(int fd) { return dup(fd); }
int Dup2(int from, int to) { return dup2(from, to); }
int Close(int fd) { return close(fd); }
std::FILE* OpenStream(int fd) { return fdopen(fd, "wb"); }
void FollowDescriptor1() {}
#endif

}  // namespace

void SetBinaryMode(std::FILE* stream) {
#if defined(_WIN32)
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

bool StdoutGuard::Divert(std::string* error) {
  if (stream_ != nullptr) return true;
  std::fflush(stdout);
  saved_fd_ = Dup(1);
  if (saved_fd_ < 0) {
    *error = std::string("cannot duplicate standard output: ") + std::strerror(errno);
    return false;
  }
  // The stream gets its own descriptor so that fclose leaves saved_fd_ for Restore.
  const int stream_fd = Dup(saved_fd_);
  stream_ = stream_fd < 0 ? nullptr : OpenStream(stream_fd);
  if (stream_ == nullptr) {
    *error = std::string("cannot open the host's output stream: ") + std::strerror(errno);
    if (stream_fd >= 0) Close(stream_fd);
    Close(saved_fd_);
    saved_fd_ = -1;
    return false;
  }
  if (Dup2(2, 1) < 0) {
    *error = std::string("cannot point standard output at standard error: ") + std::strerror(errno);
    std::fclose(stream_);
    stream_ = nullptr;
    Close(saved_fd_);
    saved_fd_ = -1;
    return false;
  }
  FollowDescriptor1();
  // The module's output should meet the host's log lines in the order
  // written: neither stream holds bytes back (the Windows C library buffers
  // a redirected stderr).
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return true;
}

void StdoutGuard::Restore() {
  if (stream_ == nullptr) return;
  std::fflush(stdout);
  std::fclose(stream_);
  stream_ = nullptr;
  Dup2(saved_fd_, 1);
  Close(saved_fd_);
  saved_fd_ = -1;
  FollowDescriptor1();
}

}  // namespace host
