// Reading the Shenzhen cross-market ETF file into its key table and its
// record lines.
#include "etf/szks_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/kernels.h"

namespace etf {
namespace {

using plugin::LogText;
using plugin::WriteLog;

constexpr std::string_view kFileBegin = "[FILEBEGIN]";
constexpr std::string_view kFileEnd = "[FILEEND]";
constexpr std::string_view kFundBegin = "[FUNDBEGIN]";
constexpr std::string_view kFundEnd = "[FUNDEND]";
constexpr std::string_view kRecordBegin = "[RECORDBEGIN]";

bool Contains(std::string_view line, std::string_view marker) {
  return line.find(marker) != std::string_view::npos;
}

void LogFileFailure(const char* what, const char* path, int error) {
  WriteLog(LogText() << "LoadSZKSETFFile " << what << "[" << path << "]失败, 错误代码: " << error
                     << ", 错误原因: " << std::strerror(error),
           plugin::kLogError);
}

// The text a key is stored under: key, then "_" and the fund's number when
// fund > 0 (suffixed), written into stored. Its length, or 0 when it is
// longer than kMaxSZKSText: no such key is stored.
constexpr size_t kStoredKeySize = kMaxSZKSText + 1;
size_t StoredKey(std::string_view key, bool suffixed, int fund, char (&stored)[kStoredKeySize]) {
  if (key.size() > kMaxSZKSText) return 0;
  if (!key.empty()) std::memcpy(stored, key.data(), key.size());
  size_t length = key.size();
  if (!suffixed) return length;
  if (length + 1 > kMaxSZKSText) return 0;
  stored[length] = '_';
  // The digits as std::to_string writes them.
  const std::to_chars_result digits =
      std::to_chars(stored + length + 1, stored + kMaxSZKSText, fund);
  if (digits.ec != std::errc()) return 0;
  return static_cast<size_t>(digits.ptr - stored);
}

// The lowest set bit of v (not 0). A 32-bit target has no 64-bit count:
// there __builtin_ctzll is a call into libgcc, so the halves are counted.
int CountTrailingZeros(uint64_t v) {
#if (defined(__GNUC__) || defined(__clang__)) && UINTPTR_MAX > 0xFFFFFFFFu
  return __builtin_ctzll(v);
#elif defined(__GNUC__) || defined(__clang__)
  const auto low = static_cast<uint32_t>(v);
  return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<uint32_t>(v >> 32));
#else
  int n = 0;
  for (; (v & 1) == 0; v >>= 1) ++n;
  return n;
#endif
}

// The set bits of a 64-bit mask, lowest first. A 32-bit target keeps the
// mask as two words, each in one register, and counts each with its own
// instruction; 64-bit arithmetic there spills to the stack.
class SetBits {
 public:
  explicit SetBits(uint64_t bits)
#if UINTPTR_MAX > 0xFFFFFFFFu
      : bits_(bits) {
  }
  bool empty() const { return bits_ == 0; }
  // The lowest set bit, then cleared; not when empty.
  size_t Take() {
    const auto at = static_cast<size_t>(CountTrailingZeros(bits_));
    bits_ &= bits_ - 1;
    return at;
  }

 private:
  uint64_t bits_;
#else
      : low_(static_cast<uint32_t>(bits)), high_(static_cast<uint32_t>(bits >> 32)) {
  }
  bool empty() const { return (low_ | high_) == 0; }
  size_t Take() {
    if (low_ != 0) {
      const auto at = static_cast<size_t>(__builtin_ctz(low_));
      low_ &= low_ - 1;
      return at;
    }
    const auto at = static_cast<size_t>(32 + __builtin_ctz(high_));
    high_ &= high_ - 1;
    return at;
  }

