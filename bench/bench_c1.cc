// Publishing a C1 fund parameter file of the new layout: 5000 records of
// 940 bytes, "interval_time" 0, every record packed, encoded and handed to
// the host as one 112229 message. The baseline reads the same file's bytes
// once; the ratio is (publish time) / (read time), measured in the same run.
// BM_C1LoadAndPublish adds the load (the reload after a day change) to
// each publication.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_main.h"
#include "fundparam/deal_c1.h"
#include "plugin/services/host_services.h"

namespace {

constexpr int kRecords = 5000;
constexpr size_t kWidth = 940;

struct GeneratedFile {
  std::filesystem::path dir;
  std::string path;
  size_t bytes = 0;
};

void Put(std::string& line, size_t offset, const std::string& value) {
  line.replace(offset, value.size(), value);
}

std::string Amount(long long hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%016lld", hundredths);
  return text;
}

GeneratedFile& File() {
  static GeneratedFile file = [] {
    GeneratedFile f;
    char pattern[] = "/tmp/vonmar-bench-c1-XXXXXX";
    f.dir = mkdtemp(pattern);
    f.path = (f.dir / "c1_new.txt").string();
    std::string text;
    for (int i = 1; i < fundparam::kC1NewCountLine; ++i) {
      text += "FIELD" + std::to_string(i) + "\r\n";
    }
    text += std::to_string(kRecords) + "\r\n";
    // GBK: "华夏上证50交易型开放式指数证券投资基金", 38 bytes.
    const std::string name =
        "\xBB\xAA\xCF\xC4\xC9\xCF\xD6\xA4"
        "50"
        "\xBD\xBB\xD2\xD7\xD0\xCD\xBF\xAA\xB7\xC5\xCA\xBD\xD6\xB8\xCA\xFD\xD6\xA4\xC8\xAF\xCD\xB6"
        "\xD7\xCA\xBB\xF9\xBD\xF0";
    for (int i = 0; i < kRecords; ++i) {
      std::string line(kWidth, ' ');
      char code[8];
      std::snprintf(code, sizeof code, "%06d", 510000 + i);
      Put(line, 20, code);
      Put(line, 236, name);
      Put(line, 327, i % 3 ? "Y" : "N");
      for (size_t offset : {394, 410, 426, 442, 503, 519, 577, 593, 625, 902}) {
        Put(line, offset, Amount(100000LL * (i % 97 + 1) + static_cast<long long>(offset)));
      }
      Put(line, 535, "20261214");
      Put(line, 543, "20261225");
      Put(line, 675, "1");
      text += line + "\r\n";
    }
    std::FILE* out = std::fopen(f.path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    f.bytes = text.size();
    return f;
  }();
  return file;
}

void BM_ReadFileBytes(benchmark::State& state) {
  GeneratedFile& file = File();
  bench_support::ReadOneFile(state, file.path, file.bytes);
}

void Publish(benchmark::State& state, bool load_each_time) {
  GeneratedFile& file = File();
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  fundparam::CDealC_1 c1;
  c1.Configure(file.path.c_str(), 0, 1);
  if (c1.PrePareC1() != 0 || c1.LoadC1File() != 0) {
    state.SkipWithError("prepare or load failed");
    return;
  }
  bench_support::g_messages = 0;
  for (auto _ : state) {
    if (load_each_time) c1.LoadC1File();
    benchmark::DoNotOptimize(c1.DealC1File());
  }
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * kRecords) {
    state.SkipWithError("not every record was published");
  }
  state.counters["records/s"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
  plugin::ClearCallbacks();
}

void BM_C1Publish(benchmark::State& state) { Publish(state, false); }
void BM_C1LoadAndPublish(benchmark::State& state) { Publish(state, true); }

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1Publish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1LoadAndPublish)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RatioMain(argc, argv, "BM_C1Publish", "BM_ReadFileBytes",
                                              "pass / read-bytes ratio");
  std::filesystem::remove_all(File().dir);
  return result;
}
