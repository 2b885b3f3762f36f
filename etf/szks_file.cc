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

// The lowest set bit of v (not 0).
int CountTrailingZeros(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(v);
#else
  int n = 0;
  for (; (v & 1) == 0; v >>= 1) ++n;
  return n;
#endif
}

// The lines of a file's bytes, found in one pass over them, a block of 64
// bytes at a time: each block is searched once for the bytes that end a
// line's text (carriage return, line feed, NUL) and for '[' (every marker
// starts with one), and the next line usually starts in the block the last
// one ended in.
class LineScanner {
 public:
  explicit LineScanner(std::string_view bytes) : bytes_(bytes) {}

  struct Line {
    size_t take;   // bytes of the file the line takes (with its line feed)
    size_t text;   // bytes of its text: up to its first CR, LF or NUL
    bool fed;      // it ends with a line feed
    bool bracket;  // its text holds a '['
  };
  // The line at pos, of at most room bytes (room > 0, within the bytes).
  Line Next(size_t pos, size_t room) {
    const size_t limit = pos + room;
    Line line{room, room, false, false};
    size_t at = pos;
    for (;;) {
      const Block& block = BlockAt(at);
      const size_t base = at - at % kBlock;
      const uint64_t from = ~uint64_t{0} << (at - base);
      const uint64_t below =
          limit - base >= kBlock ? ~uint64_t{0} : (uint64_t{1} << (limit - base)) - 1;
      const uint64_t stops = block.stops & from & below;
      if (stops != 0) {
        const size_t end = base + static_cast<size_t>(CountTrailingZeros(stops));
        line.text = end - pos;
        line.bracket =
            line.bracket || (block.brackets & from & ((uint64_t{1} << (end - base)) - 1)) != 0;
        break;
      }
      line.bracket = line.bracket || (block.brackets & from & below) != 0;
      at = base + kBlock;
      if (at >= limit) return line;
    }
    // The text ends at a CR, LF or NUL; the line at the next line feed.
    const size_t end = pos + line.text;
    size_t lf = limit;
    if (bytes_[end] == '\n') {
      lf = end;
    } else if (end + 1 < limit && bytes_[end + 1] == '\n') {
      lf = end + 1;  // CR LF
    } else if (end + 1 < limit) {
      const void* found = std::memchr(bytes_.data() + end + 1, '\n', limit - end - 1);
      if (found != nullptr)
        lf = static_cast<size_t>(static_cast<const char*>(found) - bytes_.data());
    }
    if (lf < limit) {
      line.take = lf + 1 - pos;
      line.fed = true;
    }
    return line;
  }

 private:
  static constexpr size_t kBlock = text::kLineBlockBytes;
  struct Block {
    size_t index = SIZE_MAX;
    uint64_t stops = 0;     // bit i: byte i of the block is CR, LF or NUL
    uint64_t brackets = 0;  // bit i: byte i is '['
  };

  const Block& BlockAt(size_t at) {
    const size_t index = at / kBlock;
    if (block_.index != index) {
      block_.index = index;
      const size_t base = index * kBlock;
      ClassifyBlock(bytes_.data() + base, std::min(kBlock, bytes_.size() - base), &block_);
    }
    return block_;
  }

  static void ClassifyBlock(const char* p, size_t n, Block* block) {
    const text::LineBlockMasks masks = text::ScanLineBlock<text::kBestForm>(p, n, '[');
    block->stops = masks.stops;
    block->brackets = masks.marks;
  }

  std::string_view bytes_;
  Block block_;
};

uint32_t HashKey(std::string_view key) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

void SZKSFile::Clear() {
  ClearTables();
  record_bytes_.clear();
}

void SZKSFile::ClearTables() {
  keys_.clear();
  key_bytes_.clear();
  std::fill(key_slots_.begin(), key_slots_.end(), -1);
  SZKSRecordLines.clear();
  fund_blocks_ = 0;
  begun_ = false;
  record_mode_ = false;
  ended_ = false;
  fund_ended_ = false;
}

int SZKSFile::LoadSZKSETFFile(const char* path) {
  ClearTables();
  path_.assign(path != nullptr ? path : "");
  if (path == nullptr || *path == '\0') {
    record_bytes_.clear();
    return -1;
  }
  // A FIFO or a folder fails here, without waiting, like a missing file.
  // The file is read at once into the bytes of the last pass (a file of the
  // same size is read over them without clearing them first), and its lines
  // are taken as reads of a line into a 1024-byte buffer take them: up to
  // and including a line feed, at most kMaxLineBytes bytes.
  int error = 0;
  const int read = platform::ReadRegularFile(path, &record_bytes_, &error);
  if (read < 0) {
    record_bytes_.clear();
    LogFileFailure("加载文件", path, error);
    return -2;
  }
  // The end is detected only by a read: a file whose last line has no line
  // feed ends with that line, one whose last line has one ends with a read
  // that returns nothing, which counts as a failed read unless "[FILEEND]"
  // came first. A failed read of the file fails the line it falls in.
  const std::string_view bytes = record_bytes_;
  const int read_error = read == 0 ? 0 : error;
  LineScanner scanner(bytes);
  size_t pos = 0;
  while (!ended_) {
    if (pos == bytes.size()) {
      LogFileFailure("读文件", path, read_error);
      return -3;
    }
    const size_t room = std::min(bytes.size() - pos, kMaxLineBytes);
    const LineScanner::Line line = scanner.Next(pos, room);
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
  SZKSRecordLines.push_back(Span{static_cast<uint32_t>(line.data() - record_bytes_.data()),
                                 static_cast<uint16_t>(line.size()), fund_blocks_});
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
