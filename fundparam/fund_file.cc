/*
 * Reads a fund file into numbered lines, decides whether it may replace the table in use, and
 * sends packed records. A load goes through a spare table: the name is resolved, the file read and
 * checked for missing records, and only then are the tables swapped and the stamp, name and day
 * recorded. Until that swap an early return leaves the published table as it was. Sending needs
 * the packer and message that Prepare creates, and each send takes whatever the packer holds at
 * that moment.
 */
#include "fundparam/fund_file.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "text/numbers.h"
#include "text/text_copy.h"

namespace fundparam {
namespace {

using plugin::LogText;
using plugin::WriteLog;

// A Windows text-mode read ends at a Ctrl-Z byte: both builds take it as
// the end of the file.
constexpr char kCtrlZ = '\x1A';

}  // namespace

void FundLines::Clear() {
  bytes_.clear();
  spans_.clear();
  cut_line_ = 0;
}

FundLines::LoadResult FundLines::Load(const char* path) {
  // A FIFO or a device in place of the file would block the host's thread:
  // only a regular file is read. A read that fails (a folder given as the
  // file, say) counts as a file that cannot be opened.
  int error = 0;
  // Read into a local string, so a failed read returns with the lines held before still intact.
  std::string bytes;
  if (platform::ReadRegularFile(path, &bytes, &error) != 0) return LoadResult::kNotOpened;
  // The new file's lines replace every earlier line, also where the new
  // file is shorter.
  bytes_.swap(bytes);
  spans_.clear();
  cut_line_ = 0;

  const void* ctrl_z = std::memchr(bytes_.data(), kCtrlZ, bytes_.size());
  const size_t size =
      ctrl_z != nullptr ? static_cast<const char*>(ctrl_z) - bytes_.data() : bytes_.size();
  size_t pos = 0;
  while (pos < size) {
    // Each turn stores one line as offset and length: "ab\r\ncd" gives (0, 2) and (4, 2).
    const void* lf = std::memchr(bytes_.data() + pos, '\n', size - pos);
    const size_t end = lf != nullptr ? static_cast<const char*>(lf) - bytes_.data() : size;
    size_t length = end - pos;
    // The length test keeps an empty line from looking at the byte before its own start.
    if (lf != nullptr && length > 0 && bytes_[end - 1] == '\r') --length;
    if (lf == nullptr && length == 0) break;
    // Measured after the carriage return is dropped, so 4095 bytes followed by "\r\n" still fit.
    const bool cut = length > kMaxFundLineLength;
    if (cut) length = kMaxFundLineLength;
    // A NUL shortens the stored line only; the next line still starts after the line feed, so line
    // numbers do not shift.
    const void* nul = std::memchr(bytes_.data() + pos, '\0', length);
    if (nul != nullptr) length = static_cast<const char*>(nul) - (bytes_.data() + pos);
    spans_.push_back(Span{pos, length});
    if (cut) {
      // The line has just been added, so the size is its number counted from 1.
      cut_line_ = static_cast<int64_t>(spans_.size());
      break;
    }
    if (lf == nullptr) break;
    pos = end + 1;
  }
  return LoadResult::kLoaded;
}

std::string MissingRecords(const FundLines& lines, int64_t count_line, size_t record_length) {
  std::string missing;
  const auto count = lines.Line(count_line);
  if (!count) {
    plugin::LogText text;
    text << "缺少第" << static_cast<long long>(count_line) << "行的记录数";
    return text.str();
  }
  const int64_t n = fileutil::LeadingDigitsToInt(*count);
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t number = count_line + i;
    const auto line = lines.Line(number);
    plugin::LogText text;
    if (!line) {
      text << "记录数为" << static_cast<long long>(n) << ",缺少第" << static_cast<long long>(number)
           << "行起的记录";
      return text.str();
    }
    if (line->size() < record_length) {
      text << "第" << static_cast<long long>(number) << "行的记录只有"
           << static_cast<unsigned long long>(line->size()) << "字节,应至少"
           << static_cast<unsigned long long>(record_length) << "字节";
      return text.str();
    }
  }
  return missing;
}

int32_t RecordCount(const FundLines& lines, int64_t count_line) {
  const auto line = lines.Line(count_line);
  return line ? fileutil::LeadingDigitsToInt(*line) : 0;
}

bool SendFundRecord(sdk::IESBMessage& message, sdk::IPacker& packer) {
  return plugin::SendRecordSet(message, packer, sdk::kFunctionFundParam,
                               plugin::MessageFill::kPreparedThenRaw);
}

void PauseAfterMessage(int interval_ms) {
  if (interval_ms > 0) platform::SleepMs(interval_ms);
}

// After -2 the packer stays held, but Prepare leaves the handler unprepared; the next Create or
// the destructor releases it.
int FundObjects::Create(const char* kind) {
  // A second entry of the same code prepares the handler again: the
  // objects of the first would otherwise be lost.
  Release();
  if (!packer.Adopt(NewPacker(sdk::kPackerVersion))) {
    WriteLog(LogText() << kind << "文件获取版本号: " << sdk::kPackerVersion << ", 打包器失败!",
             plugin::kLogResource);
    return -1;
  }
  if (!message.Adopt(NewESBMessage(0))) {
    WriteLog(LogText() << kind << "获取ESB消息资源失败!", plugin::kLogResource);
    return -2;
  }
  return 0;
}

FundFileHandler::~FundFileHandler() {
  m_objects.Release();
  m_lines.Clear();
}

void FundFileHandler::SetPathAndPause(const char* path, int interval_time) {
  fileutil::CopyText(m_szFilePath, path != nullptr ? path : "");
  m_iIntervalTime = interval_time;
}

