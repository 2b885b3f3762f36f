// One publication pass of an announcement file of 5000 fund records with 4
// share classes each (check the day's file and log its path, walk it
// through the analyzer library, pack and hand over 5000 messages of
// function 112218): what every completed pass of the scan cycle does with
// the handler, against reading the same file's bytes once. Prints records
// per second, the heap allocations a steady-state pass makes, the ratio of
// the analyzer's walk (its own read of the file included) to the read and
// last the ratio of the pass to the read, measured in the same run.
//
// Then two contract floors, each timed back to back with what it bounds in
// every iteration: the pass against the look its check for a file cut
// short makes (a stat, and the last byte read through an open of the
// file), the analyzer's answers to the handler's questions handed back
// from a recording and the pass's SDK calls replayed with their values
// split beforehand (the analyzer's own work is not the handler's); and the analyzer's walk
// against the read of the file and one scan of its bytes for lines and
// fields. Beside the second, the analyzer's start alone (read and index)
// and the same walk made against the recorded answers, each against the
// same floor: what the analyzer's interface costs whoever answers (a call
// per field, each value copied out).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/line_scan.h"
#include "bench/ratio_main.h"
#include "bench/sdk_replay.h"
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

// The fields the handler asks of every fund record: the count, the share
// classes' four fields, the other eight fund fields.
std::vector<std::string> AskedFields() {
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
  return names;
}

// The shipped analyzer on the file, released when it goes.
struct Analyzer {
  int handle = 0;
  sdk::IAnalyzeObject* walker = nullptr;
  explicit Analyzer(const std::string& path) {
    const std::string executable = platform::HostExecutablePath();
    const std::string description =
        executable.substr(0, executable.find_last_of("/\\") + 1) + sfpm::kDescriptionFileName;
    handle = InitAnalyze(path.c_str(), description.c_str());
    walker = handle != 0 ? NewAnalyzeObject(handle) : nullptr;
  }
  ~Analyzer() {
    if (walker != nullptr) FreeAnalyzeObject(walker);
    UninitAnalyze(handle);
  }
};

// One walk over the file asking every record of funds for names; the number
// of fields found.
size_t Walk(sdk::IAnalyzeObject* walker, const std::vector<std::string>& names) {
  alignas(8) char value[sdk::kAnalyzeValueSize + 4];
  size_t found = 0;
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
  return found;
}

// The analyzer's part alone: the walk above (the analyzer's own read of the
// file included), nothing packed. The pass less this walk is the handler's
// own part and msgkit's packing.
void BM_AnalyzerWalk(benchmark::State& state) {
  Analyzer analyzer(File().path);
  if (analyzer.walker == nullptr) {
    state.SkipWithError("the analyzer could not be set up");
    return;
  }
  const std::vector<std::string> names = AskedFields();
  size_t found = 0;
  for (auto _ : state) found += Walk(analyzer.walker, names);
  benchmark::DoNotOptimize(found);
  if (found != static_cast<size_t>(state.iterations()) * kRecords * names.size()) {
    state.SkipWithError("a field was missing");
  }
  state.counters["records/s"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

// The analyzer's answers to one walk, recorded, and handed back through the
// same interface: each record's kind and the values of the asked fields, in
// the order they were asked, copied out as the analyzer copies them.
class RecordedAnswers final : public sdk::IAnalyzeObject {
 public:
  bool Record(sdk::IAnalyzeObject* walker, const std::vector<std::string>& names) {
    records_.clear();
    values_.clear();
    texts_.clear();
    char value[sdk::kAnalyzeValueSize + 4];
    if (walker->Start() != 0) return false;
    for (;;) {
      Answers answers;
      const char* kind = walker->RecordKind();
      answers.kind = Keep(kind != nullptr ? kind : "");
      answers.first_value = values_.size();
      if (kind != nullptr && std::strncmp(kind, "R0106", 5) == 0) {
        for (const std::string& name : names) {
          const bool found = walker->FieldValue(name.c_str(), value) != nullptr;
          values_.push_back(found ? Keep(value) : kMissing);
        }
      }
      answers.values = values_.size() - answers.first_value;
      records_.push_back(answers);
      if (walker->IsEnd() != 0 || walker->Next() != 0) break;
    }
    return !records_.empty();
  }

  const char* VM_WINAPI FieldValue(const char*, char* value) override {
    const Answers& answers = records_[current_];
    if (asked_ >= answers.values) {
      value[0] = '\0';
      return nullptr;
    }
    const size_t at = values_[answers.first_value + asked_++];
    if (at == kMissing) {
      value[0] = '\0';
      return nullptr;
    }
    const char* text = texts_.data() + at;
    const size_t length = std::strlen(text);
    std::memcpy(value, text, length + 1);
    return value;
  }
  int VM_WINAPI Start() override {
    current_ = 0;
    asked_ = 0;
    return 0;
  }
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI IsEnd() override { return current_ >= records_.size() ? 1 : 0; }
  int VM_WINAPI Next() override {
    asked_ = 0;
    if (current_ + 1 >= records_.size()) {
      current_ = records_.size();
      return 1;
    }
    ++current_;
    return 0;
  }
  const char* VM_WINAPI RecordKind() override {
    return current_ < records_.size() ? texts_.data() + records_[current_].kind : nullptr;
  }

 private:
  static constexpr size_t kMissing = static_cast<size_t>(-1);
  struct Answers {
    size_t kind = 0;
    size_t first_value = 0;
    size_t values = 0;
  };
  size_t Keep(const char* text) {
    const size_t at = texts_.size();
    texts_.append(text).push_back('\0');
    return at;
  }

  std::vector<Answers> records_;
  std::vector<size_t> values_;
  std::string texts_;
  size_t current_ = 0;
  size_t asked_ = 0;
};

// The interface the walk is made through, kept out of the optimiser's sight
// so that every answer costs its virtual call, as the analyzer's do.
// (read back through a volatile slot: the optimiser must take whatever it
// holds).
sdk::IAnalyzeObject* Opaque(sdk::IAnalyzeObject* object) {
  sdk::IAnalyzeObject* volatile slot = object;
  return slot;
}

// The answers a real analyzer of the file gives to names, recorded; the
// analyzer is gone again when it returns.
bool RecordFromAnalyzer(const Announcement& file, const std::vector<std::string>& names,
                        RecordedAnswers* answers) {
  Analyzer analyzer(file.path);
  return analyzer.walker != nullptr && answers->Record(analyzer.walker, names);
}

// What the pass's check of the file cannot leave out: its stamp, for the
// pass before to be compared with, and whether its last byte ends a line
// (a file still being copied ends inside its last record). The last byte,
// or EOF when there is none.
int LookAtLastByte(const char* path) {
  benchmark::DoNotOptimize(platform::StatFile(path));
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return EOF;
  const int last = std::fseek(in, -1, SEEK_END) == 0 ? std::fgetc(in) : EOF;
  std::fclose(in);
  return last;
}

void BM_SfpmPassThenFloor(benchmark::State& state) {
  Announcement& file = File();
  ConnectedHandler connected(file.path);
  if (!connected.connected) {
    state.SkipWithError(kNotConnected);
    return;
  }
  connected.Pass();
  bench_support::SdkReplay replay;
  if (!replay.Record([&] { connected.Pass(); }) ||
      replay.messages() != static_cast<size_t>(kRecords)) {
    state.SkipWithError("the pass's messages were not recorded");
    return;
  }
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  const std::vector<std::string> names = AskedFields();
  RecordedAnswers answers;
  if (!RecordFromAnalyzer(file, names, &answers)) {
    state.SkipWithError("the analyzer's answers were not recorded");
    return;
  }
  sdk::IAnalyzeObject* recorded = Opaque(&answers);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { connected.Pass(); });
    times.TimeBaseline([&] {
      benchmark::DoNotOptimize(LookAtLastByte(file.path.c_str()));
      benchmark::DoNotOptimize(Walk(recorded, names));
      benchmark::DoNotOptimize(replay.Replay(&bench_support::CountMessage));
    });
  }
  times.Note(state, "pass / contract floor");
}

