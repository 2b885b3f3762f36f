// The announcement file handler: preparation, the analyzer connection, the
// daily file check, publishing and release.
#include "sfpm/deal_sfpm.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "sdk/business_messages.h"
#include "text/bytes.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/kernels.h"
#include "text/numbers.h"
#include "text/text_copy.h"

namespace sfpm {
namespace {

using plugin::LogText;
using plugin::WriteLog;

// The most of the analyzer's reason text a log line carries.
constexpr size_t kMaxAnalyzerReasonBytes = 255;

// A column: its name, the record's field, whether spaces are kept.
struct Column {
  const char* column;
  const char* field;
  bool keep_spaces;
};
constexpr Column kOuterColumns[] = {
    {"main_stockcode", "FundInstrumentID", false},
    {"stock_name", "FundName", false},
    {"lof_type", "FundType", false},
    {"mergesplit_unit", "PartitionMergeUnit", false},
    {"mergesplit_amount", "MasterRatio", false},
    {"min_mergeamount", "MergeLowerLimit", false},
    {"min_splitamount", "PartitionLowerLimit", false},
    {"en_business_status", "BusinessStatus", true},
    {"row_count", "NoInstruments", false},
};
constexpr char kCountField[] = "NoInstruments";
constexpr size_t kRowCountColumn = 8;  // row_count: the count field

constexpr bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}
static_assert(SameText(kOuterColumns[kRowCountColumn].field, kCountField) &&
                  !kOuterColumns[kRowCountColumn].keep_spaces,
              "row_count is the count field, trimmed as the count is");
constexpr char kBusinessDataColumn[] = "business_data";

// One inner row per instrument: field stem + its number.
constexpr Column kInnerColumns[] = {
    {"stock_code", "InstrumentID", false},
    {"stock_name_reset", "InstrumentName", false},
    {"mergesplit_amount", "SubRatio", false},
    {"en_business_status", "BusinessStatus", true},
};

// A field value of the current record as it is put: "" when absent,
// trimmed of spaces unless keep_spaces. The value is trimmed where the
// analyzer wrote it when that is this object's area, and a byte is written
// there only when trailing spaces are cut: the packer reads the value a
// word at a time right after the analyzer stored it, and a load that spans
// a later smaller store waits for it.
class FieldText {
 public:
  FieldText(sdk::IAnalyzeObject& analyzer, const char* field, bool keep_spaces) {
    value_[0] = '\0';
    const char* got = analyzer.FieldValue(field, value_);
    present_ = got != nullptr;
    if (!present_) {
      value_[0] = '\0';
      return;
    }
    // The analyzer returns the text in our area or in its own; either is
    // read only up to its terminator within the area's size.
    size_t length = 0;
    if (got == value_) {
      if (keep_spaces) {
        // Put as returned: only its end within the area matters.
        value_[sdk::kAnalyzeValueSize - 1] = '\0';
        return;
      }
      length = AreaTextLength();
      if (length == sdk::kAnalyzeValueSize - 1) value_[length] = '\0';  // left unterminated
    } else {
      while (length < sdk::kAnalyzeValueSize - 1 && got[length] != '\0') ++length;
      length = fileutil::CopyText(value_, std::string_view(got, length));
    }
    if (keep_spaces) return;
    // Only ' ' is trimmed: a value that neither starts nor ends with one is
    // kept as it is.
    if (length == 0 || (value_[0] != ' ' && value_[length - 1] != ' ')) return;
    const std::string_view trimmed = text::TrimSpaces(std::string_view(value_, length));
    if (trimmed.empty()) {
      value_[0] = '\0';
      return;
    }
    text_ = trimmed.data();
    const size_t end = static_cast<size_t>(text_ - value_) + trimmed.size();
    if (end != length) value_[end] = '\0';
  }
  bool present() const { return present_; }
  const char* c_str() const { return text_; }

 private:
  // The length of the text in value_, at most kAnalyzeValueSize - 1: a
  // block of the area at a time (values are a few bytes, so mostly one
  // block), the area being whole blocks long. Bytes past the terminator,
  // and the last block's bytes past the analyzer's area (never written),
  // are loaded with their block but never counted.
  size_t AreaTextLength() const {
    for (size_t at = 0; at < sizeof(value_); at += text::kByteBlockBytes) {
      uint32_t zeros =
          text::ByteBlockMask<text::kBestForm>(value_ + at, text::kByteBlockBytes, '\0');
      if (at + text::kByteBlockBytes > sdk::kAnalyzeValueSize) {
        zeros &= (uint32_t{1} << (sdk::kAnalyzeValueSize - at)) - 1;
      }
      if (zeros != 0) {
        const size_t length = at + static_cast<size_t>(__builtin_ctz(zeros));
        return length < sdk::kAnalyzeValueSize - 1 ? length : sdk::kAnalyzeValueSize - 1;
      }
    }
    return sdk::kAnalyzeValueSize - 1;
  }

