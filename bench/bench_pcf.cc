// A day of 1000 generated Shenzhen PCF files of about 50 KB each (100
// components), measured two ways.
//
// The recurring work: a completed pass of the scan cycle when every file of
// the day is already loaded, as the cycle's PCF step runs it on every such
// pass (the day check, the walk over the list for entries still pending,
// then every fund published as its 112205 and 112206 messages). Its ratio
// to reading the bytes of the files those records came from is the last
// line, the one every pass benchmark prints.
//
// The once-a-day work: each file is loaded on the day's first pass (or at
// InitHQScan) and not again until the day changes. It is measured alone and
// with a publication after it, against TinyXML loading each file alone
// (the parser the loader must use, most of the load) and against Python's
// ElementTree parsing them (when python3 is on the machine), the reading
// users know; those figures are printed first, labelled as the daily load.
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/ratio_main.h"
#include "bench/sdk_replay.h"
#include "bench/temp_folder.h"
#include "pcf/deal_sz_pcf.h"
#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "sdk/host_api.h"
#include "sdk/scan_entry.h"

namespace {

using bench_support::HeapCounter;

constexpr int kFiles = 1000;
constexpr int kComponents = 100;  // about 50 KB per file, as the real files
constexpr int kPythonRuns = 3;    // the best of these is taken

struct GeneratedDay {
  std::filesystem::path dir;
  std::vector<std::string> paths;
  size_t bytes = 0;
};

const char* const kNames[] = {"平安银行", "万  科Ａ", "宁德时代", "五 粮 液",
                              "东方财富", "中兴通讯", "TCL科技",  "深振业Ａ"};

std::string FundText(int fund) {
  const std::string code = std::to_string(159000 + fund);
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<PCFFile xmlns=\"http://ts.szse.cn/Fund\">\n  <Version>1.0</Version>\n";
  x += "  <SecurityID>" + code + "</SecurityID>\n  <SecurityIDSource>102</SecurityIDSource>\n";
  x += "  <Symbol>深证100ETF易方达</Symbol>\n";
  x += "  <FundManagementCompany>易方达基金管理有限公司</FundManagementCompany>\n";
  x += "  <UnderlyingSecurityID>399330</UnderlyingSecurityID>\n";
  x += "  <UnderlyingSecurityIDSource>102</UnderlyingSecurityIDSource>\n";
  x += "  <CreationRedemptionUnit>700000.00</CreationRedemptionUnit>\n";
  x += "  <EstimateCashComponent>20978.49</EstimateCashComponent>\n";
  x += "  <MaxCashRatio>0.50000</MaxCashRatio>\n  <Publish>Y</Publish>\n";
  x += "  <Creation>Y</Creation>\n  <Redemption>Y</Redemption>\n";
  x += "  <RecordNum>100</RecordNum>\n  <TotalRecordNum>100</TotalRecordNum>\n";
  x += "  <TradingDay>20261221</TradingDay>\n  <PreTradingDay>20261218</PreTradingDay>\n";
  x += "  <CashComponent>20718.49</CashComponent>\n  <NAVperCU>2662403.49</NAVperCU>\n";
  x += "  <NAV>3.8034</NAV>\n  <DividendPerCU>0.00</DividendPerCU>\n";
  for (const char* limit : {"CreationLimit", "RedemptionLimit", "CreationLimitPerUser",
                            "RedemptionLimitPerUser", "NetCreationLimit", "NetRedemptionLimit",
                            "NetCreationLimitPerUser", "NetRedemptionLimitPerUser"}) {
    x += std::string("  <") + limit + ">0.00</" + limit + ">\n";
  }
  x += "  <Components>\n";
  char share[32];
  for (int i = 0; i < kComponents; ++i) {
    std::snprintf(share, sizeof share, "%d.00", 100 * (i % 97 + 1));
    char id[16];
    std::snprintf(id, sizeof id, "%06d", i * 7 + 1);
    x += "    <Component>\n";
    x += std::string("      <UnderlyingSecurityID>") + id + "</UnderlyingSecurityID>\n";
    x += "      <UnderlyingSecurityIDSource>102</UnderlyingSecurityIDSource>\n";
    x += std::string("      <UnderlyingSymbol>") + kNames[i % 8] + "</UnderlyingSymbol>\n";
    x += std::string("      <ComponentShare>") + share + "</ComponentShare>\n";
    x += "      <SubstituteFlag>1</SubstituteFlag>\n      <PremiumRatio>0.34000</PremiumRatio>\n";
    x += "      <CreationCashSubstitute>0.0000</CreationCashSubstitute>\n";
    x += "      <RedemptionCashSubstitute>0.0000</RedemptionCashSubstitute>\n";
    x += "    </Component>\n";
  }
  return x + "  </Components>\n</PCFFile>\n";
}

GeneratedDay& Day() {
  static GeneratedDay day = [] {
    GeneratedDay d;
    d.dir = bench_support::NewTempFolder("vonmar-bench-pcf-");
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = (d.dir / ("pcf_" + std::to_string(159000 + i) + ".xml")).string();
      const std::string text = FundText(i);
      std::FILE* file = std::fopen(path.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
      d.bytes += text.size();
      d.paths.push_back(path);
    }
    return d;
  }();
  return day;
}

void Rates(benchmark::State& state) {
  state.counters["files/s"] =
      benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Day().bytes));
}

