// One pass over a Shenzhen cross-market file of 100 funds with 300 records
// each (about 1.7 MB): the entry's code tick reads the file and publishes a
// 112205 per fund, its component tick a 112206 per fund. The baseline reads
// the file's bytes once; the ratio (pass time) / (read time) is printed at
// the end, measured in the same run, after the number of heap allocations a
// steady-state pass makes.
//
// BM_ComponentPackingAlone is the part of the pass that is msgkit's: the
// 100 component messages packed, encoded and handed on from column texts
// split beforehand, with nothing read or parsed. Its ratio to the read is
// printed before the pass's, as the floor the file's parsing adds to;
// BM_CrossMarketParsingAlone is the rest: the file loaded and its record
// lines split into their fields, nothing packed.
//
// The pass against its contract floor is measured twice: over the same
// file every pass (as a day runs, the file written once), and over a file
// rewritten before every pass, which each pass loads and splits anew.
#include <benchmark/benchmark.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/line_scan.h"
#include "bench/ratio_main.h"
#include "bench/sdk_replay.h"
#include "bench/temp_folder.h"
#include "etf/read_etf.h"
#include "plugin/services/host_services.h"
#include "sdk/host_api.h"
#include "tests/support/map_config.h"

namespace {

constexpr int kFunds = 100;
constexpr int kRecords = 300;
constexpr int kEntry = 6;  // the cross-market entry follows the six built-in ones

struct GeneratedFile {
  std::filesystem::path dir;
  std::string path;
  testing_support::MapConfig config;
  size_t bytes = 0;
};

std::string FileText() {
  std::string text = "[FILEBEGIN]\r\nVersion=1.0\r\nFundNum=" + std::to_string(kFunds) +
                     "\r\nTradingDay=20261221\r\n";
  char line[160];
  for (int f = 0; f < kFunds; ++f) {
    std::snprintf(line, sizeof line,
                  "[FUNDBEGIN]\r\nFundID=%06d\r\nCreation=1\r\nRedemption=1\r\n"
                  "TotalRecordNum=%d\r\nCreationRedemptionUnit=1000000\r\n",
                  159900 + f, kRecords);
    text += line;
    text +=
        "MaxCashRatio=0.50000\r\nPublish=1\r\nEstimateCashComponent=-2418.36\r\n"
        "CashComponent=-1766.08\r\nNAVperCU=4021378.50\r\nNAV=4.0214\r\nTradingDay=20261221\r\n"
        "PreTradingDay=20261218\r\nCreationLimit=1000000000\r\nRedemptionLimit=1000000000\r\n"
        "[RECORDBEGIN]\r\n";
    for (int r = 0; r < kRecords; ++r) {
      const bool shanghai = r % 2 == 0;
      std::snprintf(
          line, sizeof line,
          shanghai ? "%d|%06d|\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0|%d|2|0.10000|%.2f|%.2f|XSHG\r\n"
                   : "%d|%06d|\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0|%d|1|0.10000|%.2f|%.2f|XSHE\r\n",
          r + 1, (shanghai ? 600000 : 1) + r, 100 * (r % 90 + 1), 1234.5 * r, 1200.25 * r);
      text += line;
    }
    text += "[RECORDEND]\r\n[FUNDEND]\r\n";
  }
  return text + "[FILEEND]\r\n";
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const bool written =
      out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out != nullptr) std::fclose(out);
  return written;
}

GeneratedFile& File() {
  static GeneratedFile file = [] {
    GeneratedFile g;
    g.dir = bench_support::NewTempFolder("vonmar-bench-szks-");
    g.path = (g.dir / "szks20261221.txt").string();
    const std::string text = FileText();
    WriteText(g.path, text);
    g.bytes = text.size();
    g.config.Set("etf", "count", std::to_string(kEntry + 1));
    g.config.Set("etf", "etfcode6", "SZKS");
    g.config.Set("etf", "exchangetype6", "3");
    g.config.Set("etf", "etfpath6", g.path);
    return g;
  }();
  return file;
}

void BM_ReadFileBytes(benchmark::State& state) {
  GeneratedFile& file = File();
  bench_support::ReadOneFile(state, file.path, file.bytes);
}