  // The analyzer's area, rounded up to whole blocks.
  static constexpr size_t kAreaBytes = (sdk::kAnalyzeValueSize + text::kByteBlockBytes - 1) /
                                       text::kByteBlockBytes * text::kByteBlockBytes;

  bool present_ = false;
  alignas(16) char value_[kAreaBytes];
  const char* text_ = value_;
};

constexpr size_t kInnerColumnCount = sizeof(kInnerColumns) / sizeof(kInnerColumns[0]);

// The names "%s%d" of a row's fields (field stem + row number), with the
// stems written once and only the digits rewritten per row.
class NumberedName {
 public:
  explicit NumberedName(const char* stem)
      : length_(fileutil::CopyText(text_, sizeof(text_) - kMaxDigits, stem)) {}
  // The name for row number (0 <= number).
  const char* For(int number) {
    // The stem leaves room for every int's digits and the terminator.
    char* const end = std::to_chars(text_ + length_, text_ + sizeof(text_) - 1, number).ptr;
    *end = '\0';
    return text_;
  }

 private:
  static constexpr size_t kMaxDigits = 11;  // 2^31 - 1 and a terminator
  char text_[64];
  size_t length_;
};

// The inner rows' field names of the first kNamedRows rows, made by the
// compiler: a fund has a handful of share classes, and a name that is
// never written while the pass runs is read by the analyzer without
// waiting on the stores of its digits. Rows past them get NumberedName.
constexpr int kNamedRows = 16;
constexpr size_t kRowNameBytes = 24;  // the longest stem (14) and two digits

constexpr size_t LongestStem() {
  size_t longest = 0;
  for (const Column& column : kInnerColumns) {
    size_t n = 0;
    while (column.field[n] != '\0') ++n;
    if (n > longest) longest = n;
  }
  return longest;
}
static_assert(kNamedRows <= 100 && LongestStem() + 3 <= kRowNameBytes,
              "every stem, two digits and the terminator fit a row name");

struct RowNameTable {
  char names[kNamedRows][kInnerColumnCount][kRowNameBytes];
};

constexpr RowNameTable MakeRowNames() {
  RowNameTable table{};
  for (int row = 0; row < kNamedRows; ++row) {
    for (size_t c = 0; c < kInnerColumnCount; ++c) {
      char* name = table.names[row][c];
      size_t n = 0;
      for (const char* stem = kInnerColumns[c].field; *stem != '\0'; ++stem) name[n++] = *stem;
      if (row >= 10) name[n++] = static_cast<char>('0' + row / 10);
      name[n++] = static_cast<char>('0' + row % 10);
    }
  }
  return table;
}

constexpr RowNameTable kRowNames = MakeRowNames();

// The folder of the host executable with its final separator, "" when the
// path has none.
std::string HostFolder() {
  const std::string executable = platform::HostExecutablePath();
  const size_t slash = executable.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : executable.substr(0, slash + 1);
}

void LogPackerFailure() {
  WriteLog(LogText() << "获取版本号: " << sdk::kPackerVersion << ", 打包器失败!",
           plugin::kLogResource);
}

const AnalyzerCalls kLinkedAnalyzer = {InitAnalyze, NewAnalyzeObject, FreeAnalyzeObject,
                                       UninitAnalyze};

}  // namespace

const AnalyzerCalls& LinkedAnalyzer() { return kLinkedAnalyzer; }

CDealsfpm::~CDealsfpm() {
  // A host that unloads the module without ReleaseHQScan must not leak.
  ReleaseObjects();
}

void CDealsfpm::SetPath(const char* path) {
  fileutil::CopyText(m_szFilePath, path != nullptr ? std::string_view(path) : std::string_view());
}

void CDealsfpm::UseAnalyzerForTesting(const AnalyzerCalls* calls) {
  m_pAnalyzer = calls != nullptr ? calls : &LinkedAnalyzer();
}

