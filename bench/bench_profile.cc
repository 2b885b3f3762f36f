// The private-profile stand-in as the module uses it: about 17 keys of one
// ETF definition section per file per tick.
//   BM_ProfileCached: the file is unchanged since long (parsed once).
//   BM_ProfileRacy:   the file was just written, so every lookup reads it
//                     again and compares the bytes (no parse).
//   BM_ProfileFresh:  the file changes before every tick: read and parse.
//   BM_ProfileOpenedOnce: as the module's header step reads a section file:
//                     one ProfileFile opened per tick (one identity check),
//                     then the keys looked up on it.
// Compare the three in one run; the cached/fresh ratio is the cache's gain.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace {

const char* const kKeys[] = {"Fundid1",
                             "Fundid2",
                             "CreationRedemptionUnit",
                             "MaxCashRatio",
                             "Publish",
                             "CreationRedemption",
                             "Recordnum",
                             "TotalRecordnum",
                             "TradingDay",
                             "PreTradingDay",
                             "EstimateCashComponent",
                             "CashComponent",
                             "NAVperCU",
                             "NAV",
                             "Creation",
                             "Redemption",
                             "Missing"};

std::string SampleFile() {
  std::string text =
      "[510050]\r\nFundid1=510050\r\nFundid2=510051\r\nCreationRedemptionUnit=900000\r\n"
      "MaxCashRatio=0.50000\r\nPublish=1\r\nCreationRedemption=1\r\nRecordnum=50\r\n"
      "TotalRecordnum=50\r\nTradingDay=20140305\r\nPreTradingDay=20140304\r\n"
      "EstimateCashComponent=4466.00\r\nCashComponent=-1536.00\r\n"
      "NAVperCU=1386536.00\r\nNAV=1.5406\r\nCreation=1\r\nRedemption=1\r\nTAGTAG\r\n";
  for (int i = 0; i < 50; ++i) {
    text += "6000" + std::to_string(10 + i) + "|\xD6\xD0\xCE\xC4|1200|0|0.10|0.00|1\r\n";
  }
  return text + "ENDENDEND\r\n";
}

std::string WriteSample(const char* name, bool old) {
  const char* base = std::getenv("TMPDIR");
  const std::string path =
      std::string(base && *base ? base : "/tmp") + "/" + name + std::to_string(getpid()) + ".etf";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const std::string text = SampleFile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  if (old) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
  }
  return path;
}

void OneTick(const std::string& path) {
  char value[1024];
  for (const char* key : kKeys) {
    benchmark::DoNotOptimize(platform::GetPrivateProfileStringA("510050", key, "", value,
                                                                sizeof value - 1, path.c_str()));
  }
}

void BM_ProfileOpenedOnce(benchmark::State& state) {
  const std::string path = WriteSample("vonmar-bench-opened", true);
  sleep(3);
  platform::ProfileFile file;
  char value[1024];
  for (auto _ : state) {
    file.Open(path.c_str());
    for (const char* key : kKeys) {
      benchmark::DoNotOptimize(file.GetString("510050", key, "", value, sizeof value - 1));
    }
  }
  std::remove(path.c_str());
}

void BM_ProfileCached(benchmark::State& state) {
  // Old modification time; the change time is still recent, so wait it out.
  const std::string path = WriteSample("vonmar-bench-cached", true);
  sleep(3);
  for (auto _ : state) OneTick(path);
  std::remove(path.c_str());
}

void BM_ProfileRacy(benchmark::State& state) {
  const std::string path = WriteSample("vonmar-bench-racy", false);
  for (auto _ : state) OneTick(path);
  std::remove(path.c_str());
}

void BM_ProfileFresh(benchmark::State& state) {
  const std::string path = WriteSample("vonmar-bench-fresh", false);
  int flip = 0;
  for (auto _ : state) {
    // Touching the file changes its identity: the first lookup parses again.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 + (flip ^= 1)));
    OneTick(path);
  }
  std::remove(path.c_str());
}

BENCHMARK(BM_ProfileOpenedOnce);
BENCHMARK(BM_ProfileCached);
BENCHMARK(BM_ProfileRacy);
BENCHMARK(BM_ProfileFresh);

}  // namespace

BENCHMARK_MAIN();
