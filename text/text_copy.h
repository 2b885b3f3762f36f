// The one writer into fixed-size text buffers: bounded, always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace fileutil {

// Copies at most size-1 bytes of text into buffer and terminates it.
// size 0 writes nothing. Returns the number of bytes copied.
inline size_t CopyText(char* buffer, size_t size, std::string_view text) {
  if (buffer == nullptr || size == 0) return 0;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

// The same for a fixed array: CopyText(field, text).
template <size_t N>
inline size_t CopyText(char (&buffer)[N], std::string_view text) {
  return CopyText(buffer, N, text);
}

// The zero-terminated text of a fixed buffer, never reading past its end.
template <size_t N>
inline std::string_view TextOf(const char (&buffer)[N]) {
  const void* end = std::memchr(buffer, '\0', N);
  return std::string_view(buffer, end ? static_cast<const char*>(end) - buffer : N);
}

}  // namespace fileutil
