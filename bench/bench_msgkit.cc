// Packing, encoding and decoding with msgkit against the cost floors of the
// same work, each pair timed in the same iterations of one run.
//
// Component: 1000 rows of 9 text columns packed as an inner record set,
// nested as "busi_data" in a one-row outer set and encoded as an ESB
// message, the way the ETF component message is built. CodeInfo: one row
// of 18 mixed columns.
//
// The contract floor is a packer written here: the simplest that honours
// the packer contract (one virtual call per value, made through the SDK's
// interface on an object the compiler cannot see into, so the calls stay
// real calls as they are to msgkit's objects; a length and the bytes into a
// preallocated buffer, found and copied a word at a time; the row count at
// the end) plus the copies the contract forces: the inner set into the
// outer one (PutRaw) and the outer set into the message (SetItemRaw). The
// same packer with its calls devirtualised and inlined and its texts copied
// with strlen and memcpy (the floor of earlier runs, below what a caller of
// the SDK can reach) is printed for reference. memcpy is a plain copy of the
// encoded message's length.
//
// Decoding is timed against its floor too: following the encoded message's
// length prefixes alone, one dependent load per value, to the last byte.
// Every operator new is counted, so the allocations per message in the
// steady state are reported beside the times.
//
// The last lines printed are the ratios and the allocation counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "sdk/msgkit_api.h"

// Counts every allocation of the process (the library's included where its
// operator new calls resolve to the program's, as on Linux).
#include "bench/heap_counter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kComponentRows = 1000;
constexpr int kComponentColumns = 9;
// The floor's buffers: larger than any message here, allocated once.
constexpr size_t kFloorBufferBytes = 1 << 20;
// Buffers of the floor and of the memcpy reference start on cache lines,
// the best placement for their copies.
constexpr size_t kCacheLine = 64;

// A cache-line aligned byte buffer of a fixed size.
class AlignedBytes {
 public:
  explicit AlignedBytes(size_t size)
      : data_(static_cast<unsigned char*>(::operator new (size, std::align_val_t{kCacheLine}))),
        size_(size) {
    std::memset(data_, 'x', size_);
  }
  ~AlignedBytes() { ::operator delete (data_, std::align_val_t{kCacheLine}); }
  AlignedBytes(const AlignedBytes&) = delete;
  AlignedBytes& operator=(const AlignedBytes&) = delete;
  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char* data_;
  size_t size_;
};

void Store32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Whether a word of 8 bytes holds a zero byte; the lowest such byte's bit 7
// is the lowest bit set.
constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
inline uint64_t ZeroBytes(uint64_t word) { return (word - kLowBits) & ~word & kHighBits; }

// Copies the NUL-terminated text to `to` and returns its length, eight
// bytes at a time: the words are read at 8-byte aligned addresses (so never
// from a page past the one the NUL is in) and written whole, up to 7 bytes
// past the text's end (the floor's buffer has room).
inline size_t CopyTextByWords(const char* text, unsigned char* to) {
  const char* p = text;
  while (reinterpret_cast<uintptr_t>(p) % 8 != 0) {
    if (*p == '\0') return static_cast<size_t>(p - text);
    *to++ = static_cast<unsigned char>(*p++);
  }
  for (;;) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    std::memcpy(to, &word, 8);
    const uint64_t zeros = ZeroBytes(word);
    if (zeros != 0) return static_cast<size_t>(p - text) + (__builtin_ctzll(zeros) >> 3);
    p += 8;
    to += 8;
  }
}

enum class TextCopy { kWords, kStrlenMemcpy };

