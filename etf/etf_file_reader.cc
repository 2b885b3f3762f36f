// The standard ETF definition file: header keys into ETFCodeInfo, the
// basket after "TAGTAG" into the component record set.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "etf/read_etf.h"
#include "fileutil/dated_name.h"
#include "fileutil/section_reader.h"
#include "sdk/business_messages.h"
#include "text/bytes.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "text/text_copy.h"

namespace etf {
namespace {

using fileutil::CopyText;
using fileutil::SplitFields;
using fileutil::TextOf;
using plugin::LogText;
using plugin::WriteLog;

constexpr std::string_view kTagLine = "TAGTAG";
constexpr std::string_view kEndLine = "ENDENDEND";

// Header values are read into an area of this size, of which one byte less is used.
constexpr size_t kValueAreaSize = 1024;

// text into a fixed field, cut at the end of its last whole character.
template <size_t N>
void CopyWhole(char (&field)[N], std::string_view text) {
  CopyText(field, text::WholeCharacters(text, N - 1));
}

// Whether name holds "v21.etf", "v21.ETF", "V21.etf" or "V21.ETF": one
// search for their common "21." and a look at the bytes around each.
bool IsV21Name(const char* name) {
  for (const char* at = std::strstr(name, "21."); at != nullptr; at = std::strstr(at + 1, "21.")) {
    if (at == name || (at[-1] != 'v' && at[-1] != 'V')) continue;
    if (std::strncmp(at + 3, "etf", 3) == 0 || std::strncmp(at + 3, "ETF", 3) == 0) return true;
  }
  return false;
}

// The line that opens the section of the fund code: "[" + code + "]", cut
// to the area's size less one as snprintf would cut it.
class SectionLine {
 public:
  explicit SectionLine(const char* code) {
    const void* end = std::memchr(code, '\0', sdk::kEntryTextSize);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - code)
                                         : sdk::kEntryTextSize;
    text_[0] = '[';
    const size_t copied = std::min(length, sizeof(text_) - 2);
    std::memcpy(text_ + 1, code, copied);
    size_ = 1 + copied;
    if (size_ < sizeof(text_) - 1) text_[size_++] = ']';
    text_[size_] = '\0';
  }
  const char* c_str() const { return text_; }
  std::string_view view() const { return std::string_view(text_, size_); }

 private:
  char text_[sdk::kEntryTextSize + 2];
  size_t size_;
};

// Keyed lookups of one file, either layout, checked once for the step.
class HeaderReader {
 public:
  HeaderReader(const char* section, fileutil::HeaderLookup& lookup)
      : section_(section), lookup_(lookup) {}

  // The value of key, or default_text when the key is absent; returns the
  // lookup's own result (below 1: nothing or nothing usable found).
  int Text(const char* key, const char* default_text, char (&area)[kValueAreaSize]) const {
    // The lookup clears the bytes it may fill; the last one is left to
    // terminate a value of their full length.
    area[kValueAreaSize - 1] = '\0';
    const int result = lookup_.Text(section_, key, default_text, area, kValueAreaSize - 1);
    if (result < 0) CopyText(area, default_text);
    return result;
  }
  char FirstChar(const char* key, const char* default_text) const {
    char area[kValueAreaSize];
    Text(key, default_text, area);
    return area[0];
  }
  double Number(const char* key) const {
    char area[kValueAreaSize];
    Text(key, "0", area);
    return fileutil::TextToDouble(TextOf(area));
  }
  int Integer(const char* key, int default_value) const {
    return lookup_.Integer(section_, key, default_value);
  }

 private:
  const char* section_;
  const fileutil::HeaderLookup& lookup_;
};

char ShanghaiKind(char type_code) {
  switch (type_code) {
    case '4':
      return '2';
    case '5':
      return '3';
    case '6':
      return '4';
    case '7':
      return '5';
    case '8':
      return '6';
    default:
      return '1';
  }
}

void LogUnresolvable(const char* name) {
  WriteLog(LogText() << "格式化ETF信息文件: " << name << ", 失败，错误代码: -1", plugin::kLogError);
}

}  // namespace

