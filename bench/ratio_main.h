// What the module's pass benchmarks share: a data callback that counts the
// messages, and a main that runs the benchmarks and prints the ratio of one
// measured time to another from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sdk/host_api.h"

namespace bench_support {

inline size_t g_messages = 0;
inline int VM_WINAPI CountMessage(const void*, int, int, int, int) {
  ++g_messages;
  return 0;
}

// Reads each file's bytes once through buffer: the baseline of the ratios.
inline size_t ReadEachFile(const std::vector<std::string>& paths, std::vector<char>& buffer) {
  size_t total = 0;
  for (const std::string& path : paths) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) continue;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) total += got;
    std::fclose(file);
  }
  return total;
}

// The baseline of a one-file pass: the benchmark loop reading path's bytes
// once per iteration (bytes of them).
inline void ReadOneFile(benchmark::State& state, const std::string& path, size_t bytes) {
  std::vector<char> buffer(1 << 20);
  const std::vector<std::string> paths = {path};
  for (auto _ : state) benchmark::DoNotOptimize(ReadEachFile(paths, buffer));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Lines a benchmark prints before the ratio (allocation counts, say).
inline std::vector<std::string> g_notes;

// The heap allocations per iteration between two readings of the program's
// allocation count, as the counter "allocs/pass" and as the note
// "allocations per pass (steady state, <what>): N" printed before the ratio.
inline void NoteAllocationsPerPass(benchmark::State& state, size_t before, size_t after,
                                   const std::string& what) {
  const double per_pass = static_cast<double>(after - before) / state.iterations();
  state.counters["allocs/pass"] = per_pass;
  char note[200];
  std::snprintf(note, sizeof note, "allocations per pass (steady state, %s): %.1f", what.c_str(),
                per_pass);
  g_notes.assign(1, note);
}

struct Ratio {
  const char* measured;  // benchmark names as the console reporter shows them
  const char* baseline;
  const char* label;
};

// Runs the benchmarks; prints the notes, then "<label>: <time of measured> /
// <time of baseline>" for each ratio, in order.
inline int RatiosMain(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        if (!run.error_occurred) seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string& note : g_notes) std::printf("%s\n", note.c_str());
  for (const Ratio& ratio : ratios) {
    if (reporter.seconds.count(ratio.measured) && reporter.seconds.count(ratio.baseline)) {
      std::printf("%s: %.2f\n", ratio.label,
                  reporter.seconds[ratio.measured] / reporter.seconds[ratio.baseline]);
    }
  }
  benchmark::Shutdown();
  return 0;
}

inline int RatioMain(int argc, char** argv, const char* measured, const char* baseline,
                     const char* label) {
  return RatiosMain(argc, argv, {Ratio{measured, baseline, label}});
}

}  // namespace bench_support
