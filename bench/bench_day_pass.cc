// A whole trading day at a real day's size, one pass at a time: the day
// examples/generate_trading_day.py writes (800 ETF section files, 400 PCF
// files, the C1 and C2 files of both exchanges, a cross-market file of 100
// funds, an announcement file of 5000 records), every entry of its
// scanhost.ini, through the module loaded as scanhost loads it.
//
// Each iteration times, back to back: the module's pass with callbacks that
// only count bytes (the module's own cost), scanhost's pass (every message
// rendered as a JSON line and written to the null device, every log line
// too), the read of every file of the day, and the day's contract floor:
// the sum of its handlers' floors (the read of the ETF section files and the
// private-profile lookups their headers force; the read of the cross-market
// and announcement files and one scan of their bytes for lines and fields;
// one stat of each C1, C2 and PCF file, published from memory; and the SDK
// calls of one real pass replayed with their values split beforehand).
// Then the day split by handler: the module started on one handler's
// entries of the day's scanhost.ini at a time, its pass paired with that
// handler's share of the floor, and each handler's share of what the day's
// passes spend above their floors.
// Printed last: the ratios, the heap allocations of a steady-state pass (the module's and
// the host's, on Linux where the module's operator new is the program's)
// and the heap's peak over the day's first pass against the day's bytes.
//
// The day: the folder named by --day=DIR or VONMAR_DAY_DIR (a folder the
// generator wrote); without one, on Linux, the generator writes a new day
// into a temporary folder (python3), removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/counting_callbacks.h"
#include "bench/heap_counter.h"
#include "bench/line_scan.h"
#include "bench/ratio_main.h"
#include "bench/sdk_replay.h"
#include "bench/temp_folder.h"
#include "host/host_config.h"
#include "host/ini_file.h"
#include "host/module_loader.h"
#include "host/run_summary.h"
#include "host/session.h"
#include "platform/platform.h"
#include "sdk/scan_entry.h"

namespace {

using bench_support::HeapCounter;

#if defined(_WIN32)
constexpr char kNullDevice[] = "NUL";
#else
constexpr char kNullDevice[] = "/dev/null";
#endif

using bench_support::CountDataBytes;
using bench_support::CountLogBytes;
using bench_support::g_counted_bytes;
using bench_support::ReadText;

// The handlers a day's entries and files belong to.
enum class Handler { kEtf, kCrossMarket, kAnnouncement, kC1, kC2, kPcf };
constexpr size_t kHandlers = 6;
constexpr std::array<const char*, kHandlers> kHandlerNames = {
    "ETF standard files", "cross-market", "announcement", "C1", "C2", "PCF"};

// The handler of an entry of the list, by its type code (the six built-in
// funds have none).
Handler HandlerOfEntry(const std::string* type) {
  const char code = type == nullptr || type->empty() ? sdk::kTypeShanghai : (*type)[0];
  switch (code) {
    case sdk::kTypeCrossMarket:
      return Handler::kCrossMarket;
    case sdk::kTypeAnnouncement:
      return Handler::kAnnouncement;
    case sdk::kTypeC1Shanghai:
    case sdk::kTypeC1Shenzhen:
      return Handler::kC1;
    case sdk::kTypeC2Shanghai:
    case sdk::kTypeC2Shenzhen:
      return Handler::kC2;
    default:
      return sdk::IsPcfCode(code) ? Handler::kPcf : Handler::kEtf;
  }
}

// The handler that reads a file of the generated day, by its name.
Handler HandlerOfFile(const std::string& name) {
  if (name.rfind("szks", 0) == 0) return Handler::kCrossMarket;
  if (name.rfind("sfpm", 0) == 0) return Handler::kAnnouncement;
  if (name.rfind("c1_", 0) == 0) return Handler::kC1;
  if (name.rfind("c2_", 0) == 0) return Handler::kC2;
  if (name.rfind("pcf_", 0) == 0) return Handler::kPcf;
  return Handler::kEtf;
}

constexpr int kBuiltInEntries = 6;

// The text of ini with the six built-in funds (the list's first six places)
// and the list entries of handler after them, renumbered; a place without a
// path would be passed by with a complaint on every pass.
std::string IniOfHandler(const host::IniFile& ini, Handler handler) {
  constexpr std::array<const char*, 4> kEntryKeys = {"etfpath", "etfname", "etfcode",
                                                     "exchangetype"};
  const std::string* count_text = ini.Find("etf", "count");
  const int count = count_text == nullptr ? 0 : host::ParseConfigInt(*count_text);
  std::string list;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i >= kBuiltInEntries && HandlerOfEntry(ini.Find("etf", "exchangetype" + n)) != handler)
      continue;
    const std::string place = std::to_string(kept++);
    for (const char* key : kEntryKeys) {
      if (const std::string* value = ini.Find("etf", key + n)) {
        list += key + place + "=" + *value + "\n";
      }
    }
  }
  std::string text = "[etf]\ncount=" + std::to_string(kept) + "\n" + list;
  for (const host::IniSection& section : ini.sections()) {
    if (section.name != "etf") text += "[" + section.name + "]\n";
    for (const host::IniEntry& entry : section.entries) {
      const bool list_key =
          entry.key == "count" || entry.key.find_first_of("0123456789") != std::string::npos;
      if (section.name != "etf" || !list_key) text += entry.key + "=" + entry.value + "\n";
    }
  }
  return text;
}