int CReadETF::GetETFCode(ETFCodeInfo* record) {
  if (record == nullptr) return -1;
  if (m_pETFConfig == nullptr) {
    WriteLog("[CReadETF::GetETFCode]指针m_pETFConfig为空!", plugin::kLogError);
    return -1;
  }
  const sdk::ScanEntry& entry = *CurrentEntry();
  if (entry.etfpath[0] == '\0') return -3;

  char name[sdk::kEntryTextSize];
  CopyText(name, TextOf(entry.etfpath));
  if (fileutil::ResolveDatedName(name) != 0) {
    LogUnresolvable(name);
    return -1;
  }
  std::memset(m_cFilePath, 0, sizeof(m_cFilePath));
  CopyText(m_cFilePath, TextOf(name));

  const bool v21 = IsV21Name(m_cFilePath);
  m_bLinesOfThisPass = false;
  m_bHeldThisPass = false;
  m_iTagLineOfThisPass = kNoTagLine;
  const char type_code = entry.exchangetype;
  // The file's state for the watch is the one its read opened (the stamp
  // taken before the bytes were read), without a stat of its own.
  platform::FileStamp stamp;
  if (v21) {
    // The whole file is read here, once for the pass: its header part serves
    // the lookups below and the component step takes the basket from it. A
    // file that cannot be opened leaves no lines: the required key is then
    // missing below, and the component step tries the file again.
    if (FileLines.Load(m_cFilePath, fileutil::LineList::Stop::kAtEnd, &stamp,
                       fileutil::LineList::Missing::kLogged) == 0) {
      m_bLinesOfThisPass = true;
    } else {
      FileLines.Clear();
    }
  } else if (type_code != sdk::kTypeCrossMarket) {
    // A section file is read here too, to see that the fund is complete;
    // the component step takes the basket from the same lines. A missing
    // file is left to the lookups and the component step, which report it.
    m_bLinesOfThisPass = FileLines.Load(m_cFilePath, fileutil::LineList::Stop::kAtEnd, &stamp,
                                        fileutil::LineList::Missing::kQuiet) == 0;
  } else {
    stamp = platform::StatFile(m_cFilePath);
  }
  const fileutil::FileLook look = m_FileWatch.Record(m_cFilePath, stamp);
  if (type_code == sdk::kTypeCrossMarket) return 0;
  if (m_bLinesOfThisPass && HoldIncompleteFund(look, v21, entry.etfcode)) {
    m_bHeldThisPass = true;
    return -6;
  }

  m_HeaderLookup.Open(m_cFilePath, v21 ? 1 : 0, &FileLines);
  const HeaderReader header(entry.etfcode, m_HeaderLookup);
  const bool shenzhen = type_code == sdk::kTypeShenzhen;
  char area[kValueAreaSize];
  if (header.Text(shenzhen ? "FundID" : "Fundid1", "", area) < 1 || area[0] == '\0') {
    WriteLog(
        LogText() << "ETF文件[" << m_cFilePath << "]转入错误,文件中不存在字段:" << entry.etfcode,
        plugin::kLogError);
    return -5;
  }
  CopyWhole(record->m_cStockCode, TextOf(area));

  if (shenzhen) {
    const char creation = header.FirstChar("Creation", "");
    const char redemption = header.FirstChar("Redemption", "");
    record->m_dNAVperCU = header.Number("NAVperCU");
    record->m_dNAV = header.Number("NAV");
    record->m_iRecordNum = header.Integer("RecordNum", 0);
    record->m_iTotalRecordNum = header.Integer("TotalRecordNum", record->m_iRecordNum);
    record->m_cType = header.FirstChar("Type", "1");
    header.Text("CreationLimit", "0", area);
    CopyWhole(record->m_cCreationLimit, TextOf(area));
    header.Text("RedemptionLimit", "0", area);
    CopyWhole(record->m_cRedemptionLimit, TextOf(area));
    if (creation == '1' && redemption == '1') {
      record->m_cStatus = '1';
    } else if (creation == '1') {
      record->m_cStatus = '2';
    } else if (redemption == '1') {
      record->m_cStatus = '3';
    } else {
      record->m_cStatus = '0';
    }
    record->m_cChannelFlag = record->m_cType == '3' ? '1' : '0';
  } else {
    record->m_cStatus = header.FirstChar("CreationRedemption", "");
    record->m_iTotalRecordNum = header.Integer("Recordnum", 0);
    record->m_iRecordNum = record->m_iTotalRecordNum;
    record->m_dNAVperCU = header.Number("NAVperCU");
    record->m_dNAV = header.Number("NAV");
    record->m_cType = ShanghaiKind(type_code);
    CopyText(record->m_cCreationLimit, "0");
    CopyText(record->m_cRedemptionLimit, "0");
    record->m_cChannelFlag = '0';
  }

  record->m_iCreationRedemptionUnit = header.Integer("CreationRedemptionUnit", 0);
  record->m_dEstimateCashComponent = header.Number("EstimateCashComponent");
  header.Text("MaxCashRatio", "0", area);
  CopyWhole(record->m_cMaxCashRatio, TextOf(area));
  record->m_iPublish = header.Integer("Publish", 0);
  record->m_dCashComponent = header.Number("CashComponent");
  record->m_iTradingDay = header.Integer("TradingDay", 0);
  record->m_iPreTradingDay = header.Integer("PreTradingDay", 0);
  return 0;
}

