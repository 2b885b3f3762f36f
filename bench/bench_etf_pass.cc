// One full pass of the ETF cycle over a generated trading day: 800 ETF files
// of about 20 KB each, half v21 files and half section files, every fund
// published as its 112205 and 112206 messages. The baseline reads the same
// files' bytes once each. Printed at the end, after the number of heap
// allocations a pass makes once the first pass has sized the buffers: the
// ratio (pass time) / (read time) of the two benchmarks, then the same
// ratio timed back to back in each iteration, the figure to go by.
//
// Then the pass against its contract floor, timed back to back in each
// iteration: the read of the files, the private-profile lookups a section
// file's header forces (the same keys of the same sections, the lookups
// alone) and the pass's SDK calls replayed with their values split
// beforehand.
//
// Then days of 100 to 8000 section files alone, each pass timed back to
// back with the read of its files: the section files' lookups must keep the
// pass linear in the number of files (one ratio per size).
//
// Last, the line cut alone: the component lines of one file split as the
// reader splits them, timed back to back with the same lines whose GBK name
// is written in ASCII letters (each name's run of lead bytes stands just
// before a "|"): what telling a separator from the second byte of a
// character costs the cut.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/etf_day.h"
#include "bench/heap_counter.h"
#include "bench/ratio_main.h"
#include "bench/sdk_replay.h"
#include "etf/read_etf.h"
#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "sdk/host_api.h"
#include "text/fields.h"

namespace {

using bench_support::GeneratedDay;
using bench_support::HeapCounter;

constexpr int kFiles = 800;

GeneratedDay& Day() {
  static GeneratedDay* day = [] {
    auto* d = new GeneratedDay();
    bench_support::MakeDay(bench_support::DayLayout::kMixed, kFiles, d);
    return d;
  }();
  return *day;
}

// A day of section files only, one per size, made on first use.
std::map<int, GeneratedDay>& SectionDays() {
  static auto* days = new std::map<int, GeneratedDay>();
  return *days;
}
GeneratedDay& SectionDay(int files) {
  auto it = SectionDays().find(files);
  if (it == SectionDays().end()) {
    it = SectionDays().emplace(files, GeneratedDay()).first;
    bench_support::MakeDay(bench_support::DayLayout::kSectionFiles, files, &it->second);
  }
  return it->second;
}

void BM_ReadFileBytes(benchmark::State& state) {
  GeneratedDay& day = Day();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench_support::ReadEachFile(day.paths, buffer));
  }
  state.counters["files/s"] =
      benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * day.bytes));
}

// The reader of a benchmark over the generated day, its list prepared and
// one pass run (which parses the section files and sizes the buffers);
// releases the list when it goes.
class PassedReader {
 public:
  explicit PassedReader(benchmark::State& state, GeneratedDay& day = Day()) {
    plugin::RegisterCallback(sdk::kCallbackData,
                             reinterpret_cast<void*>(&bench_support::CountMessage));
    if (reader_.PrepareETFList(&day.config) != 0) {
      state.SkipWithError("PrepareETFList failed");
      return;
    }
    ready_ = true;
    Pass();
  }
  ~PassedReader() {
    reader_.ReleaseETFList();
    plugin::ClearCallbacks();
  }
  bool ready() const { return ready_; }
  etf::CReadETF& reader() { return reader_; }
  void Pass() {
    const int ticks = 2 * reader_.EntryCount();
    for (int t = 0; t < ticks; ++t) benchmark::DoNotOptimize(reader_.UpdateETF(0));
  }

 private:
  etf::CReadETF reader_;
  bool ready_ = false;
};

void BM_EtfPass(benchmark::State& state) {
  PassedReader reader(state);
  if (!reader.ready()) return;
  bench_support::g_messages = 0;
  const size_t allocations_before = HeapCounter::allocations;
  for (auto _ : state) reader.Pass();
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * 2 * kFiles) {
    state.SkipWithError("not every fund published both messages");
  }
  bench_support::NoteAllocationsPerPass(
      state, allocations_before, HeapCounter::allocations,
      std::to_string(kFiles) + " files, " + std::to_string(2 * kFiles) + " messages");
  state.counters["files/s"] =
      benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Day().bytes));
}

// The pass and the read of the same files back to back in each iteration:
// the ratio printed last.
void BM_PassThenRead(benchmark::State& state) {
  PassedReader reader(state);
  if (!reader.ready()) return;
  std::vector<char> buffer(1 << 20);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { reader.Pass(); });
    times.TimeBaseline(
        [&] { benchmark::DoNotOptimize(bench_support::ReadEachFile(Day().paths, buffer)); });
  }
  times.Note(state, "pass / read-bytes ratio");
}

// The header keys a section file's fund is read by: a Shenzhen fund's, then
// a Shanghai fund's, each followed by the keys both layouts share.
constexpr const char* kShenzhenKeys[] = {
    "FundID",    "Creation",       "Redemption", "NAVperCU",      "NAV",
    "RecordNum", "TotalRecordNum", "Type",       "CreationLimit", "RedemptionLimit"};
constexpr const char* kShanghaiKeys[] = {"Fundid1", "CreationRedemption", "Recordnum", "NAVperCU",
                                         "NAV"};
constexpr const char* kSharedKeys[] = {"CreationRedemptionUnit", "EstimateCashComponent",
                                       "MaxCashRatio",           "Publish",
                                       "CashComponent",          "TradingDay",
                                       "PreTradingDay"};

