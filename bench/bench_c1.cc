// Publishing the fund files: a C1 fund parameter file of the new layout
// (5000 records of 940 bytes) and a C2 redemption-date file (5000 records of
// 80 bytes), "interval_time" 0, every record packed, encoded and handed to
// the host as one 112229 message: the work of every completed pass. Each
// baseline reads the same file's bytes once; a ratio is (publish time) /
// (read time), measured in the same run. BM_C1LoadAndPublish adds the load
// (the reload after a day change) to each publication.
//
// The split of a pass: BM_C1SdkAlone and BM_C2SdkAlone make the same
// messages with the message SDK only (every message of one of the
// handler's passes, decoded, and its values put again as the handler puts
// them: texts, integers, numbers and characters by column type);
// BM_C1HandlerAlone and BM_C2HandlerAlone run the handler
// on SDK objects that do nothing.
//
// Printed last: the allocations per pass, the ratios of the split, the C2
// and C1 ratios of separate benchmarks, then those of BM_C2PassThenRead and
// BM_C1PassThenRead, which time a pass and the read back to back in each
// iteration: "C2 pass / read-bytes ratio" and, last, the C1 one as
// "pass / read-bytes ratio".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/ratio_main.h"
#include "bench/sdk_replay.h"
#include "bench/temp_folder.h"
#include "fundparam/deal_c1.h"
#include "fundparam/deal_c2.h"
#include "msgkit/decoder.h"
#include "platform/platform.h"
#include "plugin/services/host_services.h"

namespace {

using bench_support::HeapCounter;

constexpr int kRecords = 5000;
constexpr size_t kC1Width = 940;
constexpr size_t kC2Width = 80;

struct GeneratedFile {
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

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    return bench_support::NewTempFolder("vonmar-bench-c1-");
  }();
  return dir;
}

