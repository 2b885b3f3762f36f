// What the module's pass benchmarks share: a data callback that counts the
// messages, and a main that runs the benchmarks and prints the ratio of one
// measured time to another from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// As NoteAllocationsPerPass, for a program whose benchmarks each note their
// own: the note joins the others, replacing an earlier one about the same
// <what> (the benchmark library runs a benchmark more than once); the notes
// are kept in alphabetical order, whatever order the runs came in.
inline void AddAllocationsPerPass(benchmark::State& state, size_t before, size_t after,
                                  const std::string& what) {
  std::vector<std::string> notes;
  notes.swap(g_notes);
  NoteAllocationsPerPass(state, before, after, what);
  const std::string note = g_notes.front();
  const std::string same = note.substr(0, note.rfind(':'));
  g_notes.clear();
  for (const std::string& earlier : notes) {
    if (earlier.compare(0, same.size() + 1, same + ":") != 0) g_notes.push_back(earlier);
  }
  g_notes.push_back(note);
  std::sort(g_notes.begin(), g_notes.end());
}

// Ratios measured in pairs: a benchmark that times its work and the
// work's baseline back to back in each iteration notes the run's ratio of
// the two sums here; RatiosMain prints the median of a label's runs after
// the ratios of separate benchmarks. A slow spell of the shared machine
// then falls on both sides of the ratio.
inline std::map<std::string, std::vector<double>> g_paired_ratios;

// Times the measured work and its baseline of one iteration each.
class PairedTimes {
 public:
  template <typename Work>
  void TimeMeasured(Work&& work) {
    measured_ += Time(work);
  }
  template <typename Work>
  void TimeBaseline(Work&& work) {
    baseline_ += Time(work);
  }
  // Notes measured / baseline of this run under label; also the counter
  // "ratio" of the benchmark.
  void Note(benchmark::State& state, const std::string& label) const {
    const double ratio = measured_.count() / baseline_.count();
    state.counters["ratio"] = ratio;
    g_paired_ratios[label].push_back(ratio);
  }

 private:
  using Clock = std::chrono::steady_clock;
  template <typename Work>
  static std::chrono::duration<double> Time(Work& work) {
    const Clock::time_point start = Clock::now();
    work();
    return Clock::now() - start;
  }
  std::chrono::duration<double> measured_{};
  std::chrono::duration<double> baseline_{};
};

struct Ratio {
  const char* measured;  // benchmark names as the console reporter shows them
  const char* baseline;
  const char* label;
};

inline double Median(std::vector<double>* values) {
  std::sort(values->begin(), values->end());
  const size_t middle = values->size() / 2;
  return values->size() % 2 == 1 ? (*values)[middle]
                                 : ((*values)[middle - 1] + (*values)[middle]) / 2;
}

// The runs a ratio's times are the median of. The benchmarks' runs are
// interleaved at random, so that a slow spell of the shared machine falls
// on both sides of a ratio rather than on one benchmark.
constexpr int kRatioRepetitions = 5;

// Runs the benchmarks; prints the notes, then "<label>: <time of measured> /
// <time of baseline>" for each ratio, in order. Unless the command line asks
// for repetitions itself, each benchmark runs kRatioRepetitions times,
// interleaved, and a benchmark's time is the median of its runs.
inline int RatiosMain(int argc, char** argv, const std::vector<Ratio>& ratios) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitions_given = false;
  for (int i = 1; i < argc; ++i) {
    repetitions_given |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  }
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static_assert(kRatioRepetitions == 5, "the flag above names the repetitions");
  if (!repetitions_given) {
    args.push_back(repetitions);
    args.push_back(interleaving);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds;
    std::map<std::string, std::vector<double>> samples;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        if (run.error_occurred) continue;
        if (run.run_type == Run::RT_Iteration) {
          samples[run.run_name.str()].push_back(run.GetAdjustedRealTime());
        } else {
          seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (auto& [name, times] : reporter.samples) reporter.seconds[name] = Median(&times);
  for (const std::string& note : g_notes) std::printf("%s\n", note.c_str());
  for (const Ratio& ratio : ratios) {
    if (reporter.seconds.count(ratio.measured) && reporter.seconds.count(ratio.baseline)) {
      std::printf("%s: %.2f\n", ratio.label,
                  reporter.seconds[ratio.measured] / reporter.seconds[ratio.baseline]);
    }
  }
  for (auto& [label, runs] : g_paired_ratios) {
    std::printf("%s: %.2f\n", label.c_str(), Median(&runs));
  }
  benchmark::Shutdown();
  return 0;
}

inline int RatioMain(int argc, char** argv, const char* measured, const char* baseline,
                     const char* label) {
  return RatiosMain(argc, argv, {Ratio{measured, baseline, label}});
}

}  // namespace bench_support
