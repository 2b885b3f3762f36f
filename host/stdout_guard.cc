#include "host/stdout_guard.h"

#include <cerrno>
#include <cstring>

#include "platform/process.h"

namespace host {

bool StdoutGuard::Divert(std::string* error) {
  if (stream_ != nullptr) return true;
  std::fflush(stdout);
  saved_fd_ = platform::DuplicateDescriptor(1);
  if (saved_fd_ < 0) {
    *error = std::string("cannot duplicate standard output: ") + std::strerror(errno);
    return false;
  }
  // The stream gets its own descriptor so that fclose leaves saved_fd_ for Restore.
  const int stream_fd = platform::DuplicateDescriptor(saved_fd_);
  stream_ = stream_fd < 0 ? nullptr : platform::OpenBinaryWriteStream(stream_fd);
  if (stream_ == nullptr) {
    *error = std::string("cannot open the host's output stream: ") + std::strerror(errno);
    if (stream_fd >= 0) platform::CloseDescriptor(stream_fd);
    platform::CloseDescriptor(saved_fd_);
    saved_fd_ = -1;
    return false;
  }
  if (platform::DuplicateDescriptorTo(2, 1) < 0) {
    *error = std::string("cannot point standard output at standard error: ") + std::strerror(errno);
    std::fclose(stream_);
    stream_ = nullptr;
    platform::CloseDescriptor(saved_fd_);
    saved_fd_ = -1;
    return false;
  }
  platform::FollowStandardOutputDescriptor();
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
  platform::DuplicateDescriptorTo(saved_fd_, 1);
  platform::CloseDescriptor(saved_fd_);
  saved_fd_ = -1;
  platform::FollowStandardOutputDescriptor();
}

}  // namespace host