// Whether the file at path is one of the built-in funds' section files:
// its name starts as the name of one of their paths does before the date.
bool IsBuiltInFile(const host::IniFile& ini, const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  for (int i = 0; i < kBuiltInEntries; ++i) {
    const std::string* entry_path = ini.Find("etf", "etfpath" + std::to_string(i));
    if (entry_path == nullptr) continue;
    std::string stem = std::filesystem::path(*entry_path).filename().string();
    stem = stem.substr(0, std::min(stem.find("YYYY"), stem.find("MMDD")));
    if (!stem.empty() && name.rfind(stem, 0) == 0) return true;
  }
  return false;
}

// The day's folder, its files and the module started on it.
struct Day {
  std::filesystem::path dir;
  bool generated_here = false;
  std::vector<std::string> files;
  size_t bytes = 0;
  std::unique_ptr<host::HostConfig> config;
  std::array<std::unique_ptr<host::HostConfig>, kHandlers> handler_configs;
  std::array<std::vector<std::string>, kHandlers> handler_files;
  host::HostConfig* started_on = nullptr;
  host::LoadedModule module;
  std::FILE* sink = nullptr;
  host::RunSummary summary;
  std::unique_ptr<host::HostSession> session;
  int64_t ticks_per_pass = 0;
  size_t first_pass_peak = 0;
  size_t live_before = 0;
  std::string error;
  bool started = false;

