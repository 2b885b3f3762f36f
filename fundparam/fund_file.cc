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

// Reads the whole file into bytes; false on a read error (a folder given
// as the file, say), which counts as a file that cannot be opened.
bool ReadAll(std::FILE* file, std::string& bytes) {
  char chunk[64 * 1024];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
  return std::ferror(file) == 0;
}

}  // namespace

void FundLines::Clear() {
  bytes_.clear();
  spans_.clear();
}

FundLines::LoadResult FundLines::Load(const char* path, const char* kind) {
  // A FIFO or a device in place of the file would block the host's thread:
  // only a regular file is opened.
  int error = 0;
  std::FILE* file = platform::OpenRegularFile(path, &error);
  if (file == nullptr) return LoadResult::kNotOpened;
  std::string bytes;
  const bool read = ReadAll(file, bytes);
  std::fclose(file);
  if (!read) return LoadResult::kNotOpened;
  // The new file's lines replace every earlier line, also where the new
  // file is shorter.
  bytes_.swap(bytes);
  spans_.clear();

  const size_t size = bytes_.size();
  size_t pos = 0;
  while (pos < size) {
    const void* lf = std::memchr(bytes_.data() + pos, '\n', size - pos);
    const size_t end = lf != nullptr ? static_cast<const char*>(lf) - bytes_.data() : size;
    size_t length = end - pos;
    if (lf != nullptr && length > 0 && bytes_[end - 1] == '\r') --length;
    if (lf == nullptr && length == 0) break;
    const bool cut = length > kMaxFundLineLength;
    if (cut) length = kMaxFundLineLength;
    const void* nul = std::memchr(bytes_.data() + pos, '\0', length);
    if (nul != nullptr) length = static_cast<const char*>(nul) - (bytes_.data() + pos);
    spans_.push_back(Span{pos, length});
    if (cut) {
      WriteLog(LogText() << "[Load" << kind << "File]" << kind << "文件[" << path << "]第"
                         << static_cast<unsigned long long>(spans_.size()) << "行超过"
                         << static_cast<unsigned>(kMaxFundLineLength) << "字节,只保留该行前"
                         << static_cast<unsigned>(kMaxFundLineLength) << "字节,其后各行未读取!",
               plugin::kLogError);
      break;
    }
    if (lf == nullptr) break;
    pos = end + 1;
  }
  return LoadResult::kLoaded;
}

int LoadFundFile(const char* pattern, const char* kind, FundLines& lines,
                 fileutil::DayTracker& days) {
  char name[kPathSize];
  fileutil::CopyText(name, pattern != nullptr ? pattern : "");
  if (fileutil::ResolveDatedName(name) != 0) {
    WriteLog(LogText() << "格式化" << kind << "信息文件: " << name << ", 失败，错误代码: -1",
             plugin::kLogError);
    return -1;
  }
  if (lines.Load(name, kind) != FundLines::LoadResult::kLoaded) {
    WriteLog(LogText() << "[Load" << kind << "File]打开" << kind << "文件[" << name
                       << "]失败,请确认路径!",
             plugin::kLogError);
    return 0;
  }
  fileutil::DayChanged(days);  // refreshes the current day
  fileutil::CopyText(days.m_szLoadDate, fileutil::TextOf(days.m_szCurDate));
  return 0;
}

int32_t RecordCount(const FundLines& lines, int64_t count_line) {
  const auto line = lines.Line(count_line);
  return line ? fileutil::LeadingDigitsToInt(*line) : 0;
}

bool SendFundRecord(sdk::IESBMessage& message, sdk::IPacker& packer) {
  message.PrepareMessage(0, kFunctionFundParam);
  message.GetItem(sdk::kTagBusinessData)
      ->SetItemRaw(packer.GetPackedBuffer(), packer.GetPackedLength());
  int length = 0;
  const void* bytes = message.GetEncodedBuffer(&length);
  if (bytes == nullptr || length <= 0) return false;
  plugin::SendToHost(bytes, length);
  return true;
}

void PauseAfterMessage(int interval_ms) {
  if (interval_ms > 0) platform::SleepMs(interval_ms);
}

int FundObjects::Create(const char* kind) {
  // A second entry of the same code prepares the handler again: the
  // objects of the first would otherwise be lost.
  Release();
  if ((packer = NewPacker(sdk::kPackerVersion)) == nullptr) {
    WriteLog(LogText() << kind << "文件获取版本号: " << sdk::kPackerVersion << ", 打包器失败!",
             plugin::kLogResource);
    return -1;
  }
  packer->AddReference();
  if ((message = NewESBMessage(0)) == nullptr) {
    WriteLog(LogText() << kind << "获取ESB消息资源失败!", plugin::kLogResource);
    return -2;
  }
  message->AddReference();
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
  m_iPrepared = 0;
  const int result = m_objects.Create(kind_);
  if (result != 0) return result;
  m_iPrepared = 1;
  return 0;
}

int FundFileHandler::Load() {
  try {
    return LoadFundFile(m_szFilePath, kind_, m_lines, m_days);
  } catch (const std::bad_alloc&) {
    m_lines.Clear();
    WriteLog(LogText() << "[Load" << kind_ << "File]读取" << kind_ << "文件[" << m_szFilePath
                       << "]内存不足!",
             plugin::kLogResource);
    return 0;
  }
}

// The class and operation that publish, for the log texts: "CDealC_1::DealC1File".
namespace {
LogText& Operation(LogText& text, const char* kind) {
  return text << "[CDealC_" << kind[1] << "::Deal" << kind << "File]";
}
}  // namespace

bool FundFileHandler::SendAndPause() {
  if (m_objects.message == nullptr || m_objects.packer == nullptr) {
    LogText text;
    Operation(text, kind_) << "指针m_p" << kind_ << "ESBMessage或m_pPack" << kind_ << "为空!";
    WriteLog(text, plugin::kLogError);
    return false;
  }
  if (!SendFundRecord(*m_objects.message, *m_objects.packer)) {
    LogText text;
    Operation(text, kind_) << "取" << kind_ << "消息编码数据失败,该记录未发送!";
    WriteLog(text, plugin::kLogError);
    return true;
  }
  PauseAfterMessage(m_iIntervalTime);
  return true;
}

void FundFileHandler::LogOutOfMemory() {
  LogText text;
  Operation(text, kind_) << "申请内存失败!";
  WriteLog(text, plugin::kLogResource);
}

void FundObjects::Release() {
  if (packer != nullptr) {
    if (void* packed = packer->GetPackedBuffer()) packer->FreePackedBuffer(packed);
    packer->Release();
    packer = nullptr;
  }
  if (message != nullptr) {
    message->Release();
    message = nullptr;
  }
}

}  // namespace fundparam