// TinyXML reading each file itself, white space kept as the loader keeps it.
void BM_TinyXmlLoadOnly(benchmark::State& state) {
  GeneratedDay& day = Day();
  const bool condense = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(false);
  for (auto _ : state) {
    for (const std::string& path : day.paths) {
      TiXmlDocument document;
      benchmark::DoNotOptimize(document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8));
    }
  }
  TiXmlBase::SetCondenseWhiteSpace(condense);
  Rates(state);
}

// TinyXML's share of the loader's work: the document built from each
// file's text (already in memory) as the loader builds it, white space
// kept, and discarded. The load less this is the loader's own part: the
// read, the line-end and depth checks, the values taken out of the
// document and the table.
void BM_TinyXmlParseOnly(benchmark::State& state) {
  GeneratedDay& day = Day();
  std::vector<std::string> texts;
  for (const std::string& path : day.paths) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
    texts.push_back(std::move(text));
  }
  const bool condense = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(false);
  for (auto _ : state) {
    for (const std::string& text : texts) {
      TiXmlDocument document;
      document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
      benchmark::DoNotOptimize(document.Error());
    }
  }
  TiXmlBase::SetCondenseWhiteSpace(condense);
  Rates(state);
}

// The bytes of the same files read once each: the shared ratio's baseline.
void BM_ReadFileBytes(benchmark::State& state) {
  GeneratedDay& day = Day();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench_support::ReadEachFile(day.paths, buffer));
  }
  Rates(state);
}

// The host's data callback counting the messages, and the handler
// prepared; false (the benchmark skipped) when the preparation fails.
bool PrepareToPublish(benchmark::State& state, pcf::CDealSzPcf& handler) {
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  if (handler.PrePare() == 0) return true;
  state.SkipWithError("PrePare failed");
  plugin::ClearCallbacks();
  return false;
}

void BM_PcfLoadAndPublish(benchmark::State& state) {
  GeneratedDay& day = Day();
  pcf::CDealSzPcf handler;
  if (!PrepareToPublish(state, handler)) return;
  bench_support::g_messages = 0;
  for (auto _ : state) {
    handler.ForgetFiles();  // each file read as on a new day
    for (const std::string& path : day.paths) {
      if (handler.LoadPcfFile(path.c_str(), '<') != 0) state.SkipWithError("a file did not load");
    }
    benchmark::DoNotOptimize(handler.DealPcf());
  }
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * 2 * kFiles) {
    state.SkipWithError("not every fund published both messages");
  }
  Rates(state);
  plugin::ClearCallbacks();
}

// The day's load alone: every file read into the table (each load of a
// code replaces the record of the load before).
void BM_PcfLoad(benchmark::State& state) {
  GeneratedDay& day = Day();
  pcf::CDealSzPcf handler;
  if (handler.PrePare() != 0) {
    state.SkipWithError("PrePare failed");
    return;
  }
  for (auto _ : state) {
    handler.ForgetFiles();  // each file read as on a new day
    for (const std::string& path : day.paths) {
      if (handler.LoadPcfFile(path.c_str(), '<') != 0) state.SkipWithError("a file did not load");
    }
  }
  Rates(state);
}

// The eight PCF type codes, given to the files in turn.
constexpr char kPcfCodes[] = {'<', '=', '>', '?', '@', 'A', 'B', 'E'};

// The list as the scan cycle holds it: the six built-in ETF rows, then one
// PCF entry per file, each loaded as InitHQScan loads it.
std::vector<sdk::ScanEntry> LoadedList(pcf::CDealSzPcf& handler, const GeneratedDay& day) {
  std::vector<sdk::ScanEntry> list(6 + day.paths.size(), sdk::ScanEntry{});
  for (size_t i = 0; i < 6; ++i) {
    list[i].exchangetype = i % 2 ? sdk::kTypeShenzhen : sdk::kTypeShanghai;
    std::snprintf(list[i].etfpath, sizeof list[i].etfpath, "%s/etf%zu.txt",
                  day.dir.string().c_str(), i);
  }
  for (size_t i = 0; i < day.paths.size(); ++i) {
    sdk::ScanEntry& entry = list[6 + i];
    entry.exchangetype = kPcfCodes[i % sizeof kPcfCodes];
    std::snprintf(entry.etfpath, sizeof entry.etfpath, "%s", day.paths[i].c_str());
    if (handler.LoadPcfFile(entry.etfpath, entry.exchangetype) == 0) entry.done = 1;
  }
  return list;
}