  explicit Day(std::filesystem::path folder) : dir(std::move(folder)) {
    if (dir.empty()) {
#if defined(_WIN32)
      error = "no day: give --day=DIR (a folder examples/generate_trading_day.py wrote)";
      return;
#else
      dir = bench_support::NewTempFolder("vonmar-bench-day-") / "day";
      generated_here = true;
      const std::string command = "python3 '" VONMAR_EXAMPLES_DIR
                                  "/generate_trading_day.py' --out '" +
                                  dir.string() + "' >/dev/null";
      if (std::system(command.c_str()) != 0) {
        error = "the generator did not run: " + command;
        return;
      }
#endif
    }
    auto newest = std::filesystem::file_time_type::min();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "day")) {
      if (!entry.is_regular_file()) continue;
      files.push_back(entry.path().string());
      bytes += static_cast<size_t>(entry.file_size());
      newest = std::max(newest, entry.last_write_time());
    }
    // A file written within the last two seconds is read again at every
    // lookup (a rewrite inside one timestamp tick could not be seen
    // otherwise), which is not the steady state of a day published before
    // the scan: a day just written is waited for.
    const auto settled = newest + std::chrono::milliseconds(2100);
    const auto now = std::filesystem::file_time_type::clock::now();
    if (now < settled) std::this_thread::sleep_for(settled - now);
    const std::string ini = ReadText(dir / "scanhost.ini");
    if (ini.empty() || files.empty()) {
      error = "no scanhost.ini and day/ in " + dir.string();
      return;
    }
    const host::IniFile parsed = host::IniFile::Parse(platform::Utf8ToGbk(ini));
    config = std::make_unique<host::HostConfig>(parsed);
    for (size_t p = 0; p < kHandlers; ++p) {
      handler_configs[p] = std::make_unique<host::HostConfig>(
          host::IniFile::Parse(IniOfHandler(parsed, static_cast<Handler>(p))));
    }
    // Each handler's files, and the built-in funds' files with every
    // handler's, as they are in every handler's list.
    for (const std::string& path : files) {
      const std::string name = std::filesystem::path(path).filename().string();
      const Handler handler = HandlerOfFile(name);
      const bool built_in = handler == Handler::kEtf && IsBuiltInFile(parsed, path);
      for (size_t p = 0; p < kHandlers; ++p) {
        if (static_cast<Handler>(p) == handler || built_in) handler_files[p].push_back(path);
      }
    }
    std::error_code failed;
    std::filesystem::current_path(dir, failed);
    if (failed) {
      error = "cannot enter " + dir.string();
      return;
    }
    const std::string shift = std::to_string(platform::ShiftToDate(2026, 12, 21));
    platform::SetEnvironmentValue(platform::kClockShiftVariable, shift.c_str());
    if (!module.Load(VONMAR_MODULE_PATH, &error)) return;
    sink = std::fopen(kNullDevice, "wb");
    session = std::make_unique<host::HostSession>(sink, sink, &summary);
    session->Activate();
    Register(&CountDataBytes, &CountLogBytes);
    live_before = HeapCounter::live_bytes;
    HeapCounter::ResetPeak();
    if (!StartOn(config.get())) {
      error = "InitHQScan failed";
      return;
    }
    first_pass_peak = HeapCounter::peak_bytes - live_before;
  }

  // Starts the module on list unless it runs on it already, and makes its
  // first pass (every file read for the first time); false when it does
  // not start.
  bool StartOn(host::HostConfig* list) {
    if (started && started_on == list) return true;
    if (started) module.exports().release_hq_scan();
    started = false;
    Register(&CountDataBytes, &CountLogBytes);
    if (module.exports().init_hq_scan(nullptr, 0, 0, list) != 0) return false;
    started = true;
    started_on = list;
    ticks_per_pass = host::TicksPerPass(list->ReadConfigInt("etf", "count", 6));
    ModulePass();
    return true;
  }

  ~Day() {
    if (started) module.exports().release_hq_scan();
    module.Unload();
    host::HostSession::Deactivate();
    if (sink != nullptr) std::fclose(sink);
    std::error_code ignored;
    if (generated_here) {
      std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
      std::filesystem::remove_all(dir.parent_path(), ignored);
    }
  }
  Day(const Day&) = delete;
  Day& operator=(const Day&) = delete;

  void Register(sdk::DataCallback data, sdk::LogCallback log) {
    const host::ModuleExports& api = module.exports();
    api.callback_register(sdk::kCallbackData, reinterpret_cast<void*>(data));
    api.callback_register(sdk::kCallbackLog, reinterpret_cast<void*>(log));
  }
  void Ticks() {
    for (int64_t t = 0; t < ticks_per_pass; ++t) {
      ++summary.results[module.exports().time_call(0)];
      session->Flush();
    }
  }
  void ModulePass() {
    Register(&CountDataBytes, &CountLogBytes);
    Ticks();
  }
  void HostPass() {
    Register(host::HostSession::data_callback(), host::HostSession::log_callback());
    Ticks();
  }
};