 private:
  uint32_t low_;
  uint32_t high_;
#endif
};

// Bit i set for each byte i that follows an odd run of the bytes flagged in
// leads (runs end where a flag is clear; none continues from before bit 0).
// Adding a run's first bit carries through the run to the byte after it, so
// adding the first bits of the runs that start at odd positions leaves,
// outside the runs, exactly their ends; a run that starts at an odd
// position is odd when the byte after it stands at an odd position, the
// others when it stands at an even one.
uint64_t AfterOddLeadRuns(uint64_t leads) {
  constexpr uint64_t kOddPositions = 0xAAAAAAAAAAAAAAAAULL;
  const uint64_t shifted = leads << 1;
  const uint64_t after_runs = shifted & ~leads;
  const uint64_t odd_starts = leads & ~shifted & kOddPositions;
  const uint64_t after_odd_start_runs = (leads + odd_starts) & ~leads;
  return (after_runs & kOddPositions) ^ after_odd_start_runs;
}

// A line of the file's bytes at pos, of at most room bytes (room > 0,
// within the bytes), as a 1024-byte buffer takes it.
struct Line {
  size_t take;   // bytes of the file the line takes (with its line feed)
  size_t text;   // bytes of its text: up to its first CR, LF or NUL
  bool fed;      // it ends with a line feed
  bool bracket;  // its text holds a '[' (every marker starts with one)
};

Line NextLine(std::string_view bytes, size_t pos, size_t room) {
  const text::LineText found =
      text::FindLineText<text::kBestForm>(bytes.data() + pos, room, bytes.size() - pos, '[');
  Line line{room, found.length, false, found.marked};
  if (line.text == room) return line;
  // The text ends at a CR, LF or NUL; the line at the next line feed.
  const size_t limit = pos + room;
  const size_t end = pos + line.text;
  size_t lf = limit;
  if (bytes[end] == '\n') {
    lf = end;
  } else if (end + 1 < limit && bytes[end + 1] == '\n') {
    lf = end + 1;  // CR LF
  } else if (end + 1 < limit) {
    const void* found_lf = std::memchr(bytes.data() + end + 1, '\n', limit - end - 1);
    if (found_lf != nullptr)
      lf = static_cast<size_t>(static_cast<const char*>(found_lf) - bytes.data());
  }
  if (lf < limit) {
    line.take = lf + 1 - pos;
    line.fed = true;
  }
  return line;
}

// Four bytes at a time (the stored keys are 10 to 30 bytes), each step
// mixed so that the low bits the slots are taken from depend on all of them.
uint32_t HashKey(std::string_view key) {
  constexpr uint32_t kMultiplier = 0x9E3779B1u;
  uint32_t hash = 2166136261u ^ static_cast<uint32_t>(key.size());
  const char* p = key.data();
  size_t left = key.size();
  for (; left >= 4; p += 4, left -= 4) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 15;
  }
  uint32_t tail = 0;
  for (size_t i = 0; i < left; ++i) tail |= uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  hash = (hash ^ tail) * kMultiplier;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  return hash ^ (hash >> 13);
}

}  // namespace

void SZKSFile::Clear() {
  ClearTables();
  record_bytes_.clear();
  filled_whole_ = false;
}

void SZKSFile::ClearTables() {
  keys_.clear();
  key_bytes_.clear();
  std::fill(key_slots_.begin(), key_slots_.end(), -1);
  SZKSRecordLines.clear();
  values_used_ = 0;
  fund_blocks_ = 0;
  begun_ = false;
  record_mode_ = false;
  ended_ = false;
  fund_ended_ = false;
}

int SZKSFile::LoadSZKSETFFile(const char* path, platform::FileStamp* stamp) {
  if (stamp != nullptr) *stamp = platform::FileStamp{};
  path_.assign(path != nullptr ? path : "");
  if (path == nullptr || *path == '\0') {
    Clear();
    return -1;
  }
  // A FIFO or a folder fails here, without waiting, like a missing file.
  // The file is read over the bytes of the last pass: most passes read the
  // same bytes, and the tables they fill are the ones held, and so are the
  // load's result and its log line (a whole read has no error to report).
  int error = 0;
  bool same = false;
  const int read =
      platform::ReadRegularFileOver(path, &record_bytes_, &chunk_, &same, &error, stamp);
  if (read < 0) {
    Clear();
    LogFileFailure("加载文件", path, error);
    return -2;
  }
  if (same && filled_whole_) {
    if (filled_result_ == -3) LogFileFailure("读文件", path, 0);
    return filled_result_;
  }
  ClearTables();
  filled_result_ = FillTables(path, read, error);
  filled_whole_ = read == 0;
  return filled_result_;
}