// The recurring work: the PCF step of a completed pass (plugin/scan_cycle.cc
// RunPcf) with every file of the day loaded: the day check, one look at
// each entry's file (unchanged: not read again), every fund published.
void BM_PcfPass(benchmark::State& state) {
  GeneratedDay& day = Day();
  pcf::CDealSzPcf handler;
  if (!PrepareToPublish(state, handler)) return;
  std::vector<sdk::ScanEntry> list = LoadedList(handler, day);
  if (handler.records().size() != static_cast<size_t>(kFiles)) {
    state.SkipWithError("not every file loaded");
    return;
  }
  handler.DealPcf();  // the day's first publication sizes the buffers
  size_t loads = 0;
  bench_support::g_messages = 0;
  const size_t allocations_before = HeapCounter::allocations;
  for (auto _ : state) {
    if (handler.DayChanged() == -1) {
      for (sdk::ScanEntry& entry : list) entry.done = 0;
    }
    for (sdk::ScanEntry& entry : list) {
      if (!sdk::IsPcfCode(entry.exchangetype) || entry.etfpath[0] == '\0') continue;
      entry.done = handler.LoadPcfFile(entry.etfpath, entry.exchangetype) == 0 ? 1 : 0;
      loads += entry.done == 0;
    }
    benchmark::DoNotOptimize(handler.DealPcf());
  }
  const size_t allocations_after = HeapCounter::allocations;
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * 2 * kFiles) {
    state.SkipWithError("not every fund published both messages");
  }
  if (loads != 0) state.SkipWithError("a file of the day did not stay loaded");
  bench_support::NoteAllocationsPerPass(
      state, allocations_before, allocations_after,
      std::to_string(kFiles) + " funds, " + std::to_string(2 * kFiles) + " messages");
  Rates(state);
  plugin::ClearCallbacks();
}

// The pass and its contract floor back to back in each iteration: a pass
// publishing from memory cannot do less than one stat of each entry's file
// (has it changed?) and the SDK calls of its messages, replayed here from
// the real pass with their values split beforehand.
void BM_PcfPassThenFloor(benchmark::State& state) {
  GeneratedDay& day = Day();
  pcf::CDealSzPcf handler;
  if (!PrepareToPublish(state, handler)) return;
  std::vector<sdk::ScanEntry> list = LoadedList(handler, day);
  bench_support::SdkReplay replay;
  if (!replay.Record([&] { handler.DealPcf(); }) || replay.messages() != 2u * kFiles) {
    state.SkipWithError("the pass's messages were not recorded");
    return;
  }
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  const auto pass = [&] {
    if (handler.DayChanged() == -1) {
      for (sdk::ScanEntry& entry : list) entry.done = 0;
    }
    for (sdk::ScanEntry& entry : list) {
      if (!sdk::IsPcfCode(entry.exchangetype) || entry.etfpath[0] == '\0') continue;
      entry.done = handler.LoadPcfFile(entry.etfpath, entry.exchangetype) == 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(handler.DealPcf());
  };
  pass();
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured(pass);
    times.TimeBaseline([&] {
      for (const std::string& path : day.paths) {
        benchmark::DoNotOptimize(platform::StatFile(path.c_str()));
      }
      benchmark::DoNotOptimize(replay.Replay(&bench_support::CountMessage));
    });
  }
  times.Note(state, "PCF pass / contract floor");
  plugin::ClearCallbacks();
}

// The day's load and first publication and its contract floor back to
// back: each file's bytes read, parsed by TinyXML as the loader parses them
// (white space kept), and the SDK calls of the publication replayed.
void BM_PcfLoadAndPublishThenFloor(benchmark::State& state) {
  GeneratedDay& day = Day();
  pcf::CDealSzPcf handler;
  if (!PrepareToPublish(state, handler)) return;
  const auto load_and_publish = [&] {
    handler.ForgetFiles();
    for (const std::string& path : day.paths) handler.LoadPcfFile(path.c_str(), '<');
    benchmark::DoNotOptimize(handler.DealPcf());
  };
  bench_support::SdkReplay replay;
  if (!replay.Record(load_and_publish) || replay.messages() != 2u * kFiles) {
    state.SkipWithError("the publication's messages were not recorded");
    return;
  }
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  const bool condense = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(false);
  std::string text;
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured(load_and_publish);
    times.TimeBaseline([&] {
      for (const std::string& path : day.paths) {
        text.clear();
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) continue;
        char chunk[1 << 16];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
        std::fclose(file);
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(document.Error());
      }
      benchmark::DoNotOptimize(replay.Replay(&bench_support::CountMessage));
    });
  }
  TiXmlBase::SetCondenseWhiteSpace(condense);
  times.Note(state, "PCF load and publish / contract floor");
  plugin::ClearCallbacks();
}

