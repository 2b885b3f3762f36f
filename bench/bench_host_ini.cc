// scanhost's configuration file at sizes a generated list reaches.
//   BM_IniLoad/N:   parse a file of N entries ("etfpathK=..." in one
//                   section, plus sections of 100 keys: half the entries
//                   each way).
//   BM_IniLookup/N: one lookup per entry of the same file, as the module's
//                   InitHQScan asks for every key of its list.
// Load time divided by N should stay flat from 10,000 to 100,000 entries;
// the ratio of the two sizes' times is the growth (10 is linear).
#include <benchmark/benchmark.h>

#include <string>

#include "host/ini_file.h"

namespace {

constexpr int kKeysPerSection = 100;

std::string LargeSectionKey(int k) { return "etfpath" + std::to_string(k); }
std::string SmallSectionName(int s) { return "s" + std::to_string(s); }
std::string SmallSectionKey(int k) { return "k" + std::to_string(k); }

std::string GeneratedFile(int entries) {
  std::string text = "[etf]\n";
  const int large = entries / 2;
  for (int k = 0; k < large; ++k)
    text += LargeSectionKey(k) + "=/data/sse/etf" + std::to_string(k) + "MMDD.txt\n";
  for (int s = 0; s < (entries - large) / kKeysPerSection; ++s) {
    text += "[" + SmallSectionName(s) + "]\n";
    for (int k = 0; k < kKeysPerSection; ++k) text += SmallSectionKey(k) + "=value\n";
  }
  return text;
}

void BM_IniLoad(benchmark::State& state) {
  const std::string text = GeneratedFile(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(host::IniFile::Parse(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IniLookup(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const host::IniFile ini = host::IniFile::Parse(GeneratedFile(entries));
  for (auto _ : state) {
    for (int k = 0; k < entries / 2; ++k) {
      benchmark::DoNotOptimize(ini.Find("ETF", LargeSectionKey(k)));
    }
    for (int s = 0; s < (entries - entries / 2) / kKeysPerSection; ++s) {
      for (int k = 0; k < kKeysPerSection; ++k) {
        benchmark::DoNotOptimize(ini.Find(SmallSectionName(s), SmallSectionKey(k)));
      }
    }
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_IniLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_IniLookup)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