void BM_CrossMarketPass(benchmark::State& state) {
  GeneratedFile& file = File();
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  etf::CReadETF reader;
  if (reader.PrepareETFList(&file.config) != 0) {
    state.SkipWithError("PrepareETFList failed");
    return;
  }
  // The built-in entries have no file; the entry's two steps are run with
  // the cursor left on it.
  while (reader.cursor() != kEntry) reader.UpdateETF(0);
  // The first pass sizes the tables and buffers.
  reader.UpdateSZKSCodeInfo(0);
  reader.UpdateSZKSComponent(0);
  bench_support::g_messages = 0;
  const size_t allocations_before = bench_support::HeapCounter::allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.UpdateSZKSCodeInfo(0));
    benchmark::DoNotOptimize(reader.UpdateSZKSComponent(0));
  }
  if (bench_support::g_messages != static_cast<size_t>(state.iterations()) * 2 * kFunds) {
    state.SkipWithError("not every fund published both messages");
  }
  bench_support::NoteAllocationsPerPass(
      state, allocations_before, bench_support::HeapCounter::allocations,
      std::to_string(kFunds) + " funds, " + std::to_string(2 * kFunds) + " messages");
  state.counters["funds/s"] =
      benchmark::Counter(kFunds, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
  reader.ReleaseETFList();
  plugin::ClearCallbacks();
}

// The component rows of the generated file as the component step packs
// them: fields 2 to 9 of each record line (none of them empty, cut or
// padded with spaces), fund by fund.
std::vector<std::vector<std::string>> ComponentTexts() {
  std::vector<std::vector<std::string>> funds;
  const std::string text = FileText();
  bool in_block = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line == "[RECORDBEGIN]") {
      funds.emplace_back();
      in_block = true;
    } else if (line == "[RECORDEND]") {
      in_block = false;
    } else if (in_block) {
      size_t start = line.find('|') + 1;  // field 1 is not packed
      for (int field = 2; field <= 9; ++field) {
        const size_t bar = std::min(line.find('|', start), line.size());
        funds.back().push_back(line.substr(start, bar - start));
        start = bar + 1;
      }
    }
  }
  return funds;
}

void BM_ComponentPackingAlone(benchmark::State& state) {
  static const char* const kColumns[] = {"component_code_str",         "component_name_str",
                                         "component_amount_str",       "replace_flag_str",
                                         "replace_ratio_str",          "replace_balance_str",
                                         "redeem_replace_balance_str", "secu_market_code_str"};
  const std::vector<std::vector<std::string>> funds = ComponentTexts();
  std::vector<std::string> codes;
  for (int f = 0; f < kFunds; ++f) codes.push_back(std::to_string(159900 + f));
  sdk::IPacker* busi = NewPacker(sdk::kPackerVersion);
  sdk::IPacker* envelope = NewPacker(sdk::kPackerVersion);
  sdk::IESBMessage* message = NewESBMessage(0);
  busi->AddReference();
  envelope->AddReference();
  message->AddReference();
  size_t messages = 0;
  for (auto _ : state) {
    for (size_t f = 0; f < funds.size(); ++f) {
      busi->StartPacking();
      for (const char* column : kColumns) busi->DefineField(column, 'S', 255, 4);
      for (const std::string& value : funds[f]) busi->PutString(value.c_str());
      busi->PutString("delete");
      for (int c = 1; c < 8; ++c) busi->PutString("");
      busi->FinishPacking();
      envelope->StartPacking();
      envelope->DefineField("exchange_type", 'S', 255, 4);
      envelope->DefineField("stock_code", 'S', 255, 4);
      envelope->DefineField("channel_type", 'C', 255, 4);
      envelope->DefineField("busi_data", 'R', busi->GetPackedLength(), 4);
      envelope->PutChar('2');
      envelope->PutString(codes[f].c_str());
      envelope->PutChar('2');
      envelope->PutRaw(busi->GetPackedBuffer(), busi->GetPackedLength());
      envelope->FinishPacking();
      message->GetItem(sdk::kTagBusinessData)
          ->SetItemRaw(envelope->GetPackedBuffer(), envelope->GetPackedLength());
      message->GetItem(sdk::kTagFunction)->SetItemInteger(112206, 0);
      int length = 0;
      benchmark::DoNotOptimize(message->GetEncodedBuffer(&length));
      messages += length > 0;
    }
  }
  if (messages != static_cast<size_t>(state.iterations()) * kFunds) {
    state.SkipWithError("a component message was not encoded");
  }
  message->Release();
  envelope->Release();
  busi->Release();
}

