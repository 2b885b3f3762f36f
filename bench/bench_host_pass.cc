// Two measures of scanhost's own cost, in one run:
// - a pass over the example day (every entry of examples/scanhost.ini, its
//   messages rendered as JSON lines into a null stream) without the day
//   report, with it (every message and log line placed, as a --passes run
//   does; its table is written once, at the end), and with its table made
//   after every pass as --interval-ms does (the table stats every entry's
//   file); the same over a generated day of 400 PCF entries, where every
//   PCF message of the pass end is matched to its entry by its fund code;
// - a pass over a generated day of 800 ETF files (two messages each), once as
//   scanhost runs it (JSON lines and log lines into a null stream) and once
//   with callbacks that only count bytes: the module's own cost. The host
//   passes also count the heap allocations made inside the host's data
//   callback ("host allocs/message"), which the steady state without the
//   day report keeps at zero.
// Prints the ratios of the medians, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/generated_day.h"
#include "bench/ratio_main.h"
#include "host/day_report.h"
#include "host/host_config.h"
#include "host/ini_file.h"
#include "host/module_loader.h"
#include "host/run_summary.h"
#include "host/session.h"
#include "platform/platform.h"

// Counts the heap: the host's allocations are those made inside its data
// callback.
#include "bench/counting_callbacks.h"
#include "bench/heap_counter.h"

namespace {

#if defined(_WIN32)
constexpr char kNullDevice[] = "NUL";
#else
constexpr char kNullDevice[] = "/dev/null";
#endif

constexpr int kGeneratedFiles = 800;
constexpr int kPcfFiles = 400;

// A small PCF file of fund code (two components), of 21 December 2026.
std::string PcfText(const std::string& code) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PCFFile>\n";
  x += "  <Version>1.0</Version>\n  <SecurityID>" + code + "</SecurityID>\n";
  x += "  <SecurityIDSource>102</SecurityIDSource>\n  <TradingDay>20261221</TradingDay>\n";
  x += "  <PreTradingDay>20261218</PreTradingDay>\n  <CreationRedemptionUnit>1000000";
  x += "</CreationRedemptionUnit>\n  <Creation>Y</Creation>\n  <Redemption>Y</Redemption>\n";
  x += "  <TotalRecordNum>2</TotalRecordNum>\n  <Components>\n";
  for (const char* component : {"000001", "000002"}) {
    x += "    <Component>\n      <UnderlyingSecurityID>" + std::string(component) +
         "</UnderlyingSecurityID>\n      <UnderlyingSecurityIDSource>102"
         "</UnderlyingSecurityIDSource>\n      <ComponentShare>100</ComponentShare>\n"
         "      <SubstituteFlag>1</SubstituteFlag>\n    </Component>\n";
  }
  return x + "  </Components>\n</PCFFile>\n";
}

// kPcfFiles PCF entries after the six built-in ones (which have no path),
// their files written into dir; the INI text of the day.
std::string MakePcfDay(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // The built-in funds read the example day's files (the current folder).
  std::string ini =
      "[etf]\ncount=" + std::to_string(6 + kPcfFiles) +
      "\netfpath0=./day/sse/etfMMDD.txt\netfpath1=./day/sse/etfMMDD.txt\n"
      "etfpath2=./day/szse/sz_etfYYYYMMDD.txt\netfpath3=./day/sse/etfMMDD.txt\n"
      "etfpath4=./day/szse/sz_etfYYYYMMDD.txt\netfpath5=./day/szse/sz_etfYYYYMMDD.txt\n";
  for (int i = 0; i < kPcfFiles; ++i) {
    const std::string code = std::to_string(159000 + i);
    const std::filesystem::path file = dir / ("pcf_" + code + "_20261221.xml");
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (out == nullptr) return std::string();
    const std::string text = PcfText(code);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    const std::string n = std::to_string(6 + i);
    ini += "etfname" + n + "=pcf" + n + "\netfcode" + n + "=" + code + "\nexchangetype" + n +
           "=<\netfpath" + n + "=" + (dir / ("pcf_" + code + "_YYYYMMDD.xml")).string() + "\n";
  }
  return ini;
}

std::unique_ptr<host::HostConfig> ConfigOf(const std::string& utf8_ini) {
  return std::make_unique<host::HostConfig>(host::IniFile::Parse(platform::Utf8ToGbk(utf8_ini)));
}

using bench_support::CountDataBytes;
using bench_support::CountLogBytes;
using bench_support::g_counted_bytes;
using bench_support::ReadText;