// The floor packer: the same bytes as msgkit's for text, char and raw
// columns, with nothing beyond what the contract asks.
template <TextCopy kCopy>
class FloorPacker final : public sdk::IPacker {
 public:
  FloorPacker() : buffer_(kFloorBufferBytes) {}
  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI AddReference() override { return 1; }
  int VM_WINAPI Release() override { return 0; }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI StartPacking() override {
    size_ = 16;
    columns_ = 0;
    values_ = 0;
    return 0;
  }
  int VM_WINAPI Reserved5() override { return -1; }
  int VM_WINAPI DefineField(const char* name, char type, int width, int scale) override {
    const size_t n = std::strlen(name);
    unsigned char* at = buffer_.data() + size_;
    Store32(at, static_cast<uint32_t>(n));
    std::memcpy(at + 4, name, n);
    at[4 + n] = static_cast<unsigned char>(type);
    Store32(at + 5 + n, static_cast<uint32_t>(width));
    Store32(at + 9 + n, static_cast<uint32_t>(scale));
    size_ += 13 + n;
    ++columns_;
    row_count_at_ = size_;  // the row count follows the last column
    return 0;
  }
  int VM_WINAPI PutString(const char* text) override {
    if (kCopy == TextCopy::kStrlenMemcpy) return PutRaw(text, static_cast<int>(std::strlen(text)));
    OpenRows();
    unsigned char* at = buffer_.data() + size_;
    const size_t length = CopyTextByWords(text, at + 4);
    Store32(at, static_cast<uint32_t>(length));
    size_ += 4 + length;
    ++values_;
    return 0;
  }
  int VM_WINAPI PutInteger(int) override { return -1; }
  int VM_WINAPI PutDouble(double) override { return -1; }
  int VM_WINAPI PutChar(char value) override {
    OpenRows();
    buffer_.data()[size_++] = static_cast<unsigned char>(value);
    ++values_;
    return 0;
  }
  int VM_WINAPI PutRaw(const void* data, int length) override {
    OpenRows();
    unsigned char* at = buffer_.data() + size_;
    Store32(at, static_cast<uint32_t>(length));
    std::memcpy(at + 4, data, static_cast<size_t>(length));
    size_ += 4 + static_cast<size_t>(length);
    ++values_;
    return 0;
  }
  int VM_WINAPI FinishPacking() override {
    OpenRows();
    unsigned char* at = buffer_.data();
    std::memcpy(at, "MKRS\x01\x00\x00\x00", 8);
    Store32(at + 8, static_cast<uint32_t>(size_));
    Store32(at + 12, columns_);
    Store32(at + row_count_at_, columns_ != 0 ? values_ / columns_ : 0);
    return 0;
  }
  void* VM_WINAPI GetPackedBuffer() override { return buffer_.data(); }
  int VM_WINAPI GetPackedLength() override { return static_cast<int>(size_); }
  int VM_WINAPI Reserved15() override { return -1; }
  int VM_WINAPI Reserved16() override { return -1; }
  int VM_WINAPI Reserved17() override { return -1; }
  int VM_WINAPI Reserved18() override { return -1; }
  int VM_WINAPI FreePackedBuffer(void*) override { return 0; }

 private:
  // Room for the row count before the first value.
  void OpenRows() {
    if (size_ == row_count_at_) size_ += 4;
  }

  AlignedBytes buffer_;
  size_t size_ = 16;
  size_t row_count_at_ = 16;
  uint32_t columns_ = 0;
  uint32_t values_ = 0;
};

// The floor's message: the header, the function item and the raw item
// written around one copy of the packed set, whose bytes start on a cache
// line.
class FloorMessage {
 public:
  FloorMessage() : buffer_(kFloorBufferBytes) {}
  const void* Encode(const void* set, int set_length, int function, int* length) {
    unsigned char* payload = buffer_.data() + kFront;
    std::memcpy(payload, set, static_cast<size_t>(set_length));
    unsigned char* at = payload - 9 - 13 - 16;
    std::memcpy(at, "MKES\x01\x00\x00\x00", 8);
    *length = 16 + 13 + 9 + set_length;
    Store32(at + 8, static_cast<uint32_t>(*length));
    Store32(at + 12, 2);
    Store32(at + 16, 5);
    at[20] = 'I';
    Store32(at + 21, static_cast<uint32_t>(function));
    Store32(at + 25, 0);
    Store32(at + 29, 8);
    at[33] = 'R';
    Store32(at + 34, static_cast<uint32_t>(set_length));
    return at;
  }

 private:
  static constexpr size_t kFront = 128;
  AlignedBytes buffer_;
};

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

const char* const kComponentNames[kComponentColumns] = {
    "stock_code",      "stock_name",   "amount",     "replace_flag", "over_ratio",
    "replace_balance", "creation_amt", "redeem_amt", "market"};

// The component rows into busi and the one-row wrapper into outer, through
// the packer contract only.
void PackComponent(sdk::IPacker* busi, sdk::IPacker* outer) {
  const std::vector<std::string>& texts = ComponentTexts();
  busi->StartPacking();
  for (const char* name : kComponentNames) busi->DefineField(name, 'S', 255, 4);
  for (const std::string& text : texts) busi->PutString(text.c_str());
  busi->FinishPacking();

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
}

