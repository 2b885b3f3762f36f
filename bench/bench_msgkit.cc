// Packing and encoding with msgkit against a plain copy of the same bytes.
//
// Component: 1000 rows of 9 text columns packed as an inner record set,
// nested as "busi_data" in a one-row outer set and encoded as an ESB
// message, the way the ETF component message is built. CodeInfo: one row
// of 18 mixed columns. Each iteration also times a memcpy of the encoded
// message's length; the "ratio" counter is pack+encode time over memcpy
// time, both measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "sdk/msgkit_api.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kComponentRows = 1000;
constexpr int kComponentColumns = 9;

struct Objects {
  Objects()
      : busi(NewPacker(sdk::kPackerVersion)),
        outer(NewPacker(sdk::kPackerVersion)),
        message(NewESBMessage(0)) {
    busi->AddReference();
    outer->AddReference();
    message->AddReference();
  }
  ~Objects() {
    message->Release();
    outer->Release();
    busi->Release();
  }
  sdk::IPacker* busi;
  sdk::IPacker* outer;
  sdk::IESBMessage* message;
};

// The texts of the component rows, made once: codes, GBK names, amounts.
const std::vector<std::string>& ComponentTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    t.reserve(kComponentRows * kComponentColumns);
    for (int row = 0; row < kComponentRows; ++row) {
      t.push_back(std::to_string(600000 + row));
      t.push_back(row % 2 == 0 ? "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0" : "AIRPORT");
      t.push_back(std::to_string(100 * (row % 97 + 1)));
      t.push_back("1");
      t.push_back("0.10000");
      t.push_back(row % 3 == 0 ? "0" : "0.2");
      t.push_back(std::to_string(row) + ".5");
      t.push_back("");
      t.push_back("");
    }
    return t;
  }();
  return texts;
}

const void* PackAndEncodeComponent(Objects& o, int* length) {
  static const char* kNames[kComponentColumns] = {"stock_code",   "stock_name", "amount",
                                                  "replace_flag", "over_ratio", "replace_balance",
                                                  "creation_amt", "redeem_amt", "market"};
  const std::vector<std::string>& texts = ComponentTexts();
  sdk::IPacker* busi = o.busi;
  busi->StartPacking();
  for (const char* name : kNames) busi->DefineField(name, 'S', 255, 4);
  for (const std::string& text : texts) busi->PutString(text.c_str());
  busi->FinishPacking();

  sdk::IPacker* outer = o.outer;
  outer->StartPacking();
  outer->DefineField("exchange_type", 'S', 255, 4);
  outer->DefineField("stock_code", 'S', 255, 4);
  outer->DefineField("channel_type", 'C', 255, 4);
  outer->DefineField("busi_data", 'R', busi->GetPackedLength(), 4);
  outer->PutString("1");
  outer->PutString("510050");
  outer->PutChar('0');
  outer->PutRaw(busi->GetPackedBuffer(), busi->GetPackedLength());
  outer->FinishPacking();

  o.message->GetItem(sdk::kTagBusinessData)
      ->SetItemRaw(outer->GetPackedBuffer(), outer->GetPackedLength());
  o.message->GetItem(sdk::kTagFunction)->SetItemInteger(112206, 0);
  return o.message->GetEncodedBuffer(length);
}

const void* PackAndEncodeCodeInfo(Objects& o, int* length) {
  static const char kLetters[] = "SSCIFSSIIIIFFFSCSS";
  static const char* kNames[18] = {
      "exchange_type",  "stock_code",    "channel_type",  "exchange_unit", "cash_balance",
      "max_cash_ratio", "status",        "component_num", "publish",       "tradingday",
      "pretradingday",  "cashcomponent", "navpercu",      "nav",           "priv_component_num",
      "etfcode_type",   "allot_max",     "redeem_max"};
  sdk::IPacker* p = o.busi;
  o.message->PrepareMessage(0, 112205);
  p->StartPacking();
  for (int c = 0; c < 18; ++c) p->DefineField(kNames[c], kLetters[c], 255, 4);
  p->PutString("1");
  p->PutString("510050");
  p->PutChar('0');
  p->PutInteger(900000);
  p->PutDouble(53348.71);
  p->PutString("0.50000");
  p->PutChar('1');
  p->PutInteger(50);
  p->PutInteger(1);
  p->PutInteger(20261221);
  p->PutInteger(20261218);
  p->PutDouble(53246.71);
  p->PutDouble(2548887.71);
  p->PutDouble(2.832);
  p->PutString("50");
  p->PutChar('1');
  p->PutString("0");
  p->PutString("0");
  p->FinishPacking();
  o.message->GetItem(sdk::kTagBusinessData)->SetItemRaw(p->GetPackedBuffer(), p->GetPackedLength());
  return o.message->GetEncodedBuffer(length);
}

// Times pack+encode and, in the same iterations, a memcpy of as many bytes.
template <typename Build>
void RunAgainstMemcpy(benchmark::State& state, Build build, int rows) {
  Objects objects;
  int length = 0;
  build(objects, &length);  // warms the buffers to their steady size
  std::vector<char> copy_source(static_cast<size_t>(length), 'x');
  std::vector<char> copy_target(static_cast<size_t>(length));
  Clock::duration pack_time{};
  Clock::duration copy_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const void* bytes = build(objects, &length);
    benchmark::DoNotOptimize(bytes);
    const auto t1 = Clock::now();
    std::memcpy(copy_target.data(), copy_source.data(), copy_source.size());
    benchmark::DoNotOptimize(copy_target.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    pack_time += t1 - t0;
    copy_time += t2 - t1;
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = length;
  state.counters["ratio"] =
      copy_time.count() > 0 ? static_cast<double>(pack_time.count()) / copy_time.count() : 0.0;
}

void BM_ComponentPackEncode(benchmark::State& state) {
  RunAgainstMemcpy(state, PackAndEncodeComponent, kComponentRows);
}
BENCHMARK(BM_ComponentPackEncode);

void BM_CodeInfoPackEncode(benchmark::State& state) {
  RunAgainstMemcpy(state, PackAndEncodeCodeInfo, 1);
}
BENCHMARK(BM_CodeInfoPackEncode);

// Decoding the component message (nested record set included), with the
// same memcpy reference.
void BM_ComponentDecode(benchmark::State& state) {
  Objects objects;
  int length = 0;
  const void* bytes = PackAndEncodeComponent(objects, &length);
  const std::string encoded(static_cast<const char*>(bytes), static_cast<size_t>(length));
  std::vector<char> copy_target(encoded.size());
  Clock::duration decode_time{};
  Clock::duration copy_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    msgkit::Message message;
    const msgkit::DecodeStatus status =
        msgkit::DecodeMessage(encoded.data(), encoded.size(), &message);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(message);
    const auto t1 = Clock::now();
    std::memcpy(copy_target.data(), encoded.data(), encoded.size());
    benchmark::DoNotOptimize(copy_target.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    decode_time += t1 - t0;
    copy_time += t2 - t1;
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kComponentRows),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ratio"] =
      copy_time.count() > 0 ? static_cast<double>(decode_time.count()) / copy_time.count() : 0.0;
}
BENCHMARK(BM_ComponentDecode);

}  // namespace

BENCHMARK_MAIN();
