// The byte layer's kernels by instructions executed, for a target that
// cannot be timed here (ARM64 runs under an emulator): each kernel form is
// called `calls` times on 64-byte blocks of line text, and
// tools/kernel_instructions.sh counts the instructions the emulator executes
// for two numbers of calls; their difference over the calls is one call's
// count, the call's own overhead measured by an empty kernel.
// Usage: kernel_instructions KERNEL CALLS   (KERNEL: nothing, line-portable,
// line-vector, fields-portable, fields-vector, cut-portable, cut-vector)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/kernels.h"

namespace {

alignas(64) char g_blocks[32 * 64];

template <text::KernelForm F>
__attribute__((noinline)) uint64_t Line(const char* p) {
  const size_t readable = static_cast<size_t>(g_blocks + sizeof g_blocks - p);
  const text::LineText found =
      text::FindLineText<F>(p, readable < 1023 ? readable : 1023, readable, '[');
  return found.length ^ static_cast<uint64_t>(found.marked);
}

template <text::KernelForm F>
__attribute__((noinline)) uint64_t Fields(const char* p) {
  const text::FieldEndMasks masks = text::ScanFieldEnds<F>(
      p, text::kFieldEndBlockBytes, static_cast<size_t>(g_blocks + sizeof g_blocks - p), '|');
  return masks.ends ^ masks.leads;
}

template <text::KernelForm F>
__attribute__((noinline)) uint64_t Cut(const char* p) {
  alignas(16) static char out[text::kCutBlockBytes];
  const text::CutBlockMasks masks = text::CutBlock<F>(p, text::kCutBlockBytes, '|', out);
  return masks.separators ^ masks.leads;
}

__attribute__((noinline)) uint64_t Nothing(const char* p) {
  asm volatile("" : : "r"(p));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kernel_instructions KERNEL CALLS\n");
    return 2;
  }
  const char* const line = "510050|50ETF|[FUNDBEGIN]\r\n600000|ABC|1000|0|\n";
  const size_t line_size = std::strlen(line);
  for (size_t i = 0; i < sizeof g_blocks; ++i) g_blocks[i] = line[i % line_size];
  uint64_t (*kernel)(const char*) = nullptr;
  const char* const name = argv[1];
  if (std::strcmp(name, "nothing") == 0) kernel = Nothing;
  if (std::strcmp(name, "line-portable") == 0) kernel = Line<text::KernelForm::kPortable>;
  if (std::strcmp(name, "line-vector") == 0) kernel = Line<text::kBestForm>;
  if (std::strcmp(name, "fields-portable") == 0) kernel = Fields<text::KernelForm::kPortable>;
  if (std::strcmp(name, "fields-vector") == 0) kernel = Fields<text::kBestForm>;
  if (std::strcmp(name, "cut-portable") == 0) kernel = Cut<text::KernelForm::kPortable>;
  if (std::strcmp(name, "cut-vector") == 0) kernel = Cut<text::kBestForm>;
  if (kernel == nullptr) {
    std::fprintf(stderr, "kernel_instructions: unknown kernel %s\n", name);
    return 2;
  }
  const long calls = std::atol(argv[2]);
  uint64_t sum = 0;
  for (long i = 0; i < calls; ++i) sum += kernel(g_blocks + (i % 32) * 64);
  std::printf("%s %s %llu\n", text::FormName(text::kBestForm), name,
              static_cast<unsigned long long>(sum));
  return 0;
}
