// What the host benchmarks hand a module they run on their own: the module's
// callbacks that only count the bytes they are given (so that the pass's
// work is not optimised away and no output costs anything), and the read of
// a small text file such as a day's configuration.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/callconv.h"

namespace bench_support {

// Bytes handed to CountDataBytes and CountLogBytes since the program began.
inline size_t g_counted_bytes = 0;

inline int VM_WINAPI CountDataBytes(const void*, int length, int, int, int) {
  if (length > 0) g_counted_bytes += static_cast<size_t>(length);
  return 0;
}
inline int VM_WINAPI CountLogBytes(const char* line, int, int) {
  if (line != nullptr) g_counted_bytes += std::char_traits<char>::length(line);
  return 0;
}

// The whole file at path, or "" when it cannot be opened.
inline std::string ReadText(const char* path) {
  std::string bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}
inline std::string ReadText(const std::filesystem::path& path) {
  return ReadText(path.string().c_str());
}

}  // namespace bench_support