int SZKSFile::FillTables(const char* path, int read, int error) {
  // The lines are taken as reads of a line into a 1024-byte buffer take
  // them: up to and including a line feed, at most kMaxLineBytes bytes.
  // The end is detected only by a read: a file whose last line has no line
  // feed ends with that line, one whose last line has one ends with a read
  // that returns nothing, which counts as a failed read unless "[FILEEND]"
  // came first. A failed read of the file fails the line it falls in.
  const std::string_view bytes = record_bytes_;
  const int read_error = read == 0 ? 0 : error;
  size_t pos = 0;
  while (!ended_) {
    if (pos == bytes.size()) {
      LogFileFailure("读文件", path, read_error);
      return -3;
    }
    const size_t room = std::min(bytes.size() - pos, kMaxLineBytes);
    const Line line = NextLine(bytes, pos, room);
    // A read that ran out of bytes before a line feed or a full buffer met
    // the end of the file.
    const bool at_end = !line.fed && room < kMaxLineBytes;
    if (at_end && read != 0) {
      LogFileFailure("读文件", path, read_error);
      return -3;
    }
    TakeLine(bytes.substr(pos, line.text), line.bracket);
    pos += line.take;
    if (at_end) break;
  }
  return 0;
}

void SZKSFile::TakeLine(std::string_view line, bool may_mark) {
  // Every marker starts with '[': a line without one is no marker.
  if (!begun_) {
    begun_ = may_mark && Contains(line, kFileBegin);
    return;
  }
  if (may_mark) {
    if (Contains(line, kFileEnd)) {
      ended_ = true;
      return;
    }
    if (Contains(line, kFundBegin)) {
      if (fund_blocks_ < INT_MAX) ++fund_blocks_;
      record_mode_ = false;
      fund_ended_ = false;
      return;
    }
    if (Contains(line, kFundEnd)) {
      record_mode_ = false;
      fund_ended_ = true;
      return;
    }
    if (Contains(line, kRecordBegin)) record_mode_ = true;
  }
  if (!record_mode_) {
    TakeKeyLine(line);
    return;
  }
  if (line.empty()) return;
  // The line is a stretch of the file's bytes.
  Span& span = SZKSRecordLines.emplace_back();
  span.offset = static_cast<uint32_t>(line.data() - record_bytes_.data());
  span.fund = fund_blocks_;
  span.values = kNotSplit;
  span.length = static_cast<uint16_t>(line.size());
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline uint64_t
SZKSFile::ShortLineSeparators(const char* line, size_t size, size_t readable) {
  const text::FieldEndMasks masks = text::ScanFieldEnds<text::kBestForm>(line, size, readable, '|');
  // A '|' is the second byte of a character when it follows an odd run of
  // lead bytes (a run reads as pairs from its first byte, and the byte
  // before a run, a separator or the line's start, ends a character) whose
  // last byte has a "|" character in its row (text::IsGbkPair). A line's
  // text holds no NUL: it was cut at its first.
  uint64_t bits = masks.ends & ~uint64_t{1};
  for (SetBits second(bits & AfterOddLeadRuns(masks.leads)); !second.empty();) {
    const size_t at = second.Take();
    if (text::IsGbkPipeLead(static_cast<unsigned char>(line[at - 1]))) bits &= ~(uint64_t{1} << at);
  }
  return bits;
}

void SZKSFile::SplitRecord(const char* line, size_t size, FieldStretches* fields) {
  // The fields as fileutil::SplitFields gives them (the tests hold the two
  // to each other): a separator at the line's first byte, or one that is
  // the second byte of a double-byte character (the field read from its
  // start), ends no field. Field k is length[k] bytes at start[k]; the
  // fields past the line's last separator are empty, at its end.
  uint16_t* const start = fields->start;
  uint16_t* const length = fields->length;
  if (size <= text::kFieldEndBlockBytes) {
    SetBits bits(ShortLineSeparators(line, size, size));
    size_t from = 0;
    for (int k = 0; k < kSZKSRecordFields; ++k) {
      const size_t end = bits.empty() ? size : bits.Take();
      start[k] = static_cast<uint16_t>(from);
      length[k] = static_cast<uint16_t>(end - from);
      from = end < size ? end + 1 : end;
    }
    return;
  }
  std::string_view split[kSZKSRecordFields];
  fileutil::SplitFields(std::string_view(line, size), '|', kSZKSRecordFields, split);
  for (int k = 0; k < kSZKSRecordFields; ++k) {
    start[k] = split[k].empty() ? static_cast<uint16_t>(size)
                                : static_cast<uint16_t>(split[k].data() - line);
    length[k] = static_cast<uint16_t>(split[k].size());
  }
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool
SZKSFile::TakeWholeValues(const char* line, size_t size, uint64_t separators, Span& span) {
  // The line as most lines are: at least eight separators, fields 2 to 9 of
  // at most kSZKSValueCut bytes, fields 6, 7 and 8 filled and field 9
  // without spaces at its ends. The values are then the fields as they
  // stand in the line, terminated where they end when they are taken.
  size_t ends[kSZKSRecordFields];
  SetBits bits(separators);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
  for (int k = 0; k < kSZKSRecordFields - 1; ++k) {
    if (bits.empty()) return false;
    ends[k] = bits.Take();
  }
  ends[8] = bits.empty() ? size : bits.Take();
  size_t longest = 0;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
  for (int k = 1; k < kSZKSRecordFields; ++k) longest |= ends[k] - ends[k - 1] - 1;
  if (longest > kSZKSValueCut) return false;
  // Fields 6, 7 and 8 filled: their separators are not next to each other.
  if (ends[5] == ends[4] + 1 || ends[6] == ends[5] + 1 || ends[7] == ends[6] + 1) return false;
  if (ends[8] != ends[7] + 1 && (line[ends[7] + 1] == ' ' || line[ends[8] - 1] == ' ')) {
    return false;
  }
  // The line holds at most kFieldEndBlockBytes bytes: every end fits a byte.
  for (int k = 0; k < kSZKSRecordFields; ++k) span.field_end[k] = static_cast<uint8_t>(ends[k]);
  span.values = kInLine;
  return true;
}

void SZKSFile::RecordValues(size_t i, const char* (&values)[kSZKSRecordValues]) {
  static_assert(kShortRecordLine == text::kFieldEndBlockBytes, "a short line is split in one look");
  Span& span = SZKSRecordLines[i];
  if (span.values == kNotSplit) SplitValues(span);
  if (span.values == kInLine) {
    // The line copied whole (one copy of a known size when the file has
    // its 64 bytes) and terminated in the copy where its fields end.
    const char* const line = record_bytes_.data() + span.offset;
    if (record_bytes_.size() - span.offset >= kShortRecordLine) {
      std::memcpy(line_copy_, line, kShortRecordLine);
    } else {
      std::memcpy(line_copy_, line, span.length);
    }
    // The ends held apart from the copy, which a byte store could change.
    uint8_t end[kSZKSRecordFields];
    std::memcpy(end, span.field_end, sizeof end);
    values[0] = line_copy_ + end[0] + 1;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
    for (int c = 1; c < kSZKSRecordValues; ++c) {
      line_copy_[end[c]] = '\0';
      values[c] = line_copy_ + end[c] + 1;
    }
    line_copy_[end[8]] = '\0';
    return;
  }
  const char* const first = value_bytes_.data() + span.values;
  values[0] = first;
  for (int c = 1; c < kSZKSRecordValues; ++c) values[c] = first + span.field_end[c - 1];
}

void SZKSFile::SplitValues(Span& span) {
  // Room for a line's values.
  constexpr size_t kRoom = kSZKSRecordValues * (kSZKSValueCut + 1);
  if (value_bytes_.size() - values_used_ < kRoom) {
    value_bytes_.resize(std::max(2 * value_bytes_.size(), values_used_ + kRoom));
  }
  const char* const line = record_bytes_.data() + span.offset;
  const size_t size = span.length;
  // The bytes after the line up to the file's end may be read too.
  const size_t readable = record_bytes_.size() - span.offset;
  if (size <= text::kFieldEndBlockBytes &&
      TakeWholeValues(line, size, ShortLineSeparators(line, size, readable), span)) {
    return;
  }
  FieldStretches fields;
  SplitRecord(line, size, &fields);
  const uint16_t* const start = fields.start;
  const uint16_t* const length = fields.length;
  const size_t first = values_used_;
  auto put = [&](int column, std::string_view value) {
    if (column > 0) span.field_end[column - 1] = static_cast<uint8_t>(values_used_ - first);
    if (!value.empty()) std::memcpy(&value_bytes_[values_used_], value.data(), value.size());
    value_bytes_[values_used_ + value.size()] = '\0';
    values_used_ += value.size() + 1;
  };
  // Field n's value, cut to kSZKSValueCut bytes at its last whole character.
  auto cut = [&](int n) {
    return text::WholeCharacters(std::string_view(line + start[n - 1], length[n - 1]),
                                 kSZKSValueCut);
  };
  auto cut_or_zero = [&](int n) { return length[n - 1] == 0 ? std::string_view("0") : cut(n); };
  put(0, cut(2));
  put(1, cut(3));
  put(2, cut(4));
  put(3, cut(5));
  put(4, cut_or_zero(6));
  put(5, cut_or_zero(7));
  // Field 8 falls back to field 7 as written, not to field 7's "0".
  put(6, cut(length[7] == 0 ? 7 : 8));
  // Field 9 is cut to 31 bytes like every other field, then trimmed.
  put(7, text::TrimSpaces(cut(9)));
  span.values = static_cast<uint32_t>(first);
}

void SZKSFile::TakeKeyLine(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key.empty() || value.empty() || key.size() > kMaxSZKSText || value.size() > kMaxSZKSText) {
    return;
  }
  char text[kStoredKeySize];
  const size_t length = StoredKey(key, fund_blocks_ > 0, fund_blocks_, text);
  if (length == 0) return;
  const std::string_view stored(text, length);
  const size_t value_offset = static_cast<size_t>(value.data() - record_bytes_.data());
  const size_t value_length = value.size();
  const uint32_t hash = HashKey(stored);
  size_t slot = FindSlot(stored, hash);
  if (slot < key_slots_.size() && key_slots_[slot] >= 0) {
    // A later key replaces an earlier one.
    Key& found = keys_[static_cast<size_t>(key_slots_[slot])];
    found.value_offset = value_offset;
    found.value_length = value_length;
    return;
  }
  if ((keys_.size() + 1) * 2 > key_slots_.size()) {
    GrowKeySlots();
    slot = FindSlot(stored, hash);
  }
  const size_t key_offset = key_bytes_.size();
  key_bytes_.append(stored);
  keys_.push_back(Key{key_offset, length, value_offset, value_length});
  key_slots_[slot] = static_cast<int32_t>(keys_.size() - 1);
}

size_t SZKSFile::FindSlot(std::string_view stored, uint32_t hash) const {
  if (key_slots_.empty()) return 0;
  const size_t mask = key_slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const int32_t index = key_slots_[slot];
    if (index < 0 || KeyText(keys_[static_cast<size_t>(index)]) == stored) return slot;
  }
}

void SZKSFile::GrowKeySlots() {
  size_t size = key_slots_.empty() ? 64 : key_slots_.size() * 2;
  key_slots_.assign(size, -1);
  const size_t mask = size - 1;
  for (size_t i = 0; i < keys_.size(); ++i) {
    size_t slot = HashKey(KeyText(keys_[i])) & mask;
    while (key_slots_[slot] >= 0) slot = (slot + 1) & mask;
    key_slots_[slot] = static_cast<int32_t>(i);
  }
}

std::string_view SZKSFile::GetSZKSValue(std::string_view key, int fund) const {
  char text[kStoredKeySize];
  const size_t length = StoredKey(key, fund >= 0, fund, text);
  if (length == 0 || key_slots_.empty()) return std::string_view();
  const std::string_view stored(text, length);
  const int32_t index = key_slots_[FindSlot(stored, HashKey(stored))];
  if (index < 0) return std::string_view();
  const Key& found = keys_[static_cast<size_t>(index)];
  return std::string_view(record_bytes_.data() + found.value_offset, found.value_length);
}

}  // namespace etf