int CDealsfpm::Preparesfpm(sdk::IHostConfig* config) {
  fileutil::TodayText(m_szToday);
  if (config == nullptr) {
    WriteLog("配置资源为空:pConfig == NULL", plugin::kLogError);
    return -1;
  }
  // A second '9' entry prepares again: the objects of the first would
  // otherwise be lost.
  m_pPacksfpm.Release();
  m_pPacksfpmBusi.Release();
  m_pESBMessage.Release();
  m_iPrepared = 0;

  if (!m_pPacksfpm.Adopt(NewPacker(sdk::kPackerVersion))) {
    LogPackerFailure();
    return -2;
  }
  if (!m_pPacksfpmBusi.Adopt(NewPacker(sdk::kPackerVersion))) {
    LogPackerFailure();
    return -3;
  }
  if (!m_pESBMessage.Adopt(NewESBMessage(0))) {
    WriteLog("获取ESB消息资源失败!", plugin::kLogResource);
    return -4;
  }
  m_iPrepared = 1;
  return 0;
}

int CDealsfpm::LoadsfpmXml() {
  if (m_iPrepared == 0) return 1;
  const std::string description = HostFolder() + kDescriptionFileName;
  m_iAnalyzeHandle = m_pAnalyzer->init(m_szFilePath, description.c_str());
  if (m_iAnalyzeHandle == 0) {
    WriteLog(LogText() << "[CDealsfpm::LoadsfpmXml]基金业务参数公告文件[" << m_szFilePath
                       << "]加载XML失败!",
             plugin::kLogAnnouncement);
    // The analyzer gives no reason: say what the module can see of the
    // description file it was given.
    const platform::FileStamp description_stamp = platform::StatFile(description.c_str());
    LogText line;
    line << "[CDealsfpm::LoadsfpmXml]分析器说明文件[" << description << "]";
    if (description_stamp.exists) {
      line << "存在, 大小" << static_cast<unsigned long long>(description_stamp.size) << "字节";
    } else {
      line << "不存在或不是普通文件";
    }
    const std::string_view reason = AnalyzerReason();
    if (!reason.empty()) line << ", 分析器: " << reason;
    WriteLog(line, plugin::kLogError);
    return -1;
  }
  return 0;
}

std::string_view CDealsfpm::AnalyzerReason() const {
  sdk::AnalyzeErrorFunction error = m_pAnalyzer->error;
  if (error == nullptr && m_pAnalyzer == &kLinkedAnalyzer) {
    error = reinterpret_cast<sdk::AnalyzeErrorFunction>(
        platform::FindLoadedFunction(sdk::kAnalyzerLibrary, sdk::kAnalyzeErrorExport));
  }
  const char* text = error != nullptr ? error() : nullptr;
  if (text == nullptr) return std::string_view();
  // Another library's text: read no further than a log line needs.
  size_t length = 0;
  while (length < kMaxAnalyzerReasonBytes && text[length] != '\0') ++length;
  return std::string_view(text, text::WithoutDanglingLead(std::string_view(text, length)));
}

int CDealsfpm::CreateAnalyzeObject() {
  m_szAnalyzesfpmCode = m_pAnalyzer->create(m_iAnalyzeHandle);
  return m_szAnalyzesfpmCode != nullptr ? 0 : -1;
}

namespace {

// Whether the file's last byte is a line feed; an empty file counts as
// ended. The stream is left at its end.
bool EndsWithLineEnd(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return true;
  if (std::ftell(file) == 0) return true;
  if (std::fseek(file, -1, SEEK_END) != 0) return true;
  return std::fgetc(file) == '\n';
}

}  // namespace