const void* PackAndEncodeComponent(Objects& o, int* length) {
  PackComponent(o.busi, o.outer);
  o.message->GetItem(sdk::kTagBusinessData)
      ->SetItemRaw(o.outer->GetPackedBuffer(), o.outer->GetPackedLength());
  o.message->GetItem(sdk::kTagFunction)->SetItemInteger(112206, 0);
  return o.message->GetEncodedBuffer(length);
}

// The floor: its packers reached through the SDK's interface only, on
// objects whose type the compiler is not shown (so every call is a real
// virtual call, as a caller of msgkit makes).
struct Floor {
  Floor() : busi(Hidden(&busi_object)), outer(Hidden(&outer_object)) {}
  static sdk::IPacker* Hidden(sdk::IPacker* packer) {
    benchmark::DoNotOptimize(packer);
    return packer;
  }
  FloorPacker<TextCopy::kWords> busi_object;
  FloorPacker<TextCopy::kWords> outer_object;
  sdk::IPacker* busi;
  sdk::IPacker* outer;
  FloorMessage message;
};

const void* FloorComponent(Floor& f, int* length) {
  PackComponent(f.busi, f.outer);
  return f.message.Encode(f.outer->GetPackedBuffer(), f.outer->GetPackedLength(), 112206, length);
}

// The floor of earlier runs: the same packer with its calls devirtualised
// and inlined (the compiler sees its type) and strlen + memcpy copies.
struct InlinedFloor {
  FloorPacker<TextCopy::kStrlenMemcpy> busi;
  FloorPacker<TextCopy::kStrlenMemcpy> outer;
  FloorMessage message;
};

const void* InlinedFloorComponent(InlinedFloor& f, int* length) {
  PackComponent(&f.busi, &f.outer);
  return f.message.Encode(f.outer.GetPackedBuffer(), f.outer.GetPackedLength(), 112206, length);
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

// What the component benchmarks measured, printed after the run.
struct Figures {
  double pack_over_floor = 0;
  double pack_over_inlined_floor = 0;
  double decode_over_chain = 0;
  double pack_over_memcpy = 0;
  double pack_allocations = -1;
  double decode_over_memcpy = 0;
  double decode_allocations = -1;
  double owned_decode_over_memcpy = 0;
  double owned_decode_allocations = -1;
};
Figures g_figures;

double Ratio(Clock::duration a, Clock::duration b) {
  return b.count() > 0 ? static_cast<double>(a.count()) / static_cast<double>(b.count()) : 0.0;
}

// Times a plain copy of n bytes between two cache-line aligned buffers.
class CopyReference {
 public:
  explicit CopyReference(size_t n) : from_(n), to_(n) {}
  Clock::duration Time() {
    const auto t0 = Clock::now();
    std::memcpy(to_.data(), from_.data(), from_.size());
    benchmark::DoNotOptimize(to_.data());
    benchmark::ClobberMemory();
    return Clock::now() - t0;
  }

 private:
  AlignedBytes from_;
  AlignedBytes to_;
};

// msgkit's component pack+encode, the floor's and a memcpy, in the same
// iterations; the steady state is reached by one message before timing.
void BM_ComponentPackEncode(benchmark::State& state) {
  Objects objects;
  Floor floor;
  InlinedFloor inlined;
  int length = 0;
  int floor_length = 0;
  int inlined_length = 0;
  const void* packed = PackAndEncodeComponent(objects, &length);
  const std::string message(static_cast<const char*>(packed), static_cast<size_t>(length));
  const void* floor_bytes = FloorComponent(floor, &floor_length);
  InlinedFloorComponent(inlined, &inlined_length);
  if (floor_length != length || inlined_length != length ||
      std::memcmp(floor_bytes, message.data(), message.size()) != 0) {
    state.SkipWithError("the floor's message is not msgkit's");
    return;
  }
  CopyReference copy(static_cast<size_t>(length));
  Clock::duration pack_time{};
  Clock::duration floor_time{};
  Clock::duration inlined_time{};
  Clock::duration copy_time{};
  size_t allocations = 0;
  for (auto _ : state) {
    const size_t before = bench_support::HeapCounter::allocations;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(PackAndEncodeComponent(objects, &length));
    const auto t1 = Clock::now();
    allocations += bench_support::HeapCounter::allocations - before;
    benchmark::DoNotOptimize(FloorComponent(floor, &floor_length));
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(InlinedFloorComponent(inlined, &inlined_length));
    const auto t3 = Clock::now();
    pack_time += t1 - t0;
    floor_time += t2 - t1;
    inlined_time += t3 - t2;
    copy_time += copy.Time();
  }
  g_figures.pack_over_floor = Ratio(pack_time, floor_time);
  g_figures.pack_over_inlined_floor = Ratio(pack_time, inlined_time);
  g_figures.pack_over_memcpy = Ratio(pack_time, copy_time);
  g_figures.pack_allocations =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["bytes"] = length;
  state.counters["floor_ratio"] = g_figures.pack_over_floor;
  state.counters["memcpy_ratio"] = g_figures.pack_over_memcpy;
  state.counters["allocs_per_msg"] = g_figures.pack_allocations;
  // Pack+encode time over the values put, the figure PutString dominates.
  state.counters["ns_per_value"] =
      std::chrono::duration<double, std::nano>(pack_time).count() /
      (static_cast<double>(state.iterations()) * (kComponentRows * kComponentColumns + 4));
}
BENCHMARK(BM_ComponentPackEncode);

void BM_CodeInfoPackEncode(benchmark::State& state) {
  Objects objects;
  int length = 0;
  PackAndEncodeCodeInfo(objects, &length);
  CopyReference copy(static_cast<size_t>(length));
  Clock::duration pack_time{};
  Clock::duration copy_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(PackAndEncodeCodeInfo(objects, &length));
    pack_time += Clock::now() - t0;
    copy_time += copy.Time();
  }
  state.counters["bytes"] = length;
  state.counters["memcpy_ratio"] = Ratio(pack_time, copy_time);
}
BENCHMARK(BM_CodeInfoPackEncode);

