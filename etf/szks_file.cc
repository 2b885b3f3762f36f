// Reading the Shenzhen cross-market ETF file into its key table and its
// record lines.
#include "etf/szks_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/platform.h"
#include "plugin/services/host_services.h"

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

}  // namespace

void SZKSFile::Clear() {
  SZKSKeyTable.clear();
  SZKSRecordLines.clear();
  record_bytes_.clear();
  fund_blocks_ = 0;
  begun_ = false;
  record_mode_ = false;
  ended_ = false;
}

int SZKSFile::LoadSZKSETFFile(const char* path) {
  Clear();
  path_.assign(path != nullptr ? path : "");
  if (path == nullptr || *path == '\0') return -1;
  // A FIFO or a folder fails here, without waiting, like a missing file.
  // The file is read at once, and its lines are taken as reads of a line
  // into a 1024-byte buffer take them: up to and including a line feed, at
  // most kMaxLineBytes bytes.
  int error = 0;
  const int read = platform::ReadRegularFile(path, &record_bytes_, &error);
  if (read < 0) {
    LogFileFailure("加载文件", path, error);
    return -2;
  }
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
    const void* lf = std::memchr(bytes.data() + pos, '\n', room);
    const size_t take =
        lf != nullptr ? static_cast<const char*>(lf) - (bytes.data() + pos) + 1 : room;
    // A read that ran out of bytes before a line feed or a full buffer met
    // the end of the file.
    const bool at_end = lf == nullptr && room < kMaxLineBytes;
    if (at_end && read != 0) {
      LogFileFailure("读文件", path, read_error);
      return -3;
    }
    // The line ends at its first carriage return, line feed or NUL byte.
    const std::string_view chunk = bytes.substr(pos, take);
    size_t end = 0;
    while (end < chunk.size() && chunk[end] != '\r' && chunk[end] != '\n' && chunk[end] != '\0') {
      ++end;
    }
    TakeLine(chunk.substr(0, end));
    pos += take;
    if (at_end) break;
  }
  return 0;
}

void SZKSFile::TakeLine(std::string_view line) {
  // Every marker starts with '[': most lines are decided by one scan.
  const bool may_mark = line.find('[') != std::string_view::npos;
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
      return;
    }
    if (Contains(line, kFundEnd)) {
      record_mode_ = false;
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
  SZKSRecordLines.push_back(
      Span{static_cast<size_t>(line.data() - record_bytes_.data()), line.size(), fund_blocks_});
}

void SZKSFile::TakeKeyLine(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key.empty() || value.empty() || key.size() > kMaxSZKSText || value.size() > kMaxSZKSText) {
    return;
  }
  std::string stored(key);
  if (fund_blocks_ > 0) {
    stored += '_';
    stored += std::to_string(fund_blocks_);
    if (stored.size() > kMaxSZKSText) return;
  }
  SZKSKeyTable[std::move(stored)].assign(value);
}

std::string_view SZKSFile::GetSZKSValue(std::string_view key, int fund) const {
  std::string stored(key);
  if (fund >= 0) {
    stored += '_';
    stored += std::to_string(fund);
  }
  const auto found = SZKSKeyTable.find(stored);
  return found != SZKSKeyTable.end() ? std::string_view(found->second) : std::string_view();
}

}  // namespace etf
