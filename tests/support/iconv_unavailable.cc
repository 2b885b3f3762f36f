// Preloaded into a program under test (LD_PRELOAD), this stands in for a C
// library without its gconv modules: iconv_open fails for every pair of
// code pages with EINVAL, as glibc's does when it finds no module for one.
// <iconv.h> is not included: its declaration carries glibc's noexcept
// marks, and this stand-in only has to match the symbol's name.
#include <errno.h>

extern "C" __attribute__((visibility("default"))) void* iconv_open(const char*, const char*) {
  errno = EINVAL;
  return reinterpret_cast<void*>(-1);
}