// The encoded component message, made once.
const std::string& EncodedComponent() {
  static const std::string encoded = [] {
    Objects objects;
    int length = 0;
    const void* bytes = PackAndEncodeComponent(objects, &length);
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
  }();
  return encoded;
}

uint32_t Load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The decode floor: the encoded bytes walked by their length prefixes alone.
// A record set is its 16-byte header (magic, size, column count), each
// column's name length, name, type, width and scale, the row count, then
// its values row by row: a text or raw value its length and bytes (a raw
// value that is itself a record set walked in turn), a char one byte. The
// values seen and the sum of their lengths are counted, so that nothing of
// the walk can be left out. Null when the bytes are not that.
struct Chain {
  size_t values = 0;
  size_t bytes = 0;
};
constexpr int kMaxFloorColumns = 32;

const unsigned char* FollowSet(const unsigned char* p, const unsigned char* end, Chain* chain) {
  if (end - p < 16 || std::memcmp(p, "MKRS", 4) != 0) return nullptr;
  const uint32_t columns = Load32(p + 12);
  if (columns > kMaxFloorColumns) return nullptr;
  p += 16;
  char types[kMaxFloorColumns];
  bool all_text = true;
  for (uint32_t c = 0; c < columns; ++c) {
    p += 4 + Load32(p);
    types[c] = static_cast<char>(*p);
    all_text &= types[c] == 'S';
    p += 9;
  }
  uint32_t rows = Load32(p);
  const size_t values = static_cast<size_t>(rows) * columns;
  p += 4;
  size_t bytes = 0;
  if (all_text) {
    // Lengths and bytes, nothing else: the chain itself.
    for (size_t v = 0; v < values; ++v) {
      const uint32_t length = Load32(p);
      bytes += length;
      p += 4 + length;
    }
    rows = 0;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      if (types[c] == 'C') {
        ++p;
        continue;
      }
      const uint32_t length = Load32(p);
      bytes += length;
      if (types[c] == 'R' && length >= 16 && std::memcmp(p + 4, "MKRS", 4) == 0) {
        if (FollowSet(p + 4, p + 4 + length, chain) != p + 4 + length) return nullptr;
      }
      p += 4 + length;
    }
  }
  chain->values += values;
  chain->bytes += bytes;
  return p <= end ? p : nullptr;
}