// The machine is shared: each is run five times and the medians compared.
constexpr int kRepetitions = 5;
BENCHMARK(BM_TinyXmlLoadOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_TinyXmlParseOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_ReadFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PcfLoad)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PcfLoadAndPublish)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PcfLoadAndPublishThenFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PcfPassThenFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PcfPass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);

// Seconds ElementTree takes to parse every file (best of kPythonRuns), or
// a negative value when python3 cannot be run.
double PythonSeconds() {
  const std::string command =
      "python3 -c 'import sys, time, glob, xml.etree.ElementTree as ET\n"
      "files = sorted(glob.glob(sys.argv[1] + \"/*.xml\"))\n"
      "best = None\n"
      "for _ in range(" +
      std::to_string(kPythonRuns) +
      "):\n"
      "    t = time.perf_counter()\n"
      "    for f in files: ET.parse(f)\n"
      "    t = time.perf_counter() - t\n"
      "    best = t if best is None or t < best else best\n"
      "print(len(files), best)' " +
      Day().dir.string() + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1.0;
  int files = 0;
  double seconds = -1.0;
  if (std::fscanf(pipe, "%d %lf", &files, &seconds) != 2 || files != kFiles) seconds = -1.0;
  pclose(pipe);
  return seconds;
}

}  // namespace

// The ratios, measured in this run, printed after the benchmarks (medians
// of the repetitions and more than one baseline, hence not the shared
// RatiosMain).
int main(int argc, char** argv) {
  // The repetitions are interleaved at random (unless the command line says
  // otherwise), so that a slow spell of the shared machine falls on both
  // sides of a ratio rather than on one benchmark.
  std::vector<char*> args(argv, argv + argc);
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  bool interleaving_given = false;
  for (int i = 1; i < argc; ++i) {
    interleaving_given |=
        std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  }
  if (!interleaving_given) args.push_back(interleaving);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds;  // median per iteration (1000 files)
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
            run.aggregate_name == "median") {
          seconds[run.run_name.function_name] =
              run.real_accumulated_time / static_cast<double>(run.iterations);
        }
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto median = [&](const char* name) {
    const auto found = reporter.seconds.find(name);
    return found == reporter.seconds.end() ? -1.0 : found->second;
  };
  const double tinyxml = median("BM_TinyXmlLoadOnly");
  const double parse = median("BM_TinyXmlParseOnly");
  const double read = median("BM_ReadFileBytes");
  const double load = median("BM_PcfLoad");
  const double load_publish = median("BM_PcfLoadAndPublish");
  const double pass = median("BM_PcfPass");
  std::printf(
      "-- the day's load (once a day: each file is read again only when it changes or the "
      "day does) --\n");
  if (load > 0 && tinyxml > 0) {
    std::printf("load alone: %.0f files/s; load / TinyXML load alone: %.3f\n", kFiles / load,
                load / tinyxml);
  }
  if (load > 0 && parse > 0) {
    std::printf(
        "TinyXML parse from memory (the loader's parser work): %.0f files/s; "
        "load / parse alone: %.3f; the loader's own part: %.1f ms of %.1f ms\n",
        kFiles / parse, load / parse, 1e3 * (load - parse), 1e3 * load);
  }
  if (load_publish > 0) {
    std::printf("load and publish: %.0f files/s\n", kFiles / load_publish);
    if (tinyxml > 0) {
      std::printf("load and publish / TinyXML load alone: %.3f\n", load_publish / tinyxml);
    }
    const double python = PythonSeconds();
    if (python > 0) {
      std::printf("ElementTree parse alone: %.0f files/s; ElementTree / load and publish: %.2f\n",
                  kFiles / python, python / load_publish);
    } else {
      std::printf("python3 not available: no ElementTree baseline\n");
    }
    if (read > 0) {
      std::printf("load and publish / read-bytes ratio (the daily load, not a pass): %.2f\n",
                  load_publish / read);
    }
  }
  const auto paired = [](const char* label) {
    auto found = bench_support::g_paired_ratios.find(label);
    if (found != bench_support::g_paired_ratios.end()) {
      std::printf("%s: %.2f\n", label, bench_support::Median(&found->second));
    }
  };
  paired("PCF load and publish / contract floor");
  std::printf("-- the recurring work of every completed pass, every file loaded --\n");
  for (const std::string& note : bench_support::g_notes) std::printf("%s\n", note.c_str());
  paired("PCF pass / contract floor");
  if (pass > 0 && read > 0) std::printf("pass / read-bytes ratio: %.2f\n", pass / read);
  std::filesystem::remove_all(Day().dir);
  benchmark::Shutdown();
  return 0;
}