int CDealsfpm::ChecksfpmPath(const char* path) {
  fileutil::TodayText(m_szToday);
  if (path == nullptr || path[0] == '\0') return -1;
  char name[sdk::kEntryTextSize];
  fileutil::CopyText(name, path);
  const int resolved = fileutil::ResolveDatedName(name);
  if (resolved != 0) {
    WriteLog(LogText() << "CheckclprPath::格式化基金业务参数公告文件sfpm01MMDD: " << name
                       << ", 失败，错误代码: " << resolved,
             plugin::kLogAnnouncement);
    return -2;
  }
  m_FileWatch.NextPass();
  const fileutil::FileLook look = m_FileWatch.Look(name);
  int open_error = 0;
  std::FILE* file = platform::OpenRegularFile(name, &open_error);
  if (file == nullptr) {
    WriteLog(LogText() << "[CDealsfpm::ChecksfpmPath]打开基金业务参数公告文件[" << name
                       << "]失败,请确认路径!",
             plugin::kLogError);
    return -3;
  }
  if (!EndsWithLineEnd(file)) {
    // Still being copied, or torn by a rewrite: its last record is cut.
    if (m_FileWatch.Decide(name, look, "[CDealsfpm::ChecksfpmPath]", "基金业务参数公告",
                           "最后一行没有换行符") == fileutil::IncompleteFile::kHeld) {
      std::fclose(file);
      return -4;
    }
  }
  // Written on every pass: composed in place, without the heap.
  static constexpr char kPathReport[] = "基金业务参数公告文件路径:[";
  char line[sizeof(kPathReport) + sizeof(name) + 1];
  size_t length = fileutil::CopyText(line, kPathReport);
  length += fileutil::CopyText(line + length, sizeof(line) - length, name);
  length += fileutil::CopyText(line + length, sizeof(line) - length, "]");
  WriteLog(std::string_view(line, length), plugin::kLogAllBits);
  std::fclose(file);

  // A line the analyzer will pass over, looked for once per state of the
  // file (the look of this pass is its one stat).
  if (look.stamp != m_checkedStamp || std::strcmp(name, m_szCheckedName) != 0) {
    fileutil::CopyText(m_szCheckedName, name);
    m_checkedStamp = look.stamp;
    LookForLongLines(name);
  }
  return 0;
}

void CDealsfpm::LookForLongLines(const char* name) {
  std::string bytes;
  int error = 0;
  if (platform::ReadRegularFileUpTo(name, kAnalyzerMaxFileBytes, &bytes, &error) != 0) return;
  const std::string_view data(bytes);
  size_t number = 1;
  for (size_t begin = 0; begin < data.size(); ++number) {
    size_t end = data.find('\n', begin);
    if (end == std::string_view::npos) end = data.size();
    size_t length = end - begin;
    if (length > 0 && data[begin + length - 1] == '\r') --length;
    if (length > kAnalyzerMaxLineBytes) {
      WriteLog(LogText() << "[CDealsfpm::ChecksfpmPath]基金业务参数公告文件[" << name << "]第"
                         << static_cast<unsigned long long>(number) << "行长"
                         << static_cast<unsigned long long>(length) << "字节,超过分析器的上限"
                         << static_cast<unsigned long long>(kAnalyzerMaxLineBytes)
                         << "字节,该行不会发送",
               plugin::kLogWarning);
      return;
    }
    begin = end + 1;
  }
}

int CDealsfpm::Dealsfpm01MMDD(int pause_ms) {
  if (m_szAnalyzesfpmCode == nullptr) {
    WriteLog("[CDealsfpm::Dealsfpm01MMDD]m_szAnalyzesfpmCode对象为空", plugin::kLogError);
    return -1;
  }
  sdk::IAnalyzeObject& analyzer = *m_szAnalyzesfpmCode;
  const int started = analyzer.Start();
  if (started != 0) {
    // Once per state of the file the check found.
    m_FileWatch.LogOnce(m_szCheckedName,
                        (LogText() << "[CDealsfpm::Dealsfpm01MMDD]分析器读取基金业务参数公告文件["
                                   << m_szCheckedName << "]失败, Start返回: " << started)
                            .str(),
                        plugin::kLogError);
  }
  for (;;) {
    const char* kind = analyzer.RecordKind();
    if (kind != nullptr && std::strncmp(kind, kAnnouncementKind, 5) == 0 && DealsfpmPacker() == 0) {
      m_pESBMessage->PrepareMessage(0, sdk::kFunctionAnnouncement);
      m_pESBMessage->GetItem(sdk::kTagBusinessData)
          ->SetItemRaw(m_pPacksfpm->GetPackedBuffer(), m_pPacksfpm->GetPackedLength());
      int length = 0;
      const void* bytes = m_pESBMessage->GetEncodedBuffer(&length);
      plugin::SendToHost(bytes, length);
      platform::SleepMs(pause_ms);
    }
    if (analyzer.IsEnd() != 0 || analyzer.Next() != 0) break;
  }
  return 0;
}

