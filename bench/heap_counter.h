// Counts the program's heap: every operator new and delete (the module's and
// msgkit's too, which call the program's operators), the bytes live and
// their peak. Include it in one source file of a benchmark program only: it
// replaces the global operators.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench_support {

struct HeapCounter {
  static inline std::atomic<size_t> allocations{0};
  static inline std::atomic<size_t> live_bytes{0};
  static inline std::atomic<size_t> peak_bytes{0};

  // Starts a new peak from what is live now.
  static void ResetPeak() { peak_bytes = live_bytes.load(); }

  static void Add(size_t n) {
    ++allocations;
    const size_t live = live_bytes += n;
    size_t peak = peak_bytes.load();
    while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
    }
  }
};

// Each block carries its size in front of it, in kHeader bytes.
constexpr size_t kHeader = 2 * sizeof(size_t) > alignof(std::max_align_t)
                               ? 2 * sizeof(size_t)
                               : alignof(std::max_align_t);

// A block aligned past malloc's own alignment takes align bytes more and
// starts at the first aligned address past its header; the header says
// how far the block is from what malloc gave.
inline void* Allocate(size_t n, size_t align) {
  const bool over_aligned = align > alignof(std::max_align_t);
  char* base = static_cast<char*>(std::malloc(kHeader + n + (over_aligned ? align : 0)));
  if (base == nullptr) return nullptr;
  char* user = base + kHeader;
  if (over_aligned) {
    const size_t past = reinterpret_cast<size_t>(user) % align;
    if (past != 0) user += align - past;
  }
  reinterpret_cast<size_t*>(user)[-1] = n;
  reinterpret_cast<size_t*>(user)[-2] = static_cast<size_t>(user - base);
  HeapCounter::Add(n);
  return user;
}

inline void Free(void* p) {
  if (p == nullptr) return;
  char* user = static_cast<char*>(p);
  const size_t n = reinterpret_cast<size_t*>(user)[-1];
  const size_t offset = reinterpret_cast<size_t*>(user)[-2];
  HeapCounter::live_bytes -= n;
  std::free(user - offset);
}

inline void* AllocateOrThrow(size_t n, size_t align) {
  void* p = Allocate(n, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace bench_support

void* operator new(size_t n) { return bench_support::AllocateOrThrow(n, 0); }
void* operator new[](size_t n) { return bench_support::AllocateOrThrow(n, 0); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return bench_support::Allocate(n, 0);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return bench_support::Allocate(n, 0);
}
void* operator new(size_t n, std::align_val_t a) {
  return bench_support::AllocateOrThrow(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a) {
  return bench_support::AllocateOrThrow(n, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { bench_support::Free(p); }
void operator delete[](void* p) noexcept { bench_support::Free(p); }
void operator delete(void* p, size_t) noexcept { bench_support::Free(p); }
void operator delete[](void* p, size_t) noexcept { bench_support::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { bench_support::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { bench_support::Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { bench_support::Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { bench_support::Free(p); }