GeneratedFile Write(const std::string& name, const std::string& text) {
  GeneratedFile f;
  f.path = (Dir() / name).string();
  std::FILE* out = std::fopen(f.path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  f.bytes = text.size();
  return f;
}

std::string Header(int count_line) {
  std::string text;
  for (int i = 1; i < count_line; ++i) text += "FIELD" + std::to_string(i) + "\r\n";
  return text + std::to_string(kRecords) + "\r\n";
}

const GeneratedFile& C1File() {
  static const GeneratedFile file = [] {
    std::string text = Header(fundparam::kC1NewCountLine);
    // GBK: "华夏上证50交易型开放式指数证券投资基金", 38 bytes.
    const std::string name =
        "\xBB\xAA\xCF\xC4\xC9\xCF\xD6\xA4"
        "50"
        "\xBD\xBB\xD2\xD7\xD0\xCD\xBF\xAA\xB7\xC5\xCA\xBD\xD6\xB8\xCA\xFD\xD6\xA4\xC8\xAF\xCD\xB6"
        "\xD7\xCA\xBB\xF9\xBD\xF0";
    for (int i = 0; i < kRecords; ++i) {
      std::string line(kC1Width, ' ');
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
    return Write("c1_new.txt", text);
  }();
  return file;
}

// As the exchanges' C2 files: a record number, the code, the short name
// (GBK), the date right-aligned in its 16 bytes.
const GeneratedFile& C2File() {
  static const GeneratedFile file = [] {
    std::string text = Header(fundparam::kC2CountLine);
    const std::string name =
        "\xBB\xAA\xCF\xC4\xC9\xCF\xD6\xA4"
        "50ETF";  // 华夏上证50ETF
    for (int i = 0; i < kRecords; ++i) {
      std::string line(kC2Width, ' ');
      char number[24];
      std::snprintf(number, sizeof number, "C2%06d", i + 1);
      Put(line, 0, number);
      std::snprintf(number, sizeof number, "%06d", 510000 + i);
      Put(line, 20, number);
      Put(line, 30, name);
      std::snprintf(number, sizeof number, "%16d", 20261222 + i % 8);
      Put(line, 62, number);
      text += line + "\r\n";
    }
    return Write("c2.txt", text);
  }();
  return file;
}

void BM_ReadFileBytes(benchmark::State& state) {
  bench_support::ReadOneFile(state, C1File().path, C1File().bytes);
}
void BM_C2ReadFileBytes(benchmark::State& state) {
  bench_support::ReadOneFile(state, C2File().path, C2File().bytes);
}

// Runs publish once per iteration after a first pass that sizes the
// buffers; checks that every record went out and notes the allocations.
template <typename Publish>
void TimePasses(benchmark::State& state, const GeneratedFile& file, const char* what,
                Publish&& publish) {
  publish();
  bench_support::g_messages = 0;
  const size_t allocations_before = HeapCounter::allocations;
  for (auto _ : state) benchmark::DoNotOptimize(publish());
  const size_t allocations_after = HeapCounter::allocations;
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * kRecords) {
    state.SkipWithError("not every record was published");
  }
  bench_support::AddAllocationsPerPass(
      state, allocations_before, allocations_after,
      std::string(what) + ", " + std::to_string(kRecords) + " messages");
  state.counters["records/s"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}

struct CountingHost {
  CountingHost() {
    plugin::RegisterCallback(sdk::kCallbackData,
                             reinterpret_cast<void*>(&bench_support::CountMessage));
  }
  ~CountingHost() { plugin::ClearCallbacks(); }
};

// The handler configured on its generated file (C1 of the new layout),
// prepared and loaded; false, the benchmark skipped, when that fails.
bool Ready(benchmark::State& state, fundparam::CDealC_1& c1) {
  c1.Configure(C1File().path.c_str(), 0, 1);
  if (c1.PrePareC1() == 0 && c1.LoadC1File() == 0) return true;
  state.SkipWithError("prepare or load failed");
  return false;
}
bool Ready(benchmark::State& state, fundparam::CDealC_2& c2) {
  c2.Configure(C2File().path.c_str(), 0);
  if (c2.PrePareC2() == 0 && c2.LoadC2File() == 0) return true;
  state.SkipWithError("prepare or load failed");
  return false;
}

void C1Publish(benchmark::State& state, bool load_each_time) {
  CountingHost host;
  fundparam::CDealC_1 c1;
  if (!Ready(state, c1)) return;
  TimePasses(state, C1File(), load_each_time ? "C1 load and publish" : "C1", [&] {
    if (load_each_time) c1.LoadC1File();
    return c1.DealC1File();
  });
}

void BM_C1Publish(benchmark::State& state) { C1Publish(state, false); }
void BM_C1LoadAndPublish(benchmark::State& state) { C1Publish(state, true); }

void BM_C2Publish(benchmark::State& state) {
  CountingHost host;
  fundparam::CDealC_2 c2;
  if (!Ready(state, c2)) return;
  TimePasses(state, C2File(), "C2", [&] { return c2.DealC2File(fundparam::kC2ExchangeShanghai); });
}

// A pass and the read of the same file back to back in each iteration:
// the ratios printed last.
template <typename Publish>
void TimePassThenRead(benchmark::State& state, const GeneratedFile& file, const char* label,
                      Publish&& publish) {
  publish();
  std::vector<char> buffer(1 << 20);
  const std::vector<std::string> paths = {file.path};
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { benchmark::DoNotOptimize(publish()); });
    times.TimeBaseline(
        [&] { benchmark::DoNotOptimize(bench_support::ReadEachFile(paths, buffer)); });
  }
  times.Note(state, label);
}

void BM_C1PassThenRead(benchmark::State& state) {
  CountingHost host;
  fundparam::CDealC_1 c1;
  if (!Ready(state, c1)) return;
  TimePassThenRead(state, C1File(), "pass / read-bytes ratio", [&] { return c1.DealC1File(); });
}

void BM_C2PassThenRead(benchmark::State& state) {
  CountingHost host;
  fundparam::CDealC_2 c2;
  if (!Ready(state, c2)) return;
  TimePassThenRead(state, C2File(), "C2 pass / read-bytes ratio",
                   [&] { return c2.DealC2File(fundparam::kC2ExchangeShanghai); });
}

// A pass and its contract floor back to back in each iteration: what a pass
// publishing from memory cannot leave out, the SDK calls of the real pass
// replayed with their values split beforehand and the one stat of the file
// that tells whether it must be read again.
template <typename Publish>
void TimePassThenFloor(benchmark::State& state, const GeneratedFile& file, const char* label,
                       Publish&& publish) {
  bench_support::SdkReplay replay;
  if (!replay.Record([&] { publish(); }) || replay.messages() != static_cast<size_t>(kRecords)) {
    state.SkipWithError("the pass's messages were not recorded");
    return;
  }
  CountingHost host;
  publish();
  bench_support::PairedTimes times;
  for (auto _ : state) {
    times.TimeMeasured([&] { benchmark::DoNotOptimize(publish()); });
    times.TimeBaseline([&] {
      benchmark::DoNotOptimize(platform::StatFile(file.path.c_str()));
      benchmark::DoNotOptimize(replay.Replay(&bench_support::CountMessage));
    });
  }
  times.Note(state, label);
}

