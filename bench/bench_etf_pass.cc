// One full pass of the ETF cycle over a generated trading day: 800 ETF files
// of about 20 KB each, half v21 files and half section files, every fund published as its 112205
// and 112206 messages. The baseline reads the same files' bytes once each; the ratio counter is
// (pass time) / (read time), measured in the same run.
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

#include "bench/ratio_main.h"
#include "etf/read_etf.h"
#include "plugin/services/host_services.h"
#include "sdk/host_api.h"
#include "tests/support/map_config.h"

namespace {

constexpr int kFiles = 800;
constexpr int kComponents = 330;  // about 20 KB per file

struct GeneratedDay {
  std::filesystem::path dir;
  std::vector<std::string> paths;
  testing_support::MapConfig config;
  size_t bytes = 0;
  size_t messages = 0;
};

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// The first six entries are the module's built-in funds, named by their
// fixed section codes (three of them Shenzhen entries: FundID is their key).
const char* const kBuiltInCodes[] = {"ETF50", "ETF180", "ETF100", "ETFHL", "ETFSME", "ETF40"};

std::string FundText(int fund, bool v21) {
  std::string text;
  const std::string code = std::to_string(510000 + fund);
  if (!v21) {
    text += "[" + (fund < 6 ? std::string(kBuiltInCodes[fund]) : "ETF" + code) + "]\r\n";
  }
  if (fund < 6) text += "FundID=" + code + "\r\nRecordNum=" + std::to_string(kComponents) + "\r\n";
  text += "Fundid1=" + code +
          "\r\nCreationRedemptionUnit=900000\r\nMaxCashRatio=0.50000\r\n"
          "Publish=1\r\nCreationRedemption=1\r\nRecordnum=" +
          std::to_string(kComponents) +
          "\r\nEstimateCashComponent=53348.71\r\nTradingDay=20261221\r\n"
          "PreTradingDay=20261218\r\nCashComponent=53246.71\r\nNAVperCU=2548887.71\r\n"
          "NAV=2.832\r\nTAGTAG\r\n";
  char line[128];
  for (int i = 0; i < kComponents; ++i) {
    if (v21) {
      std::snprintf(line, sizeof line,
                    "%06d|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|%8d|1|0.10000|0.10000|%12.3f\r\n",
                    600000 + i, 100 * (i % 97 + 1), 1234.5 * i);
    } else {
      std::snprintf(line, sizeof line,
                    "%06d|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|%8d|1|0.10000|%12.3f|%12.3f|XSHG\r\n",
                    600000 + i, 100 * (i % 97 + 1), 1234.5 * i, 1234.5 * i);
    }
    text += line;
  }
  return text + "ENDENDEND\r\n";
}

GeneratedDay& Day() {
  static GeneratedDay day = [] {
    GeneratedDay d;
    char pattern[] = "/tmp/vonmar-bench-XXXXXX";
    d.dir = mkdtemp(pattern);
    d.config.Set("etf", "count", std::to_string(kFiles));
    for (int i = 0; i < kFiles; ++i) {
      const bool v21 = i >= 6 && i % 2 == 0;
      const std::string path =
          (d.dir / ("fund" + std::to_string(i) + (v21 ? "_20261221v21.ETF" : ".txt"))).string();
      const std::string text = FundText(i, v21);
      WriteText(path, text);
      d.bytes += text.size();
      d.paths.push_back(path);
      const std::string n = std::to_string(i);
      d.config.Set("etf", "etfpath" + n, path);
      if (i < 6) continue;
      d.config.Set("etf", "etfname" + n, "fund" + std::to_string(i));
      d.config.Set("etf", "etfcode" + n, "ETF" + std::to_string(510000 + i));
      d.config.Set("etf", "exchangetype" + n, "1");
    }
    // The exchanges publish a day's files before the scan begins; a file
    // written within the last two seconds is read again at every lookup to
    // catch a rewrite inside one timestamp tick, which is not the steady state.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    return d;
  }();
  return day;
}

void BM_ReadFileBytes(benchmark::State& state) {
  GeneratedDay& day = Day();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& path : day.paths) {
      std::FILE* file = std::fopen(path.c_str(), "rb");
      size_t got;
      while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) total += got;
      std::fclose(file);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["files/s"] =
      benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * day.bytes));
}

void BM_EtfPass(benchmark::State& state) {
  GeneratedDay& day = Day();
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  etf::CReadETF reader;
  if (reader.PrepareETFList(&day.config) != 0) {
    state.SkipWithError("PrepareETFList failed");
    return;
  }
  const int ticks = 2 * reader.EntryCount();
  bench_support::g_messages = 0;
  for (auto _ : state) {
    for (int t = 0; t < ticks; ++t) benchmark::DoNotOptimize(reader.UpdateETF(0));
  }
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * 2 * kFiles) {
    state.SkipWithError("not every fund published both messages");
  }
  state.counters["files/s"] =
      benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * day.bytes));
  reader.ReleaseETFList();
  plugin::ClearCallbacks();
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EtfPass)->Unit(benchmark::kMillisecond);

}  // namespace

// The ratio of the two, measured in this run, printed after them.
int main(int argc, char** argv) {
  const int result = bench_support::RatioMain(argc, argv, "BM_EtfPass", "BM_ReadFileBytes",
                                              "pass / read-bytes ratio");
  std::filesystem::remove_all(Day().dir);
  return result;
}