void BM_AnalyzerWalkThenFloor(benchmark::State& state) {
  Announcement& file = File();
  Analyzer analyzer(file.path);
  if (analyzer.walker == nullptr) {
    state.SkipWithError("the analyzer could not be set up");
    return;
  }
  const std::vector<std::string> names = AskedFields();
  std::vector<char> bytes(file.bytes + 16);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { benchmark::DoNotOptimize(Walk(analyzer.walker, names)); });
    times.TimeBaseline([&] {
      benchmark::DoNotOptimize(bench_support::ReadAndScanLines(file.path.c_str(), bytes));
    });
  }
  times.Note(state, "analyzer walk / contract floor");
}

// The analyzer's start alone (its read of the file and its index of the
// records) against the same floor: the part of its walk it does once per
// pass, whatever is asked.
void BM_AnalyzerStartThenFloor(benchmark::State& state) {
  Announcement& file = File();
  Analyzer analyzer(file.path);
  if (analyzer.walker == nullptr) {
    state.SkipWithError("the analyzer could not be set up");
    return;
  }
  std::vector<char> bytes(file.bytes + 16);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { benchmark::DoNotOptimize(analyzer.walker->Start()); });
    times.TimeBaseline([&] {
      benchmark::DoNotOptimize(bench_support::ReadAndScanLines(file.path.c_str(), bytes));
    });
  }
  times.Note(state, "analyzer start / contract floor");
}

// What the analyzer's contract adds to the scan whoever answers: the same
// questions through the same table, each answer copied out of memory.
void BM_RecordedWalkThenFloor(benchmark::State& state) {
  Announcement& file = File();
  const std::vector<std::string> names = AskedFields();
  RecordedAnswers answers;
  if (!RecordFromAnalyzer(file, names, &answers)) {
    state.SkipWithError("the analyzer's answers were not recorded");
    return;
  }
  sdk::IAnalyzeObject* recorded = Opaque(&answers);
  std::vector<char> bytes(file.bytes + 16);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { benchmark::DoNotOptimize(Walk(recorded, names)); });
    times.TimeBaseline([&] {
      benchmark::DoNotOptimize(bench_support::ReadAndScanLines(file.path.c_str(), bytes));
    });
  }
  times.Note(state, "recorded answers' walk / contract floor");
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzerWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SfpmPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzerWalkThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzerStartThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordedWalkThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SfpmPassThenFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The pass's ratio last: it is the one the rule names.
  const int result =
      bench_support::RatiosMain(argc, argv,
                                {{"BM_AnalyzerWalk", "BM_ReadFileBytes",
                                  "analyzer walk, its own read included / read-bytes ratio"},
                                 {"BM_SfpmPass", "BM_ReadFileBytes", "pass / read-bytes ratio"}});
  std::filesystem::remove_all(File().dir);
  return result;
}