int FundFileHandler::Prepare() {
  // Cleared first, because Create releases the earlier objects even when it then fails; a stale 1
  // would call the handler prepared without them.
  m_iPrepared = 0;
  const int result = m_objects.Create(m_szKind);
  if (result != 0) return result;
  m_iPrepared = 1;
  return 0;
}

int FundFileHandler::Load(const FundLayout& layout, LoadWhen when) {
  try {
    return LoadFile(layout, when);
  } catch (const std::bad_alloc&) {
    m_lines.Clear();
    m_spare.Clear();
    WriteLog(LogText() << "[Load" << m_szKind << "File]读取" << m_szKind << "文件[" << m_szFilePath
                       << "]内存不足!",
             plugin::kLogResource);
    return 0;
  }
}

int FundFileHandler::LoadFile(const FundLayout& layout, LoadWhen when) {
  // The name is resolved in a copy, so m_szFilePath keeps its date patterns for the following
  // days.
  char name[kPathSize];
  fileutil::CopyText(name, m_szFilePath);
  if (fileutil::ResolveDatedName(name) != 0) {
    WriteLog(LogText() << "格式化" << m_szKind << "信息文件: " << name << ", 失败，错误代码: -1",
             plugin::kLogError);
    return -1;
  }
  m_watch.NextPass();
  // The stamp is taken before the read. If the file changes while it is being read, the recorded
  // stamp is already out of date and the next kChanged load reads it again.
  const fileutil::FileLook look = m_watch.Look(name);
  // Under kChanged a file that does not exist ends here without a log line; under kAlways the read
  // below fails and is logged.
  if (when == LoadWhen::kChanged &&
      (!look.stamp.exists || (look.stamp == m_loadedStamp && m_loadedName == name))) {
    return 0;
  }
  // Read beside the table, which stays until the new file is taken.
  if (m_spare.Load(name) != FundLines::LoadResult::kLoaded) {
    WriteLog(LogText() << "[Load" << m_szKind << "File]打开" << m_szKind << "文件[" << name
                       << "]失败,请确认路径!",
             plugin::kLogError);
    return 0;
  }
  // A cut line alone does not reject the file. Only when the count reaches lines after the cut, or
  // the cut leaves a record too short, does the check below find something missing.
  if (m_spare.cut_line() != 0) {
    m_watch.LogOnce(
        name,
        (LogText() << "[Load" << m_szKind << "File]" << m_szKind << "文件[" << name << "]第"
                   << static_cast<long long>(m_spare.cut_line()) << "行超过"
                   << static_cast<unsigned>(kMaxFundLineLength) << "字节,只保留该行前"
                   << static_cast<unsigned>(kMaxFundLineLength) << "字节,其后各行未读取!")
            .str(),
        plugin::kLogError);
  }
  const std::string missing = MissingRecords(m_spare, layout.count_line, layout.record_length);
  if (!missing.empty()) {
    LogText where;
    where << "[CDealC_" << m_szKind[1] << "::Load" << m_szKind << "File]";
    if (m_watch.Decide(name, look, where.str(), m_szKind, missing) ==
        fileutil::IncompleteFile::kHeld) {
      return 0;
    }
  }
  // The spans hold offsets, not pointers, so they stay valid when the byte strings change places.
  // The former table remains in m_spare until the next read.
  std::swap(m_lines, m_spare);
  m_loadedStamp = look.stamp;
  m_loadedName = name;
  // This must come before the copy: it brings m_szCurDate up to today, which then becomes the load
  // date.
  fileutil::DayChanged(m_days);  // refreshes the current day
  fileutil::CopyText(m_days.m_szLoadDate, fileutil::TextOf(m_days.m_szCurDate));
  return 0;
}

int FundFileHandler::Refresh(const FundLayout& layout) {
  // A load that was held or failed leaves the load date old, so DayChanged still reports a change
  // and the next pass reads with kAlways again.
  return Load(layout, DayChanged() != 0 ? LoadWhen::kAlways : LoadWhen::kChanged);
}

// The class and operation that publish, for the log texts: "CDealC_1::DealC1File".
namespace {
// The second character of kind is the class number: "C2" gives "[CDealC_2::DealC2File]".
LogText& Operation(LogText& text, const char* kind) {
  return text << "[CDealC_" << kind[1] << "::Deal" << kind << "File]";
}
}  // namespace

// The result tells Publish whether to go on. Missing objects would fail for every further record,
// so false ends the walk; a record whose message gives no bytes is skipped without a pause, and
// true lets the next one follow.
bool FundFileHandler::SendAndPause() {
  if (!m_objects.message || !m_objects.packer) {
    LogText text;
    Operation(text, m_szKind) << "指针m_p" << m_szKind << "ESBMessage或m_pPack" << m_szKind
                              << "为空!";
    WriteLog(text, plugin::kLogError);
    return false;
  }
  if (!SendFundRecord(*m_objects.message, *m_objects.packer)) {
    LogText text;
    Operation(text, m_szKind) << "取" << m_szKind << "消息编码数据失败,该记录未发送!";
    WriteLog(text, plugin::kLogError);
    return true;
  }
  PauseAfterMessage(m_iIntervalTime);
  return true;
}

void FundFileHandler::LogOutOfMemory() {
  LogText text;
  Operation(text, m_szKind) << "申请内存失败!";
  WriteLog(text, plugin::kLogResource);
}

void FundObjects::Release() {
  plugin::ReleasePacker(packer);
  message.Release();
}

}  // namespace fundparam