void BM_C1PassThenFloor(benchmark::State& state) {
  fundparam::CDealC_1 c1;
  if (!Ready(state, c1)) return;
  TimePassThenFloor(state, C1File(), "C1 pass / contract floor", [&] { return c1.DealC1File(); });
}

void BM_C2PassThenFloor(benchmark::State& state) {
  fundparam::CDealC_2 c2;
  if (!Ready(state, c2)) return;
  TimePassThenFloor(state, C2File(), "C2 pass / contract floor",
                    [&] { return c2.DealC2File(fundparam::kC2ExchangeShanghai); });
}

// Every message a handler sends in one pass, decoded: the SDK calls of the
// pass, recorded with their values already split and typed.
std::vector<msgkit::RecordSet> g_recorded_sets;
bool g_recording_failed = false;
int VM_WINAPI RecordMessage(const void* bytes, int length, int, int, int) {
  msgkit::Message message;
  if (msgkit::DecodeMessage(bytes, static_cast<size_t>(length), &message) !=
          msgkit::DecodeStatus::kOk ||
      !message.data) {
    g_recording_failed = true;
    return 0;
  }
  g_recorded_sets.push_back(*message.data);
  return 0;
}
template <typename Handler, typename Deal>
std::vector<msgkit::RecordSet> RecordedSets(Handler& handler, Deal&& deal) {
  g_recorded_sets.clear();
  g_recording_failed = false;
  plugin::RegisterCallback(sdk::kCallbackData, reinterpret_cast<void*>(&RecordMessage));
  deal(handler);
  plugin::ClearCallbacks();
  if (g_recording_failed) g_recorded_sets.clear();
  return std::move(g_recorded_sets);
}

// The pass's messages made again with the SDK alone, every record with its
// own values, each put as the handler puts it (texts, integers, numbers,
// characters by the column's type): the work a handler cannot leave out.
void SdkAlone(benchmark::State& state, const GeneratedFile& file, const char* what,
              const std::vector<msgkit::RecordSet>& sets) {
  if (sets.size() != static_cast<size_t>(kRecords)) {
    state.SkipWithError("the handler's messages of a pass were not recorded");
    return;
  }
  CountingHost host;
  fundparam::FundObjects objects;
  if (objects.Create(what) != 0) {
    state.SkipWithError("no packer or message");
    return;
  }
  sdk::IPacker& packer = *objects.packer;
  TimePasses(state, file, what, [&] {
    for (const msgkit::RecordSet& set : sets) {
      packer.StartPacking();
      for (const msgkit::Column& column : set.columns) {
        packer.DefineField(column.name.c_str(), column.type, column.width, column.scale);
      }
      for (const std::vector<msgkit::Value>& row : set.rows) {
        for (const msgkit::Value& value : row) {
          switch (value.type) {
            case 'C':
              packer.PutChar(value.bytes.empty() ? '\0' : value.bytes[0]);
              break;
            case 'I':
              packer.PutInteger(value.integer);
              break;
            case 'F':
              packer.PutDouble(value.number);
              break;
            default:
              packer.PutString(value.bytes.c_str());
              break;
          }
        }
      }
      packer.FinishPacking();
      fundparam::SendFundRecord(*objects.message, packer);
    }
    return 0;
  });
  objects.Release();
}

void BM_C1SdkAlone(benchmark::State& state) {
  fundparam::CDealC_1 c1;
  if (!Ready(state, c1)) return;
  SdkAlone(state, C1File(), "C1 SDK alone",
           RecordedSets(c1, [](fundparam::CDealC_1& h) { h.DealC1File(); }));
}

void BM_C2SdkAlone(benchmark::State& state) {
  fundparam::CDealC_2 c2;
  if (!Ready(state, c2)) return;
  SdkAlone(state, C2File(), "C2 SDK alone", RecordedSets(c2, [](fundparam::CDealC_2& h) {
             h.DealC2File(fundparam::kC2ExchangeShanghai);
           }));
}