// The host's data callback, with the allocations inside it counted.
size_t g_host_messages = 0;
size_t g_host_allocations = 0;
int VM_WINAPI CountedHostData(const void* data, int length, int a, int b, int c) {
  const size_t before = bench_support::HeapCounter::allocations;
  const int result = host::HostSession::data_callback()(data, length, a, b, c);
  g_host_allocations += bench_support::HeapCounter::allocations - before;
  ++g_host_messages;
  return result;
}

// The module, loaded once, started with one day's configuration at a time:
// 21 December 2026 from the examples folder, or the generated day.
struct Host {
  std::unique_ptr<host::HostConfig> example;
  std::unique_ptr<host::HostConfig> generated;
  std::unique_ptr<host::HostConfig> pcf;
  std::filesystem::path pcf_dir;
  bench_support::GeneratedDay day;
  host::LoadedModule module;
  std::FILE* sink = nullptr;
  host::RunSummary summary;
  std::unique_ptr<host::HostSession> session;
  host::HostConfig* started = nullptr;
  int64_t ticks_per_pass = 0;
  int64_t tick = 0;
  bool loaded = false;

  Host() {
    std::error_code failed;
    std::filesystem::current_path(VONMAR_EXAMPLES_DIR, failed);
    if (failed) return;
    const std::string ini = ReadText("scanhost.ini");
    if (ini.empty()) return;
    example = ConfigOf(ini);
    bench_support::MakeDay(bench_support::DayLayout::kMixed, kGeneratedFiles, &day);
    generated = ConfigOf(bench_support::HostIniOf(day));
    pcf_dir = std::filesystem::temp_directory_path() /
              ("vonmar-pcf-day-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string pcf_ini = MakePcfDay(pcf_dir);
    if (!pcf_ini.empty()) pcf = ConfigOf(pcf_ini);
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
    loaded = sink != nullptr;
  }

  // As RunHost ends: the module may log while it unloads.
  ~Host() {
    Stop();
    module.Unload();
    host::HostSession::Deactivate();
    if (sink != nullptr) std::fclose(sink);
    if (!day.dir.empty()) std::filesystem::remove_all(day.dir);
    std::error_code ignored;
    if (!pcf_dir.empty()) std::filesystem::remove_all(pcf_dir, ignored);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  void Stop() {
    if (started != nullptr) module.exports().release_hq_scan();
    started = nullptr;
  }

  // Registers the callbacks and starts the module on config unless it runs
  // on it already. False when it does not start.
  bool Start(host::HostConfig* config, sdk::DataCallback data, sdk::LogCallback log) {
    if (!loaded || config == nullptr) return false;
    const host::ModuleExports& api = module.exports();
    api.callback_register(sdk::kCallbackData, reinterpret_cast<void*>(data));
    api.callback_register(sdk::kCallbackLog, reinterpret_cast<void*>(log));
    if (started == config) return true;
    Stop();
    if (api.init_hq_scan(nullptr, 0, 0, config) != 0) return false;
    started = config;
    ticks_per_pass = host::TicksPerPass(config->ReadConfigInt("etf", "count", 6));
    tick = 0;
    return true;
  }

  bool StartAsHost(host::HostConfig* config) {
    return Start(config, &CountedHostData, host::HostSession::log_callback());
  }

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

// Made on first use; main ends it before the program's statics go (the
// module logs while it stops, and the log line's conversion needs them).
std::unique_ptr<Host>& HostSlot() {
  static std::unique_ptr<Host> slot;
  return slot;
}

Host& TheHost() {
  if (!HostSlot()) HostSlot() = std::make_unique<Host>();
  return *HostSlot();
}

// Runs pass for the state's iterations and reports the messages per pass
// and the allocations per message made inside the host's data callback.
template <typename Pass>
void CountHostAllocations(benchmark::State& state, Pass pass) {
  g_host_messages = 0;
  g_host_allocations = 0;
  for (auto _ : state) pass();
  state.counters["messages/pass"] =
      static_cast<double>(g_host_messages) / static_cast<double>(state.iterations());
  state.counters["host allocs/message"] =
      static_cast<double>(g_host_allocations) / static_cast<double>(g_host_messages);
}

void BM_HostPass(benchmark::State& state) {
  Host& h = TheHost();
  if (!h.StartAsHost(h.example.get())) {
    state.SkipWithError("the module did not start");
    return;
  }
  h.Pass(nullptr);
  CountHostAllocations(state, [&] { h.Pass(nullptr); });
  state.counters["passes/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The same with the day report following the run, and its table made
// after every pass when asked.
void HostPassWithReport(benchmark::State& state, host::HostConfig* config, bool table) {
  Host& h = TheHost();
  if (!h.StartAsHost(config)) {
    state.SkipWithError("the module did not start");
    return;
  }
  host::DayReport report(host::ReadListEntries(config), h.ticks_per_pass);
  h.session->set_report(&report);
  // The report follows the run from a pass boundary.
  h.tick = 0;
  // The report follows every tick; with --interval-ms its table is
  // rewritten after every pass (the summary's rows are written once, at the
  // end of the run, and are not part of a pass).
  CountHostAllocations(state, [&] {
    h.Pass(&report);
    if (table) benchmark::DoNotOptimize(report.ToText(host::TextLayout{}));
  });
  h.session->set_report(nullptr);
  state.counters["passes/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HostPassWithReport(benchmark::State& state) {
  HostPassWithReport(state, TheHost().example.get(), false);
}
void BM_HostPassWithReportTable(benchmark::State& state) {
  HostPassWithReport(state, TheHost().example.get(), true);
}

// The generated day of kPcfFiles PCF entries, without and with the report.
void BM_PcfDayPass(benchmark::State& state) {
  Host& h = TheHost();
  if (!h.StartAsHost(h.pcf.get())) {
    state.SkipWithError("the module did not start");
    return;
  }
  h.Pass(nullptr);
  CountHostAllocations(state, [&] { h.Pass(nullptr); });
}
void BM_PcfDayPassWithReport(benchmark::State& state) {
  HostPassWithReport(state, TheHost().pcf.get(), false);
}
void BM_PcfDayPassWithReportTable(benchmark::State& state) {
  HostPassWithReport(state, TheHost().pcf.get(), true);
}

// The module alone over the generated day.
void BM_GeneratedDayModule(benchmark::State& state) {
  Host& h = TheHost();
  if (!h.Start(h.generated.get(), &CountDataBytes, &CountLogBytes)) {
    state.SkipWithError("the module did not start");
    return;
  }
  h.Pass(nullptr);  // the first pass reads every file for the first time
  g_counted_bytes = 0;
  for (auto _ : state) h.Pass(nullptr);
  benchmark::DoNotOptimize(g_counted_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * h.day.bytes));
}

// scanhost over the generated day: every message rendered and written.
void BM_GeneratedDayHost(benchmark::State& state) {
  Host& h = TheHost();
  if (!h.StartAsHost(h.generated.get())) {
    state.SkipWithError("the module did not start");
    return;
  }
  h.Pass(nullptr);
  CountHostAllocations(state, [&] { h.Pass(nullptr); });
  // Other handlers may add their messages to the funds' two each.
  if (g_host_messages < static_cast<size_t>(state.iterations()) * 2 * kGeneratedFiles) {
    const std::string error =
        "not every fund published both messages: " + std::to_string(g_host_messages) +
        " messages in " + std::to_string(state.iterations()) + " passes";
    state.SkipWithError(error.c_str());
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * h.day.bytes));
}

// The machine is shared: each ratio is that of the medians of 9 runs each.
constexpr int kRepetitions = 9;
BENCHMARK(BM_HostPass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HostPassWithReport)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HostPassWithReportTable)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PcfDayPassWithReportTable)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PcfDayPass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PcfDayPassWithReport)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GeneratedDayModule)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GeneratedDayHost)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace

// The runs of the cases interleave, so that the load of the machine falls
// on all alike.
int main(int argc, char** argv) {
  static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, kInterleave);
  int count = static_cast<int>(args.size());
  const int result = bench_support::RatiosMain(
      count, args.data(),
      {{"BM_HostPassWithReport/repeats:9_median", "BM_HostPass/repeats:9_median",
        "host pass with the day report / without"},
       {"BM_PcfDayPassWithReport/repeats:9_median", "BM_PcfDayPass/repeats:9_median",
        "host pass with the day report / without, 400 PCF entries"},
       {"BM_HostPassWithReportTable/repeats:9_median", "BM_HostPass/repeats:9_median",
        "host pass with the day report's table after it / without"},
       {"BM_PcfDayPassWithReportTable/repeats:9_median", "BM_PcfDayPass/repeats:9_median",
        "host pass with the day report's table after it / without, 400 PCF entries"},
       {"BM_GeneratedDayHost/repeats:9_median", "BM_GeneratedDayModule/repeats:9_median",
        "scanhost pass / module pass"}});
  HostSlot().reset();
  return result;
}