// The day's contract floor less its SDK calls, the files sorted by what
// their handler cannot avoid doing with them. Every section file is looked
// up with the Shanghai layout's keys (the three built-in Shenzhen funds ask a
// few more, so the floor stays below what they need).
class DayFloor {
 public:
  explicit DayFloor(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
      const std::string name = std::filesystem::path(path).filename().string();
      if (name.rfind("etf", 0) == 0) {
        const std::string text = ReadText(path);
        const size_t end = text.find(']');
        if (text.empty() || text[0] != '[' || end == std::string::npos) continue;
        section_files_.push_back({path, text.substr(1, end - 1)});
        section_paths_.push_back(path);
      } else if (name.rfind("szks", 0) == 0 || name.rfind("sfpm", 0) == 0) {
        line_files_.push_back(path);
        line_bytes_ =
            std::max<size_t>(line_bytes_, static_cast<size_t>(std::filesystem::file_size(path)));
      } else {
        stat_files_.push_back(path);
      }
    }
    bytes_.resize(line_bytes_ + 16);
    buffer_.resize(1 << 20);
  }
  bool complete() const {
    return !section_files_.empty() && line_files_.size() == 2 && !stat_files_.empty();
  }
  bool empty() const {
    return section_files_.empty() && line_files_.empty() && stat_files_.empty();
  }

  size_t Run() {
    size_t total = bench_support::ReadEachFile(section_paths_, buffer_);
    for (const SectionFile& file : section_files_) {
      profile_.Open(file.path.c_str());
      for (const char* key : kKeys) {
        total += profile_.GetString(file.section.c_str(), key, "", value_, sizeof value_ - 1);
      }
    }
    for (const std::string& path : line_files_) {
      total += bench_support::ReadAndScanLines(path.c_str(), bytes_);
    }
    for (const std::string& path : stat_files_) {
      total += static_cast<size_t>(platform::StatFile(path.c_str()).size);
    }
    return total;
  }

 private:
  static constexpr const char* kKeys[] = {"Fundid1",
                                          "CreationRedemption",
                                          "Recordnum",
                                          "NAVperCU",
                                          "NAV",
                                          "CreationRedemptionUnit",
                                          "EstimateCashComponent",
                                          "MaxCashRatio",
                                          "Publish",
                                          "CashComponent",
                                          "TradingDay",
                                          "PreTradingDay"};
  struct SectionFile {
    std::string path;
    std::string section;
  };
  std::vector<SectionFile> section_files_;
  std::vector<std::string> section_paths_;
  std::vector<std::string> line_files_;
  std::vector<std::string> stat_files_;
  size_t line_bytes_ = 0;
  std::vector<char> bytes_;
  std::vector<char> buffer_;
  platform::ProfileFile profile_;
  char value_[256] = {};
};

std::filesystem::path g_day_dir;

std::unique_ptr<Day>& DaySlot() {
  static std::unique_ptr<Day> slot;
  return slot;
}

Day& TheDay() {
  if (!DaySlot()) DaySlot() = std::make_unique<Day>(g_day_dir);
  return *DaySlot();
}

// Seconds a pass spends above its floor, summed over the runs of each
// handler's entries alone, and the passes they were measured over.
std::array<double, kHandlers> g_excess_seconds = {};
std::array<int64_t, kHandlers> g_excess_passes = {};

// The module's pass over the list it runs on paired with floor and the
// replay of the SDK calls of one of its passes; notes the ratio under
// label, and adds the time above the floor to *excess when given.
void PassThenFloor(benchmark::State& state, Day& day, DayFloor& floor, const std::string& label,
                   double* excess = nullptr) {
  bench_support::SdkReplay replay;
  replay.StartRecording();
  day.Register(&bench_support::SdkReplay::RecordingCallback, &CountLogBytes);
  day.Ticks();
  if (!replay.StopRecording() || replay.messages() == 0) {
    state.SkipWithError("the pass's messages were not recorded");
    return;
  }
  day.ModulePass();
  bench_support::PairedTimes times;
  std::chrono::duration<double> measured{}, baseline{};
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    times.TimeMeasured([&] { day.ModulePass(); });
    measured += Clock::now() - start;
    start = Clock::now();
    times.TimeBaseline([&] {
      benchmark::DoNotOptimize(floor.Run());
      benchmark::DoNotOptimize(replay.Replay(&CountDataBytes));
    });
    baseline += Clock::now() - start;
  }
  times.Note(state, label);
  if (excess != nullptr) *excess += (measured - baseline).count();
}

