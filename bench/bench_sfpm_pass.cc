// One publication pass of an announcement file of 5000 fund records with 4
// share classes each (check the day's file and log its path, walk it
// through the analyzer library, pack and hand over 5000 messages of
// function 112218): what every completed pass of the scan cycle does with
// the handler, against reading the same file's bytes once. Prints records
// per second, the heap allocations a steady-state pass makes, the ratio of
// the analyzer's walk alone to the read and last the ratio of the pass to
// the read, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/ratio_main.h"
#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "sdk/analyzer_api.h"
#include "sfpm/deal_sfpm.h"
#include "tests/support/map_config.h"

namespace {

constexpr int kRecords = 5000;
constexpr int kInstruments = 4;

// The file, in a temporary folder; the description is the shipped one the
// build puts beside this program.
struct Announcement {
  std::string dir;
  std::string path;
  size_t bytes = 0;
  Announcement() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("vonmar-bench-sfpm-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    dir = folder.string();
    path = dir + "/sfpm01.txt";
    std::string text = "H0100|SFPM01|20261221|" + std::to_string(kRecords + 2) + "\r\n";
    char line[512];
    for (int i = 0; i < kRecords; ++i) {
      const int code = 502000 + i * 10;
      int n = std::snprintf(line, sizeof(line),
                            "R0106|%06d|\xB7\xD6\xBC\xB6%d|3|%d|1|50000|50000| 11 |%d", code, i,
                            1000 + i % 7, kInstruments);
      for (int k = 1; k <= kInstruments; ++k) {
        n += std::snprintf(line + n, sizeof(line) - n, "|%06d|\xB7\xDD\xB6\xEE%d|0.%02d|11",
                           code + k, k, 25);
      }
      text.append(line, n).append("\r\n");
    }
    text += "T0100|" + std::to_string(kRecords + 2) + "\r\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    bytes = text.size();
  }
};

size_t g_log_lines = 0;
int VM_WINAPI CountLogLine(const char*, int, int) {
  ++g_log_lines;
  return 0;
}

Announcement& File() {
  static Announcement announcement;
  return announcement;
}

void BM_ReadFileBytes(benchmark::State& state) {
  Announcement& file = File();
  bench_support::ReadOneFile(state, file.path, file.bytes);
  state.counters["records/s"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

// The handler connected to the file as InitHQScan connects it, with both
// callbacks registered as a host registers them (the pass's path report
// reaches the log callback); released and unregistered at the end.
struct ConnectedHandler {
  testing_support::MapConfig config;
  sfpm::CDealsfpm handler;
  bool connected = false;

  explicit ConnectedHandler(const std::string& path) {
    plugin::RegisterCallback(sdk::kCallbackData,
                             reinterpret_cast<void*>(&bench_support::CountMessage));
    plugin::RegisterCallback(sdk::kCallbackLog, reinterpret_cast<void*>(&CountLogLine));
    handler.SetPath(path.c_str());
    connected = handler.Preparesfpm(&config) == 0 && handler.LoadsfpmXml() == 0 &&
                handler.CreateAnalyzeObject() == 0;
  }
  ~ConnectedHandler() {
    handler.Releasesfpm();
    plugin::ClearCallbacks();
  }
  // What TimeCall does with the handler on a completed pass.
  void Pass() {
    if (handler.ChecksfpmPath(handler.path()) == 0) handler.Dealsfpm01MMDD(0);
  }
};

constexpr char kNotConnected[] =
    "the handler could not be connected (sfpm01MMDD.xml beside the program?)";

void BM_SfpmPass(benchmark::State& state) {
  Announcement& file = File();
  ConnectedHandler connected(file.path);
  if (!connected.connected) {
    state.SkipWithError(kNotConnected);
    return;
  }
  connected.Pass();  // the first pass sizes the buffers
  bench_support::g_messages = 0;
  g_log_lines = 0;
  const size_t allocations_before = bench_support::HeapCounter::allocations;
  for (auto _ : state) connected.Pass();
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * kRecords) {
    state.SkipWithError("not every record was published");
  }
  if (g_log_lines != static_cast<size_t>(state.iterations())) {
    state.SkipWithError("a pass logged other than its one path line");
  }
  bench_support::NoteAllocationsPerPass(state, allocations_before,
                                        bench_support::HeapCounter::allocations,
                                        std::to_string(kRecords) + " messages");
  state.counters["records/s"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}

// What the pass is made of: the analyzer's part alone, a walk over the
// same file asking for every field the handler asks for (the count, the
// share classes' four fields, the other eight fund fields), nothing packed. The
// pass less this walk is the handler's own part and msgkit's packing.
void BM_AnalyzerWalk(benchmark::State& state) {
  Announcement& file = File();
  const std::string executable = platform::HostExecutablePath();
  const std::string description =
      executable.substr(0, executable.find_last_of("/\\") + 1) + sfpm::kDescriptionFileName;
  const int handle = InitAnalyze(file.path.c_str(), description.c_str());
  sdk::IAnalyzeObject* walker = handle != 0 ? NewAnalyzeObject(handle) : nullptr;
  if (walker == nullptr) {
    UninitAnalyze(handle);
    state.SkipWithError("the analyzer could not be set up");
    return;
  }
  std::vector<std::string> names = {"NoInstruments"};
  for (int row = 0; row < kInstruments; ++row) {
    for (const char* stem : {"InstrumentID", "InstrumentName", "SubRatio", "BusinessStatus"}) {
      names.push_back(stem + std::to_string(row));
    }
  }
  for (const char* field :
       {"FundInstrumentID", "FundName", "FundType", "PartitionMergeUnit", "MasterRatio",
        "MergeLowerLimit", "PartitionLowerLimit", "BusinessStatus"}) {
    names.push_back(field);
  }
  alignas(8) char value[sdk::kAnalyzeValueSize + 4];
  size_t found = 0;
  for (auto _ : state) {
    walker->Start();
    for (;;) {
      const char* kind = walker->RecordKind();
      if (kind != nullptr && std::strncmp(kind, "R0106", 5) == 0) {
        for (const std::string& name : names) {
          found += walker->FieldValue(name.c_str(), value) != nullptr ? 1 : 0;
        }
      }
      if (walker->IsEnd() != 0 || walker->Next() != 0) break;
    }
  }
  benchmark::DoNotOptimize(found);
  if (found != static_cast<size_t>(state.iterations()) * kRecords * names.size()) {
    state.SkipWithError("a field was missing");
  }
  state.counters["records/s"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
  FreeAnalyzeObject(walker);
  UninitAnalyze(handle);
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzerWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SfpmPass)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The pass's ratio last: it is the one the rule names.
  const int result = bench_support::RatiosMain(
      argc, argv,
      {{"BM_AnalyzerWalk", "BM_ReadFileBytes", "analyzer walk alone / read-bytes ratio"},
       {"BM_SfpmPass", "BM_ReadFileBytes", "pass / read-bytes ratio"}});
  std::filesystem::remove_all(File().dir);
  return result;
}