// The section files of a prepared list, each with its fund's section and
// layout: the lookups a pass cannot do without, and nothing else.
class SectionLookups {
 public:
  explicit SectionLookups(etf::CReadETF& reader) {
    for (int i = 0; i < reader.EntryCount(); ++i) {
      const sdk::ScanEntry* entry = reader.Entry(i);
      const std::string path = entry->etfpath;
      if (path.size() < 4 || path.compare(path.size() - 4, 4, ".txt") != 0) continue;
      files_.push_back({path, entry->etfcode, entry->exchangetype == sdk::kTypeShenzhen});
    }
  }
  size_t files() const { return files_.size(); }

  // Every lookup once; the sum of the answers' lengths, so that none is
  // left out.
  size_t LookUpAll() {
    size_t total = 0;
    for (const File& file : files_) {
      profile_.Open(file.path.c_str());
      const char* section = file.section.c_str();
      if (file.shenzhen) {
        for (const char* key : kShenzhenKeys) total += LookUp(section, key);
      } else {
        for (const char* key : kShanghaiKeys) total += LookUp(section, key);
      }
      for (const char* key : kSharedKeys) total += LookUp(section, key);
    }
    return total;
  }

 private:
  struct File {
    std::string path;
    std::string section;
    bool shenzhen;
  };
  size_t LookUp(const char* section, const char* key) {
    return profile_.GetString(section, key, "", value_, sizeof value_ - 1);
  }

  std::vector<File> files_;
  platform::ProfileFile profile_;
  char value_[256] = {};
};

void BM_PassThenFloor(benchmark::State& state) {
  PassedReader reader(state);
  if (!reader.ready()) return;
  bench_support::SdkReplay replay;
  if (!replay.Record([&] { reader.Pass(); }) ||
      replay.messages() != static_cast<size_t>(2 * kFiles)) {
    state.SkipWithError("the pass's messages were not recorded");
    return;
  }
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  SectionLookups lookups(reader.reader());
  if (lookups.files() == 0 || lookups.LookUpAll() == 0) {
    state.SkipWithError("no section file was looked up");
    return;
  }
  std::vector<char> buffer(1 << 20);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { reader.Pass(); });
    times.TimeBaseline([&] {
      benchmark::DoNotOptimize(bench_support::ReadEachFile(Day().paths, buffer));
      benchmark::DoNotOptimize(lookups.LookUpAll());
      benchmark::DoNotOptimize(replay.Replay(&bench_support::CountMessage));
    });
  }
  times.Note(state, "pass / contract floor");
}

// The pass over a day of state.range(0) section files and the read of its
// files, back to back.
void BM_SectionFilesPassThenRead(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  GeneratedDay& day = SectionDay(files);
  PassedReader reader(state, day);
  if (!reader.ready()) return;
  std::vector<char> buffer(1 << 20);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { reader.Pass(); });
    times.TimeBaseline(
        [&] { benchmark::DoNotOptimize(bench_support::ReadEachFile(day.paths, buffer)); });
  }
  char label[80];
  std::snprintf(label, sizeof label, "files %5d, section files only: pass / read-bytes ratio",
                files);
  times.Note(state, label);
  state.counters["files/s"] =
      benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate);
}

// The component lines of a v21 file, ten times over.
std::vector<std::string> ComponentLines() {
  const std::string text = bench_support::FundText(6, true);
  std::vector<std::string> lines;
  for (size_t at = text.find("TAGTAG\r\n") + 8; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    if (line.find('|') != std::string::npos) lines.push_back(line);
    at = end + 2;
  }
  std::vector<std::string> repeated;
  for (int i = 0; i < 10; ++i) repeated.insert(repeated.end(), lines.begin(), lines.end());
  return repeated;
}

void BM_CutGbkThenAsciiLines(benchmark::State& state) {
  const std::vector<std::string> gbk = ComponentLines();
  std::vector<std::string> ascii = gbk;
  for (std::string& line : ascii) {
    for (char& c : line) {
      if (static_cast<unsigned char>(c) >= 0x80) c = 'N';
    }
  }
  auto cut_all = [](const std::vector<std::string>& lines) {
    fileutil::CutLine cut;
    size_t total = 0;
    for (const std::string& line : lines) {
      cut.Split(line, '|', 7);
      total += cut[1].size() + cut[6].size();
    }
    return total;
  };
  if (gbk.empty() || cut_all(gbk) != cut_all(ascii)) {
    state.SkipWithError("the lines were not cut alike");
    return;
  }
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { benchmark::DoNotOptimize(cut_all(gbk)); });
    times.TimeBaseline([&] { benchmark::DoNotOptimize(cut_all(ascii)); });
  }
  times.Note(state, "line cut alone, GBK names / the same lines with ASCII names");
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EtfPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassThenRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionFilesPassThenRead)
    ->Unit(benchmark::kMillisecond)
    ->Arg(100)
    ->Arg(2000)
    ->Arg(2100)
    ->Arg(8000);
BENCHMARK(BM_CutGbkThenAsciiLines)->Unit(benchmark::kMicrosecond);

}  // namespace

// The ratio of the two, measured in this run, printed after them.
int main(int argc, char** argv) {
  const int result = bench_support::RatioMain(argc, argv, "BM_EtfPass", "BM_ReadFileBytes",
                                              "pass / read-bytes ratio, separate benchmarks");
  std::filesystem::remove_all(Day().dir);
  for (auto& [files, day] : SectionDays()) std::filesystem::remove_all(day.dir);
  return result;
}
