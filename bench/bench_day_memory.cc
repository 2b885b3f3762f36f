// Peak memory of the module's ETF passes over a generated day, against the
// day's bytes: 800 files of about 20 KB as section files, as v21 files (the
// six built-in funds stay section files) and half of each. Each day runs in
// its own child process: the day is generated, three passes publish every
// fund to a callback that only counts the bytes, and the child reports its
// peak heap (every operator new of the module and msgkit) and its peak
// resident size, both from before the first pass, against the day's bytes.
// The last lines state the worst day as
//   "peak heap / day bytes: X" and "peak / (2 x day bytes + 8 MB): Y".
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/etf_day.h"
#include "bench/heap_counter.h"
#include "etf/read_etf.h"
#include "plugin/services/host_services.h"
#include "sdk/host_api.h"

namespace {

using bench_support::DayLayout;
using bench_support::HeapCounter;

constexpr int kFiles = 800;
constexpr int kPasses = 3;
constexpr double kMiB = 1024.0 * 1024.0;
// What the module may use beyond twice the day's bytes.
constexpr double kAllowanceBytes = 8 * kMiB;

size_t g_message_bytes = 0;
int VM_WINAPI CountBytes(const void*, int length, int, int, int) {
  g_message_bytes += static_cast<size_t>(length);
  return 0;
}

long PeakResidentKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Figures {
  double day_bytes = 0;
  double peak_heap = 0;
  double peak_rss_growth = 0;
};

// The child's work: one day, its passes, its figures on the pipe.
int MeasureDay(DayLayout layout, int out) {
  auto* day = new bench_support::GeneratedDay();
  bench_support::MakeDay(layout, kFiles, day);
  plugin::RegisterCallback(sdk::kCallbackData, reinterpret_cast<void*>(&CountBytes));
  const long rss_before = ResidentKiB();
  HeapCounter::ResetPeak();
  const size_t heap_before = HeapCounter::live_bytes;
  int status = 0;
  {
    etf::CReadETF reader;
    if (reader.PrepareETFList(&day->config) != 0) {
      status = 1;
    } else {
      const int ticks = 2 * reader.EntryCount();
      for (int pass = 0; pass < kPasses; ++pass) {
        for (int t = 0; t < ticks; ++t) reader.UpdateETF(0);
      }
      reader.ReleaseETFList();
    }
  }
  Figures figures;
  figures.day_bytes = static_cast<double>(day->bytes);
  figures.peak_heap = static_cast<double>(HeapCounter::peak_bytes - heap_before);
  figures.peak_rss_growth = static_cast<double>(PeakResidentKiB() - rss_before) * 1024.0;
  std::filesystem::remove_all(day->dir);
  if (g_message_bytes == 0) status = 1;
  if (write(out, &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) status = 1;
  return status;
}

}  // namespace

int main() {
  const struct {
    DayLayout layout;
    const char* name;
  } days[] = {{DayLayout::kSectionFiles, "section files"},
              {DayLayout::kV21Files, "v21 files"},
              {DayLayout::kMixed, "mixed"}};
  double worst_ratio = 0;
  double worst_of_limit = 0;
  std::printf("%-14s %10s %12s %14s %14s\n", "day", "bytes (MB)", "peak heap", "heap / bytes",
              "RSS growth");
  for (const auto& d : days) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_fds[0]);
      _exit(MeasureDay(d.layout, pipe_fds[1]));
    }
    close(pipe_fds[1]);
    Figures f;
    const bool got = read(pipe_fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%-14s failed\n", d.name);
      return 1;
    }
    const double ratio = f.peak_heap / f.day_bytes;
    const double peak = f.peak_heap > f.peak_rss_growth ? f.peak_heap : f.peak_rss_growth;
    const double of_limit = peak / (2 * f.day_bytes + kAllowanceBytes);
    std::printf("%-14s %10.1f %9.1f MB %14.2f %11.1f MB\n", d.name, f.day_bytes / kMiB,
                f.peak_heap / kMiB, ratio, f.peak_rss_growth / kMiB);
    if (ratio > worst_ratio) worst_ratio = ratio;
    if (of_limit > worst_of_limit) worst_of_limit = of_limit;
  }
  std::printf("peak heap / day bytes: %.2f\n", worst_ratio);
  std::printf("peak / (2 x day bytes + 8 MB): %.2f\n", worst_of_limit);
  return 0;
}
