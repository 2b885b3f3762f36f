// The private-profile lookups on an arbitrary file: the input is written to
// a scratch file and looked up with a few sections, keys and tiny buffers.
// The first input byte picks the buffer sizes, the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

const std::string& ScratchFile() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base ? base : "/tmp") + "/vonmar-fuzz-profile-" +
           std::to_string(getpid()) + ".ini";
  }();
  return path;
}

void LookAll(const char* file, uint32_t size) {
  static const char* const kSections[] = {"s", "S", "", "510050", nullptr};
  static const char* const kKeys[] = {"k", "NAV", "", nullptr};
  std::vector<char> buffer(size + 1, '\x5A');
  for (const char* section : kSections) {
    for (const char* key : kKeys) {
      const uint32_t r =
          platform::GetPrivateProfileStringA(section, key, "dflt  ", buffer.data(), size, file);
      if ((size > 0 && r >= size) || (size == 0 && r != 0) || buffer[size] != '\x5A') std::abort();
      platform::GetPrivateProfileIntA(section, key, -1, file);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t small = data[0] % 8;
  const std::string& path = ScratchFile();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  LookAll(path.c_str(), small);
  LookAll(path.c_str(), 64);
  std::remove(path.c_str());
  return 0;
}