int CReadETF::GetETFComponent(const char* code, ETFComponentRow* row) {
  if (code == nullptr || row == nullptr) return -1;
  if (m_bHeldThisPass) {
    m_bHeldThisPass = false;
    m_bLinesOfThisPass = false;
    return -6;
  }
  CopyText(row->m_cETFCode, code);
  if (*code == '\0') {
    std::fputs("m_cStockCode is empty!\n", stdout);
    std::fflush(stdout);
  }
  if (m_pETFConfig == nullptr) {
    WriteLog("[CReadETF::GetETFComponent]指针m_pETFConfig为空!", plugin::kLogError);
    return -1;
  }
  const sdk::ScanEntry& entry = *CurrentEntry();
  char name[sdk::kEntryTextSize];
  if (m_iStep == 0) {
    CopyText(name, TextOf(entry.etfpath));
    if (fileutil::ResolveDatedName(name) != 0) {
      LogUnresolvable(name);
      return -1;
    }
    m_bV21File = IsV21Name(name);
    // The code step of this pass read the same file already.
    const bool loaded = m_bLinesOfThisPass && std::strcmp(name, m_cFilePath) == 0;
    m_bLinesOfThisPass = false;
    if (!loaded) {
      m_iTagLineOfThisPass = kNoTagLine;
      if (FileLines.Load(name, fileutil::LineList::Stop::kAtEnd) != 0) return -2;
    }
  } else {
    CopyText(name, TextOf(m_cFilePath));
    m_iTagLineOfThisPass = kNoTagLine;
  }

  const SectionLine section(entry.etfcode);

  size_t position = 0;
  if (m_iTagLineOfThisPass != kNoTagLine) {
    // Found by this pass's code step in the same lines: every line before
    // it was passed by the searches.
    position = m_iTagLineOfThisPass;
    m_iTagLineOfThisPass = kNoTagLine;
    m_iStep += static_cast<int>(position);
  } else {
    if (!m_bV21File) {
      while (position < FileLines.size() && FileLines[position] != section.view()) {
        ++position;
        ++m_iStep;
      }
      if (position == FileLines.size()) {
        WriteLog(LogText() << "ETF段名配置错误，ETF段名：" << section.c_str() << ",文件路径信息："
                           << name << "!",
                 plugin::kLogError);
        return -3;
      }
    }
    while (position < FileLines.size() && FileLines[position] != kTagLine) {
      ++position;
      ++m_iStep;
    }
    if (position == FileLines.size()) {
      WriteLog(LogText() << "ETF文件无TAGTAG标志请检查! 文件路径信息：" << name << "!",
               plugin::kLogError);
      return -4;
    }
  }
  const int result = ExplainComponent(position, row, m_bV21File);
  if (result != 0) {
    WriteLog(LogText() << "解释ETF成份股错误，错误代码: " << result, plugin::kLogError);
    return -5;
  }
  return 0;
}

bool CReadETF::HoldIncompleteFund(const fileutil::FileLook& look, bool v21, const char* code) {
  const SectionLine section(code);
  size_t position = 0;
  if (!v21) {
    // A fund whose section is not there is a configuration fault, reported
    // by both steps as such.
    while (position < FileLines.size() && FileLines[position] != section.view()) ++position;
    if (position == FileLines.size()) return false;
  }
  // The same searches as the component step's, which takes the "TAGTAG"
  // line found here.
  while (position < FileLines.size() && FileLines[position] != kTagLine) ++position;
  const bool tagged = position < FileLines.size();
  if (tagged) {
    m_iTagLineOfThisPass = position;
    // An "ENDENDEND" line after it, looked for from the file's end, where
    // the last fund's stands.
    for (size_t line = FileLines.size() - 1; line > position; --line) {
      if (FileLines[line] == kEndLine) return false;
    }
  }
  LogText missing;
  if (!v21) missing << "段" << section.c_str();
  missing << (tagged ? "成份股之后缺少ENDENDEND行" : "缺少TAGTAG行");
  return m_FileWatch.Decide(m_cFilePath, look, "[CReadETF::GetETFCode]", "ETF", missing.str()) ==
         fileutil::IncompleteFile::kHeld;
}

