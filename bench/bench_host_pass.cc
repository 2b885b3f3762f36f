// One pass of scanhost over the example day (13 entries, 26 ticks, 86
// messages rendered as JSON lines into a null stream) with and without the
// day report: attributing every message and log line, then making the
// report's rows, its table and its JSON once per pass, as --interval-ms
// does. Prints the ratio of the two medians, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_main.h"
#include "host/day_report.h"
#include "host/host_config.h"
#include "host/ini_file.h"
#include "host/module_loader.h"
#include "host/run_summary.h"
#include "host/session.h"
#include "platform/platform.h"

namespace {

#if defined(_WIN32)
constexpr char kNullDevice[] = "NUL";
#else
constexpr char kNullDevice[] = "/dev/null";
#endif

// The module, loaded once with the example day's configuration, replaying
// 21 December 2026 from the examples folder.
struct Host {
  std::unique_ptr<host::HostConfig> config;
  host::LoadedModule module;
  std::FILE* sink = nullptr;
  host::RunSummary summary;
  std::unique_ptr<host::HostSession> session;
  int64_t ticks_per_pass = 0;
  int64_t tick = 0;
  bool ready = false;

  Host() {
    std::error_code failed;
    std::filesystem::current_path(VONMAR_EXAMPLES_DIR, failed);
    if (failed) return;
    std::FILE* file = std::fopen("scanhost.ini", "rb");
    if (file == nullptr) return;
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    config = std::make_unique<host::HostConfig>(host::IniFile::Parse(platform::Utf8ToGbk(bytes)));
    ticks_per_pass = host::TicksPerPass(config->ReadConfigInt("etf", "count", 6));
    const std::string shift = std::to_string(platform::ShiftToDate(2026, 12, 21));
    platform::SetEnvironmentValue(platform::kClockShiftVariable, shift.c_str());
    std::string error;
    if (!module.Load(VONMAR_MODULE_PATH, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    sink = std::fopen(kNullDevice, "wb");
    session = std::make_unique<host::HostSession>(sink, sink, &summary);
    session->Activate();
    const host::ModuleExports& api = module.exports();
    api.callback_register(sdk::kCallbackData,
                          reinterpret_cast<void*>(host::HostSession::data_callback()));
    api.callback_register(sdk::kCallbackLog,
                          reinterpret_cast<void*>(host::HostSession::log_callback()));
    ready = api.init_hq_scan(nullptr, 0, 0, config.get()) == 0;
  }

  // As RunHost ends: the module may log while it unloads.
  ~Host() {
    if (ready) module.exports().release_hq_scan();
    module.Unload();
    host::HostSession::Deactivate();
    if (sink != nullptr) std::fclose(sink);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // One pass, as RunHost's loop runs it.
  void Pass(host::DayReport* report) {
    const host::ModuleExports& api = module.exports();
    for (int64_t t = 0; t < ticks_per_pass; ++t, ++tick) {
      if (report != nullptr) report->BeginTick(tick);
      const int result = api.time_call(0);
      ++summary.results[result];
      if (report != nullptr) report->EndTick(result);
      session->Flush();
    }
  }
};

Host& TheHost() {
  static Host instance;
  return instance;
}

void BM_HostPass(benchmark::State& state) {
  Host& h = TheHost();
  if (!h.ready) {
    state.SkipWithError("the module did not start");
    return;
  }
  for (auto _ : state) h.Pass(nullptr);
  state.counters["passes/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HostPassWithReport(benchmark::State& state) {
  Host& h = TheHost();
  if (!h.ready) {
    state.SkipWithError("the module did not start");
    return;
  }
  host::DayReport report(host::ReadListEntries(h.config.get()), h.ticks_per_pass);
  h.session->set_report(&report);
  // The report follows the run from a pass boundary.
  h.tick = 0;
  for (auto _ : state) {
    h.Pass(&report);
    benchmark::DoNotOptimize(report.ToText(false));
    benchmark::DoNotOptimize(host::DumpJsonLine(report.ToJson()));
  }
  h.session->set_report(nullptr);
  state.counters["passes/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The machine is shared: the ratio is that of the medians of 9 runs each.
constexpr int kRepetitions = 9;
BENCHMARK(BM_HostPass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HostPassWithReport)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace

// The runs of the two cases interleave, so that the load of the machine
// falls on both alike.
int main(int argc, char** argv) {
  static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, kInterleave);
  int count = static_cast<int>(args.size());
  return bench_support::RatioMain(count, args.data(), "BM_HostPassWithReport/repeats:9_median",
                                  "BM_HostPass/repeats:9_median",
                                  "host pass with the day report / without");
}