// Message SDK objects that do nothing: a handler given them does its own
// work alone (the walk, the field cutting, its calls), the measure of what
// the handler adds to the SDK's time.
class NullItem final : public sdk::IESBItem {
 public:
  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI Reserved1() override { return -1; }
  int VM_WINAPI Reserved2() override { return -1; }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI Reserved4() override { return -1; }
  int VM_WINAPI Reserved5() override { return -1; }
  int VM_WINAPI Reserved6() override { return -1; }
  int VM_WINAPI Reserved7() override { return -1; }
  int VM_WINAPI SetItemInteger(int, int) override { return 0; }
  int VM_WINAPI SetItemRaw(const void*, int) override { return 0; }
};
class NullMessage final : public sdk::IESBMessage {
 public:
  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI AddReference() override { return 1; }
  int VM_WINAPI Release() override { return 0; }
  sdk::IESBItem* VM_WINAPI GetItem(int) override { return &item_; }
  int VM_WINAPI Reserved4() override { return -1; }
  void* VM_WINAPI GetEncodedBuffer(int* length) override {
    *length = 1;
    return byte_;
  }
  int VM_WINAPI Reserved6() override { return -1; }
  int VM_WINAPI Reserved7() override { return -1; }
  int VM_WINAPI PrepareMessage(int, int) override { return 0; }

 private:
  NullItem item_;
  char byte_[1] = {0};
};
class NullPacker final : public sdk::IPacker {
 public:
  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI AddReference() override { return 1; }
  int VM_WINAPI Release() override { return 0; }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI StartPacking() override { return 0; }
  int VM_WINAPI Reserved5() override { return -1; }
  int VM_WINAPI DefineField(const char*, char, int, int) override { return 0; }
  int VM_WINAPI PutString(const char*) override { return 0; }
  int VM_WINAPI PutInteger(int) override { return 0; }
  int VM_WINAPI PutDouble(double) override { return 0; }
  int VM_WINAPI PutChar(char) override { return 0; }
  int VM_WINAPI PutRaw(const void*, int) override { return 0; }
  int VM_WINAPI FinishPacking() override { return 0; }
  void* VM_WINAPI GetPackedBuffer() override { return byte_; }
  int VM_WINAPI GetPackedLength() override { return 1; }
  int VM_WINAPI Reserved15() override { return -1; }
  int VM_WINAPI Reserved16() override { return -1; }
  int VM_WINAPI Reserved17() override { return -1; }
  int VM_WINAPI Reserved18() override { return -1; }
  int VM_WINAPI FreePackedBuffer(void*) override { return 0; }

 private:
  char byte_[1] = {0};
};

// A handler that packs into the null objects.
template <typename Handler>
class OnNullSdk : public Handler {
 public:
  // The handler gives the objects back before its members go.
  ~OnNullSdk() { this->m_objects.Release(); }

  void UseNullSdk() {
    this->m_objects.Release();
    this->m_objects.packer.Adopt(&packer_);
    this->m_objects.message.Adopt(&message_);
  }

 private:
  NullPacker packer_;
  NullMessage message_;
};

void BM_C1HandlerAlone(benchmark::State& state) {
  CountingHost host;
  OnNullSdk<fundparam::CDealC_1> c1;
  if (!Ready(state, c1)) return;
  c1.UseNullSdk();
  TimePasses(state, C1File(), "C1 handler alone", [&] { return c1.DealC1File(); });
}

void BM_C2HandlerAlone(benchmark::State& state) {
  CountingHost host;
  OnNullSdk<fundparam::CDealC_2> c2;
  if (!Ready(state, c2)) return;
  c2.UseNullSdk();
  TimePasses(state, C2File(), "C2 handler alone",
             [&] { return c2.DealC2File(fundparam::kC2ExchangeShanghai); });
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1Publish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1LoadAndPublish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1SdkAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1HandlerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1PassThenRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C1PassThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C2PassThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C2ReadFileBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C2Publish)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C2SdkAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C2HandlerAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C2PassThenRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RatiosMain(
      argc, argv,
      {{"BM_C1SdkAlone", "BM_ReadFileBytes", "C1 message SDK alone / read-bytes ratio"},
       {"BM_C2SdkAlone", "BM_C2ReadFileBytes", "C2 message SDK alone / read-bytes ratio"},
       {"BM_C1HandlerAlone", "BM_ReadFileBytes", "C1 handler alone / read-bytes ratio"},
       {"BM_C2HandlerAlone", "BM_C2ReadFileBytes", "C2 handler alone / read-bytes ratio"},
       {"BM_C2Publish", "BM_C2ReadFileBytes", "C2 pass / read-bytes ratio, separate benchmarks"},
       {"BM_C1Publish", "BM_ReadFileBytes", "pass / read-bytes ratio, separate benchmarks"}});
  std::filesystem::remove_all(Dir());
  return result;
}