// The pass's own part when the file changed: the file read and scanned for
// its lines and their values, and every record's values taken as the
// component step takes them, nothing packed.
void BM_CrossMarketParsingAlone(benchmark::State& state) {
  GeneratedFile& file = File();
  // Two files that differ in their first line's value, loaded in turn: a
  // load that found the bytes it holds would keep its tables.
  std::string text = FileText();
  text[text.find("Version=1.0") + 10] = '1';
  const std::string other = file.path + ".other";
  if (!WriteText(other, text)) {
    state.SkipWithError("the second file could not be written");
    return;
  }
  etf::SZKSFile szks;
  const char* values[etf::kSZKSRecordValues];
  bool first = true;
  for (auto _ : state) {
    szks.LoadSZKSETFFile(first ? file.path.c_str() : other.c_str());
    first = !first;
    for (size_t i = 0; i < szks.RecordLineCount(); ++i) {
      szks.RecordValues(i, values);
      benchmark::DoNotOptimize(values[7]);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}

// The pass and its contract floor back to back in each iteration: the floor
// reads the file's bytes, scans them once for lines and fields and replays
// the SDK calls of the real pass (its 200 messages, values split before).
// Both read the file on every pass, as the handler does. before_pass runs
// untimed before each pair; false stops the benchmark with an error.
template <typename BeforePass>
void PassThenFloor(benchmark::State& state, const char* label, BeforePass&& before_pass) {
  GeneratedFile& file = File();
  etf::CReadETF reader;
  if (reader.PrepareETFList(&file.config) != 0) {
    state.SkipWithError("PrepareETFList failed");
    return;
  }
  while (reader.cursor() != kEntry) reader.UpdateETF(0);
  bench_support::SdkReplay replay;
  if (!replay.Record([&] {
        reader.UpdateSZKSCodeInfo(0);
        reader.UpdateSZKSComponent(0);
      }) ||
      replay.messages() != 2 * kFunds) {
    state.SkipWithError("the pass's messages were not recorded");
    return;
  }
  plugin::RegisterCallback(sdk::kCallbackData,
                           reinterpret_cast<void*>(&bench_support::CountMessage));
  std::vector<char> bytes(file.bytes + 16);
  bench_support::PairedTimes times;
  bool ready = true;
  for (auto _ : state) {
    ready = ready && before_pass();
    times.TimeMeasured([&] {
      benchmark::DoNotOptimize(reader.UpdateSZKSCodeInfo(0));
      benchmark::DoNotOptimize(reader.UpdateSZKSComponent(0));
    });
    times.TimeBaseline([&] {
      std::FILE* in = std::fopen(file.path.c_str(), "rb");
      const size_t got = in != nullptr ? std::fread(bytes.data(), 1, bytes.size(), in) : 0;
      if (in != nullptr) std::fclose(in);
      benchmark::DoNotOptimize(bench_support::CountLinesAndFields(bytes, got));
      benchmark::DoNotOptimize(replay.Replay(&bench_support::CountMessage));
    });
  }
  if (!ready) state.SkipWithError("the file could not be rewritten");
  times.Note(state, label);
  reader.ReleaseETFList();
  plugin::ClearCallbacks();
}

void BM_CrossMarketPassThenFloor(benchmark::State& state) {
  PassThenFloor(state, "cross-market pass / contract floor", [] { return true; });
}

// The same pair when every pass finds the file rewritten: between two
// iterations, untimed, one byte near the file's end changes (the sequence
// field of the last record line, which no message carries), so each pass
// compares the whole file with the last one's bytes and then loads and
// splits it anew.
void BM_CrossMarketChangedFilePassThenFloor(benchmark::State& state) {
  const std::string& path = File().path;
  std::string text = FileText();
  const size_t last_record = text.rfind("\r\n" + std::to_string(kRecords) + "|");
  if (last_record == std::string::npos) {
    state.SkipWithError("no last record line");
    return;
  }
  PassThenFloor(state, "cross-market pass of a rewritten file / contract floor", [&] {
    char& digit = text[last_record + 2];
    digit = digit == '3' ? '4' : '3';
    return WriteText(path, text);
  });
  // The file as the other benchmarks read it.
  WriteText(path, FileText());
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossMarketParsingAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentPackingAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossMarketPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossMarketPassThenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossMarketChangedFilePassThenFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RatiosMain(
      argc, argv,
      {{"BM_CrossMarketParsingAlone", "BM_ReadFileBytes",
        "file loading and record splitting alone / read-bytes ratio"},
       {"BM_ComponentPackingAlone", "BM_ReadFileBytes",
        "msgkit component packing alone / read-bytes ratio"},
       {"BM_CrossMarketPass", "BM_ReadFileBytes", "pass / read-bytes ratio"}});
  std::filesystem::remove_all(File().dir);
  return result;
}