void CDealsfpm::PackInstruments(int count) {
  sdk::IPacker& inner = *m_pPacksfpmBusi;
  for (const Column& column : kInnerColumns)
    inner.DefineField(column.column, 'S', sdk::kColumnWidth, sdk::kColumnScale);
  if (count > kMaxInstruments) {
    const FieldText code(*m_szAnalyzesfpmCode, "FundInstrumentID", false);
    WriteLog(LogText() << "[CDealsfpm::DealsfpmPacker]基金[" << code.c_str() << "]的份额数"
                       << kCountField << ": " << count << "超过上限" << kMaxInstruments
                       << ",只打包前" << kMaxInstruments << "条!",
             plugin::kLogError);
    count = kMaxInstruments;
  }
  static_assert(kInnerColumnCount == 4, "the rows below name four fields");
  sdk::IAnalyzeObject& analyzer = *m_szAnalyzesfpmCode;
  // Written out, so that each column's treatment is known where it is put.
  const auto put_row = [&](const char* const* names) {
    inner.PutString(FieldText(analyzer, names[0], kInnerColumns[0].keep_spaces).c_str());
    inner.PutString(FieldText(analyzer, names[1], kInnerColumns[1].keep_spaces).c_str());
    inner.PutString(FieldText(analyzer, names[2], kInnerColumns[2].keep_spaces).c_str());
    inner.PutString(FieldText(analyzer, names[3], kInnerColumns[3].keep_spaces).c_str());
  };
  const int named = count < kNamedRows ? count : kNamedRows;
  for (int i = 0; i < named; ++i) {
    const char* const names[] = {kRowNames.names[i][0], kRowNames.names[i][1],
                                 kRowNames.names[i][2], kRowNames.names[i][3]};
    put_row(names);
  }
  if (count <= kNamedRows) return;
  NumberedName numbered[] = {
      NumberedName(kInnerColumns[0].field), NumberedName(kInnerColumns[1].field),
      NumberedName(kInnerColumns[2].field), NumberedName(kInnerColumns[3].field)};
  for (int i = kNamedRows; i < count; ++i) {
    const char* const names[] = {numbered[0].For(i), numbered[1].For(i), numbered[2].For(i),
                                 numbered[3].For(i)};
    put_row(names);
  }
}

int CDealsfpm::DealsfpmPacker() {
  if (!m_pPacksfpmBusi || m_szAnalyzesfpmCode == nullptr || !m_pPacksfpm) {
    WriteLog(
        "[CDealsfpm::DealsfpmPacker]指针m_pPacksfpmBusi或m_szAnalyzesfpmCode或m_pPacksfpm为空!",
        plugin::kLogError);
    return -1;
  }
  sdk::IAnalyzeObject& analyzer = *m_szAnalyzesfpmCode;
  // Instruments first: the outer row carries them by their packed length.
  sdk::IPacker& inner = *m_pPacksfpmBusi;
  inner.StartPacking();
  const FieldText count(analyzer, kCountField, false);
  if (count.present()) PackInstruments(fileutil::LeadingDigitsToInt(count.c_str()));
  inner.FinishPacking();

  sdk::IPacker& outer = *m_pPacksfpm;
  outer.StartPacking();
  for (const Column& column : kOuterColumns)
    outer.DefineField(column.column, 'S', sdk::kColumnWidth, sdk::kColumnScale);
  outer.DefineField(kBusinessDataColumn, 'R', inner.GetPackedLength(), sdk::kColumnScale);
  for (const Column& column : kOuterColumns) {
    // row_count is the count read for the instruments, trimmed alike.
    if (&column == &kOuterColumns[kRowCountColumn]) {
      outer.PutString(count.c_str());
      continue;
    }
    outer.PutString(FieldText(analyzer, column.field, column.keep_spaces).c_str());
  }
  outer.PutRaw(inner.GetPackedBuffer(), inner.GetPackedLength());
  outer.FinishPacking();
  return 0;
}

void CDealsfpm::ReleaseObjects() {
  plugin::ReleasePacker(m_pPacksfpm);
  plugin::ReleasePacker(m_pPacksfpmBusi);
  m_pESBMessage.Release();
  // The object first, then its library's handle: the object belongs to the
  // handle and must not outlive it.
  if (m_szAnalyzesfpmCode != nullptr) {
    m_pAnalyzer->free_object(m_szAnalyzesfpmCode);
    m_szAnalyzesfpmCode = nullptr;
  }
  if (m_iAnalyzeHandle != 0) {
    m_pAnalyzer->uninit(m_iAnalyzeHandle);
    m_iAnalyzeHandle = 0;
  }
}

void CDealsfpm::Releasesfpm() {
  ReleaseObjects();
  WriteLog("释放资源退出完闭!", plugin::kLogLifecycle);
  m_iIntervalTime = 0;
  m_iPrepared = 0;
}

}  // namespace sfpm