int CReadETF::ExplainComponent(size_t position, ETFComponentRow* row, bool v21) {
  if (row == nullptr) return -1;
  ++position;
  if (!m_pPackBusi) {
    WriteLog("[CReadETF::ExplainComponent]指针m_pPackBusi为空!", plugin::kLogError);
    return -1;
  }
  static const char* const kV21Columns[] = {
      "component_code_str",  "component_name_str",         "component_amount_str",
      "replace_flag_str",    "replace_ratio_str",          "redeem_replace_ratio",
      "replace_balance_str", "redeem_replace_balance_str", "secu_market_code_str"};
  static const char* const kSectionColumns[] = {
      "component_code_str",         "component_name_str",  "component_amount_str",
      "replace_flag_str",           "replace_ratio_str",   "replace_balance_str",
      "redeem_replace_balance_str", "secu_market_code_str"};
  const char* const* columns = v21 ? kV21Columns : kSectionColumns;
  const int column_count = v21 ? 9 : 8;

  sdk::IPacker& packer = *m_pPackBusi;
  packer.StartPacking();
  for (int c = 0; c < column_count; ++c)
    packer.DefineField(columns[c], 'S', sdk::kColumnWidth, sdk::kColumnScale);

  const char type_code = CurrentEntry() != nullptr ? CurrentEntry()->exchangetype : 0;
  bool closed = false;
  int examined = 0;
  while (examined < kMaxComponentLines && position < FileLines.size()) {
    const std::string_view line = FileLines[position];
    if (line == kEndLine) {
      m_iStep = -1;
      closed = true;
      break;
    }
    if (!line.empty()) PackComponentRow(line, v21, type_code);
    ++position;
    ++examined;
  }
  if (!closed && examined < kMaxComponentLines) return -2;
  if (!closed && position < FileLines.size() && FileLines[position] != kEndLine) {
    // Published with its closing row as if complete: say that rows were left out.
    WriteLog(LogText() << "ETF[" << TextOf(row->m_cETFCode) << "]成份股超过" << kMaxComponentLines
                       << "行, 只发送前" << kMaxComponentLines << "行!",
             plugin::kLogWarning);
  }

  packer.PutString(sdk::kDeleteRow);
  for (int c = 1; c < column_count; ++c) packer.PutString("");
  packer.FinishPacking();
  return 0;
}

void CReadETF::PackComponentRow(std::string_view line, bool v21, char type_code) {
  // Each value is cut to 31 bytes, as the row's 32-byte fields took them;
  // the cuts are made in the line's copy and the values handed on from there.
  constexpr size_t kCut = kComponentFieldSize - 1;
  fileutil::CutLine& cut = m_CutLine;
  cut.Split(line, '|', v21 ? 7 : 8);
  auto value = [&](int n, const char* when_empty) { return cut.Cut(n - 1, kCut, when_empty); };
  sdk::IPacker& packer = *m_pPackBusi;
  packer.PutString(value(1, nullptr));
  packer.PutString(value(2, nullptr));
  packer.PutString(value(3, nullptr));
  packer.PutString(value(4, nullptr));
  packer.PutString(value(5, "0"));
  if (v21) {
    packer.PutString(value(6, "0"));
    packer.PutString(value(7, "0"));
    packer.PutString("");
    packer.PutString("");
    return;
  }
  // Field 7 falls back to field 6 as written, not to field 6's "0".
  packer.PutString(value(6, "0"));
  packer.PutString(cut[6].empty() ? value(6, nullptr) : value(7, nullptr));
  // Cut to 31 bytes like every other field, then trimmed or defaulted.
  const std::string_view market = text::WholeCharacters(cut[7], kCut);
  if (market.empty()) {
    packer.PutString(type_code == sdk::kTypeShenzhen ? "XSHE" : " ");
  } else {
    packer.PutString(cut.Text(text::TrimSpaces(market)));
  }
}

}  // namespace etf