// The message: its 16-byte header (magic, size, item count), then each item's
// tag and type: an integer item its value and index, a raw item its length
// and bytes (the record set).
bool FollowMessage(const unsigned char* p, size_t size, Chain* chain) {
  const unsigned char* end = p + size;
  if (size < 16 || std::memcmp(p, "MKES", 4) != 0) return false;
  const uint32_t items = Load32(p + 12);
  p += 16;
  for (uint32_t i = 0; i < items; ++i) {
    const char type = static_cast<char>(p[4]);
    p += 5;
    ++chain->values;
    if (type == 'I') {
      p += 8;
    } else if (type == 'R') {
      const uint32_t length = Load32(p);
      if (FollowSet(p + 4, p + 4 + length, chain) != p + 4 + length) return false;
      p += 4 + length;
    } else {
      return false;
    }
  }
  return p == end;
}

// Decoding the component message (nested record set included) with one
// reused decoder, against a memcpy of the message and the walk of its
// length prefixes.
template <typename Decode>
void RunDecode(benchmark::State& state, Decode decode, double* over_memcpy, double* per_message,
               double* over_chain = nullptr) {
  const std::string& encoded = EncodedComponent();
  AlignedBytes input(encoded.size());
  std::memcpy(input.data(), encoded.data(), encoded.size());
  CopyReference copy(encoded.size());
  if (decode(input.data(), input.size()) != msgkit::DecodeStatus::kOk) {
    state.SkipWithError("the component message does not decode");
  }
  Chain chain;
  if (!FollowMessage(input.data(), input.size(), &chain) ||
      chain.values != 2 + 4 + kComponentRows * kComponentColumns) {
    state.SkipWithError("the length chain does not walk the message");
    return;
  }
  Clock::duration decode_time{};
  Clock::duration copy_time{};
  Clock::duration chain_time{};
  size_t allocations = 0;
  for (auto _ : state) {
    if (over_chain != nullptr) {
      Chain walked;
      const auto t2 = Clock::now();
      benchmark::DoNotOptimize(FollowMessage(input.data(), input.size(), &walked));
      benchmark::DoNotOptimize(walked);
      chain_time += Clock::now() - t2;
    }
    const size_t before = bench_support::HeapCounter::allocations;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(decode(input.data(), input.size()));
    const auto t1 = Clock::now();
    decode_time += t1 - t0;
    allocations += bench_support::HeapCounter::allocations - before;
    copy_time += copy.Time();
  }
  if (over_chain != nullptr) *over_chain = Ratio(decode_time, chain_time);
  *over_memcpy = Ratio(decode_time, copy_time);
  *per_message = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["memcpy_ratio"] = *over_memcpy;
  state.counters["allocs_per_msg"] = *per_message;
}

// The reader's views: what a host walking the values reads.
void BM_ComponentDecode(benchmark::State& state) {
  msgkit::MessageReader reader;
  RunDecode(
      state, [&reader](const void* data, size_t size) { return reader.Decode(data, size); },
      &g_figures.decode_over_memcpy, &g_figures.decode_allocations, &g_figures.decode_over_chain);
}
BENCHMARK(BM_ComponentDecode);

// Owned copies of every value (DecodeMessage), for reference.
void BM_ComponentDecodeOwned(benchmark::State& state) {
  msgkit::Message message;
  RunDecode(
      state,
      [&message](const void* data, size_t size) {
        return msgkit::DecodeMessage(data, size, &message);
      },
      &g_figures.owned_decode_over_memcpy, &g_figures.owned_decode_allocations);
}
BENCHMARK(BM_ComponentDecodeOwned);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.pack_allocations >= 0) {
    std::printf("component pack+encode allocations per message: %.2f\n", f.pack_allocations);
  }
  if (f.owned_decode_allocations >= 0) {
    std::printf("component decode to owned values allocations per message: %.2f\n",
                f.owned_decode_allocations);
    std::printf("component decode to owned values / memcpy: %.2f\n", f.owned_decode_over_memcpy);
  }
  if (f.decode_allocations >= 0) {
    std::printf("component decode allocations per message: %.2f\n", f.decode_allocations);
  }
  if (f.pack_allocations >= 0) {
    std::printf("component pack+encode / memcpy: %.2f\n", f.pack_over_memcpy);
    std::printf(
        "component pack+encode / devirtualised strlen+memcpy packer (the earlier floor): "
        "%.2f\n",
        f.pack_over_inlined_floor);
    std::printf("component pack+encode / contract floor: %.2f\n", f.pack_over_floor);
  }
  if (f.decode_allocations >= 0) {
    std::printf("component decode / memcpy: %.2f\n", f.decode_over_memcpy);
    std::printf("component decode / length-chain floor: %.2f\n", f.decode_over_chain);
  }
  return 0;
}