void BM_DayPass(benchmark::State& state) {
  Day& day = TheDay();
  if (!day.started || !day.StartOn(day.config.get())) {
    state.SkipWithError(day.error.c_str());
    return;
  }
  std::vector<char> buffer(1 << 20);
  bench_support::PairedTimes module_over_read;
  bench_support::PairedTimes host_over_module;
  day.ModulePass();
  const size_t allocations_before = HeapCounter::allocations;
  size_t read_allocations = 0;
  for (auto _ : state) {
    module_over_read.TimeMeasured([&] { day.ModulePass(); });
    const size_t before_read = HeapCounter::allocations;
    module_over_read.TimeBaseline(
        [&] { benchmark::DoNotOptimize(bench_support::ReadEachFile(day.files, buffer)); });
    read_allocations += HeapCounter::allocations - before_read;
    host_over_module.TimeMeasured([&] { day.HostPass(); });
    host_over_module.TimeBaseline([&] { day.ModulePass(); });
  }
  module_over_read.Note(state, "module day pass / read of the day's files");
  host_over_module.Note(state, "scanhost day pass / module day pass");
  // Per iteration: two module passes and one scanhost pass.
  const size_t allocations = HeapCounter::allocations - allocations_before - read_allocations;
  char note[200];
  std::snprintf(note, sizeof note,
                "allocations per pass (steady state, 2 module passes and 1 scanhost pass "
                "averaged): %.1f",
                static_cast<double>(allocations) / (3.0 * static_cast<double>(state.iterations())));
  bench_support::g_notes.assign(1, note);
#if defined(_WIN32)
  // Each DLL has its own operator new there: the module's heap is not seen.
  std::snprintf(note, sizeof note, "day: %zu files, %.1f MB; the module's heap is not counted here",
                day.files.size(), static_cast<double>(day.bytes) / 1e6);
#else
  std::snprintf(note, sizeof note,
                "day: %zu files, %.1f MB; heap peak of the first pass: %.1f MB (%.2f x the day's "
                "bytes)",
                day.files.size(), static_cast<double>(day.bytes) / 1e6,
                static_cast<double>(day.first_pass_peak) / 1e6,
                static_cast<double>(day.first_pass_peak) / static_cast<double>(day.bytes));
#endif
  bench_support::g_notes.push_back(note);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * day.bytes));
}

// The module's pass and the day's contract floor back to back.
void BM_DayPassThenFloor(benchmark::State& state) {
  Day& day = TheDay();
  if (!day.started || !day.StartOn(day.config.get())) {
    state.SkipWithError(day.error.c_str());
    return;
  }
  DayFloor floor(day.files);
  if (!floor.complete()) {
    state.SkipWithError("the day's files are not the generator's");
    return;
  }
  PassThenFloor(state, day, floor, "day pass / contract floor");
}

// One handler's entries of the day alone, against that handler's floor.
void BM_HandlerPassThenFloor(benchmark::State& state) {
  const auto handler = static_cast<size_t>(state.range(0));
  Day& day = TheDay();
  if (!day.started || !day.StartOn(day.handler_configs[handler].get())) {
    state.SkipWithError(day.error.empty() ? "InitHQScan failed" : day.error.c_str());
    return;
  }
  DayFloor floor(day.handler_files[handler]);
  if (floor.empty()) {
    state.SkipWithError("the day has no files of this handler");
    return;
  }
  PassThenFloor(
      state, day, floor,
      std::string("day pass / contract floor, ") + kHandlerNames[handler] + " entries alone",
      &g_excess_seconds[handler]);
  g_excess_passes[handler] += state.iterations();
}

// Each handler's share of the time its passes spend above their floors,
// after the ratios.
void PrintExcessShares() {
  std::array<double, kHandlers> per_pass = {};
  double total = 0;
  for (size_t p = 0; p < kHandlers; ++p) {
    if (g_excess_passes[p] == 0) return;
    per_pass[p] = g_excess_seconds[p] / static_cast<double>(g_excess_passes[p]);
    total += per_pass[p];
  }
  if (total <= 0) return;
  for (size_t p = 0; p < kHandlers; ++p) {
    std::printf("share of the day's time above its floor, %s: %.2f\n", kHandlerNames[p],
                per_pass[p] / total);
  }
}

BENCHMARK(BM_DayPass)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DayPassThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerPassThenFloor)->Unit(benchmark::kMillisecond)->DenseRange(0, kHandlers - 1);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--day=", 0) == 0) {
      g_day_dir = arg.substr(6);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (g_day_dir.empty()) {
    const char* from_environment = std::getenv("VONMAR_DAY_DIR");
    if (from_environment != nullptr) g_day_dir = from_environment;
  }
  int count = static_cast<int>(args.size());
  const int result = bench_support::RatiosMain(count, args.data(), {});
  PrintExcessShares();
  DaySlot().reset();
  return result;
}
