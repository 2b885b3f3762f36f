// The Shenzhen cross-market ETF file (type '3'): the header step reads the
// file and publishes a 112205 for every fund it holds; the component step
// walks the stored record lines once and publishes a 112206 for every fund.
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "etf/read_etf.h"
#include "fileutil/dated_name.h"
#include "sdk/business_messages.h"
#include "text/bytes.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "text/text_copy.h"

namespace etf {
namespace {

using fileutil::CopyText;
using fileutil::TextOf;
using plugin::LogText;
using plugin::WriteLog;

constexpr std::string_view kRecordBegin = "[RECORDBEGIN]";
constexpr std::string_view kRecordEnd = "[RECORDEND]";
constexpr char kCrossMarketChannel = '2';
constexpr char kCrossMarketType = '3';
// The inner record set of a cross-market basket: the columns of a Shenzhen
// section file.
const char* const kComponentColumns[] = {"component_code_str",         "component_name_str",
                                         "component_amount_str",       "replace_flag_str",
                                         "replace_ratio_str",          "replace_balance_str",
                                         "redeem_replace_balance_str", "secu_market_code_str"};
constexpr int kComponentColumnCount =
    static_cast<int>(sizeof(kComponentColumns) / sizeof(kComponentColumns[0]));
static_assert(kComponentColumnCount == kSZKSRecordValues, "a column for each record value");

// The fund code as both messages carry it: at most 6 bytes.
constexpr size_t kFundCodeSize = sizeof(ETFCodeInfo::m_cStockCode);

// text cut to the field's size less one at the end of its last whole
// character.
template <size_t N>
void CopyCut(char (&field)[N], std::string_view text, size_t size = N) {
  const size_t room = std::min(size, N);
  CopyText(field, room, text::WholeCharacters(text, room - 1));
}

void LogOutOfMemory(const char* operation, const char* path) {
  WriteLog(LogText() << "[CReadETF::" << operation << "]申请空间错误, 深圳跨市ETF文件[" << path
                     << "]未能处理!",
           plugin::kLogResource);
}

}  // namespace

int CReadETF::UpdateSZKSCodeInfo(int) {
  if (m_pETFConfig == nullptr) {
    WriteLog("[CReadETF::UpdateSZKSCodeInfo]指针m_pETFConfig为空!", plugin::kLogError);
    return -1;
  }
  char name[sdk::kEntryTextSize];
  CopyText(name, TextOf(CurrentEntry()->etfpath));
  if (fileutil::ResolveDatedName(name) != 0) {
    WriteLog(LogText() << "格式化ETF信息文件: " << name << ", 失败，错误代码: -1",
             plugin::kLogError);
    return -1;
  }
  try {
    // A file that cannot be read leaves the tables empty or partly filled;
    // what they hold is published.
    // Every pass reads the file again; the stamp of the file as it was
    // opened for the read is the look the rule for a file still arriving
    // compares with the pass before.
    platform::FileStamp stamp;
    m_SZKSFile.LoadSZKSETFFile(name, &stamp);
    const fileutil::FileLook look = m_FileWatch.Record(name, stamp);
    m_iSZKSHeldFund = 0;
    if (const int cut = m_SZKSFile.FundCutAtEnd()) {
      LogText missing;
      missing << "第" << cut << "个基金缺少[FUNDEND]行,文件缺少[FILEEND]行";
      if (m_FileWatch.Decide(name, look, "[CReadETF::UpdateSZKSCodeInfo]", "深圳跨市ETF",
                             missing.str()) == fileutil::IncompleteFile::kHeld) {
        m_iSZKSHeldFund = cut;
      }
    }
    SendSZKSCodeInfo();
  } catch (const std::bad_alloc&) {
    // The tables could not hold the file: nothing of it is kept, so the
    // component step publishes nothing either, and the cycle goes on.
    m_SZKSFile.Clear();
    LogOutOfMemory("UpdateSZKSCodeInfo", name);
    return -1;
  }
  return 0;
}

int CReadETF::SendSZKSCodeInfo() {
  const SZKSFile& file = m_SZKSFile;
  const int claimed = fileutil::LeadingDigitsToInt(file.GetSZKSValue("FundNum", -1));
  if (claimed < 1) return -1;
  // "FundNum" is only a claim: a fund the file does not hold gets no
  // message (the component step reports the difference).
  const int funds = std::min(claimed, file.FundBlocks());
  for (int k = 1; k <= funds; ++k) {
    if (k == m_iSZKSHeldFund) continue;
    ETFCodeInfo& info = m_ETFCodeInfo;
    std::memset(&info, 0, sizeof(info));
    auto text = [&](const char* key) { return file.GetSZKSValue(key, k); };
    auto integer = [&](const char* key) { return fileutil::LeadingDigitsToInt(text(key)); };
    auto number = [&](const char* key) { return fileutil::TextToDouble(text(key)); };
    CopyCut(info.m_cStockCode, text("FundID"));
    info.m_iTotalRecordNum = integer("TotalRecordNum");
    info.m_dNAVperCU = number("NAVperCU");
    info.m_dNAV = number("NAV");
    info.m_iCreationRedemptionUnit = integer("CreationRedemptionUnit");
    info.m_dEstimateCashComponent = number("EstimateCashComponent");
    CopyCut(info.m_cMaxCashRatio, text("MaxCashRatio"));
    info.m_iPublish = integer("Publish");
    info.m_dCashComponent = number("CashComponent");
    info.m_iTradingDay = integer("TradingDay");
    info.m_iPreTradingDay = integer("PreTradingDay");
    CopyCut(info.m_cCreationLimit, text("CreationLimit"));
    CopyCut(info.m_cRedemptionLimit, text("RedemptionLimit"));
    const bool creation = text("Creation").substr(0, 1) == "1";
    const bool redemption = text("Redemption").substr(0, 1) == "1";
    info.m_cStatus = creation && redemption ? '1' : creation ? '2' : redemption ? '3' : '0';
    info.m_cType = kCrossMarketType;
    info.m_cChannelFlag = kCrossMarketChannel;
    info.m_iRecordNum = 0;
    if (SendETFCodeInfo(&info) != 0) {
      WriteLog(LogText() << "准备发送跨市ETF代码信息失败.信息:[代码:" << info.m_cStockCode
                         << ";记录号:" << info.m_iTotalRecordNum << "]",
               plugin::kLogError);
    }
  }
  return 0;
}

int CReadETF::UpdateSZKSComponent(int) {
  try {
    DealSZKSFunds();
  } catch (const std::bad_alloc&) {
    LogOutOfMemory("UpdateSZKSComponent", m_SZKSFile.path().c_str());
  }
  return 0;
}

void CReadETF::DealSZKSFunds() {
  const SZKSFile& file = m_SZKSFile;
  const int claimed = fileutil::LeadingDigitsToInt(file.GetSZKSValue("FundNum", -1));
  const int held = file.FundBlocks();
  size_t position = 0;
  auto deal = [&](int k) {
    std::memset(&m_ETFComponentRow, 0, sizeof(m_ETFComponentRow));
    const int result = DealSZKSFundComponent(k, position);
    if (result != 0) {
      WriteLog(LogText() << "取深圳跨市ETF第" << k << "个基金成份股失败，返回代码: " << result,
               plugin::kLogError);
    }
  };
  for (int k = 1; k <= claimed && k <= held; ++k) {
    if (k != m_iSZKSHeldFund) deal(k);
  }
  if (claimed > held) {
    // The first fund past the file's last one has no block; the rest are
    // reported as one claim, not fund by fund.
    WriteLog(LogText() << "取深圳跨市ETF第" << held + 1 << "个基金成份股失败，返回代码: " << -3,
             plugin::kLogError);
    WriteLog(LogText() << "深圳跨市ETF文件[" << file.path() << "]的FundNum: " << claimed
                       << " 超过文件中的基金数: " << held,
             plugin::kLogError);
  }
}

int CReadETF::DealSZKSFundComponent(int fund, size_t& position) {
  // Fund k's block is the first exact "[RECORDBEGIN]" among the record lines
  // read in fund k's part of the file: what earlier funds left is passed
  // over, and a fund without a block of its own takes no other fund's.
  const SZKSFile& file = m_SZKSFile;
  const size_t lines = file.RecordLineCount();
  while (position < lines && file.RecordFund(position) < fund) ++position;
  while (position < lines && file.RecordFund(position) == fund &&
         file.RecordLine(position) != kRecordBegin) {
    ++position;
  }
  if (position >= lines || file.RecordFund(position) != fund) return -3;
  char code[kFundCodeSize];
  CopyCut(code, file.GetSZKSValue("FundID", fund));
  CopyText(m_ETFComponentRow.m_cETFCode, TextOf(code));
  const int result = ExplainSZKSComponent(position);
  if (result != 0) {
    WriteLog(LogText() << "解释深圳跨市ETF[" << code << "]成份股错误，错误代码: " << result,
             plugin::kLogError);
    return -5;
  }
  SendComponent(sdk::kTypeCrossMarket, code, kCrossMarketChannel);
  return 0;
}

int CReadETF::ExplainSZKSComponent(size_t& position) {
  const SZKSFile& file = m_SZKSFile;
  const size_t lines = file.RecordLineCount();
  const int fund = position < lines ? file.RecordFund(position) : -1;
  ++position;
  if (!m_pPackBusi) {
    WriteLog("[CReadETF::ExplainSZKSComponent]指针m_pPackBusi为空!", plugin::kLogError);
    return -1;
  }
  sdk::IPacker& packer = *m_pPackBusi;
  packer.StartPacking();
  for (const char* column : kComponentColumns)
    packer.DefineField(column, 'S', sdk::kColumnWidth, sdk::kColumnScale);

  bool closed = false;
  int examined = 0;
  while (examined < kMaxComponentLines && position < lines) {
    const std::string_view line = file.RecordLine(position);
    if (line == kRecordEnd) {
      closed = true;
      break;
    }
    // The next block, or the next fund's lines: this block is open.
    if (line == kRecordBegin || file.RecordFund(position) != fund) break;
    PackSZKSRecord(position);
    ++position;
    ++examined;
  }
  if (!closed && examined < kMaxComponentLines) return -2;
  if (!closed && position < lines && file.RecordFund(position) == fund &&
      file.RecordLine(position) != kRecordEnd && file.RecordLine(position) != kRecordBegin) {
    // Receivers take the list with its closing row as complete; the rows
    // past the limit are lost to them, so say so.
    WriteLog(LogText() << "深圳跨市ETF[" << TextOf(m_ETFComponentRow.m_cETFCode) << "]成份股超过"
                       << kMaxComponentLines << "行, 只发送前" << kMaxComponentLines << "行!",
             plugin::kLogWarning);
  }
  packer.PutString(sdk::kDeleteRow);
  for (int c = 1; c < kComponentColumnCount; ++c) packer.PutString("");
  packer.FinishPacking();
  return 0;
}

void CReadETF::PackSZKSRecord(size_t position) {
  static_assert(kSZKSValueCut == kComponentFieldSize - 1,
                "the values are cut as the row's fields took them");
  const char* values[kSZKSRecordValues];
  m_SZKSFile.RecordValues(position, values);
  sdk::IPacker& packer = *m_pPackBusi;
  for (const char* value : values) packer.PutString(value);
}

int CReadETF::SendComponent(char exchange, const char* code, char channel) {
  if (!m_pPack112206 || !m_pPackBusi || !m_pESBMessge) {
    WriteLog("[CReadETF::SendComponent]指针m_pPack112206或m_pPackBusi或m_pESBMessge为空!",
             plugin::kLogError);
    return -1;
  }
  // The cross-market file is a Shenzhen file.
  if (exchange == sdk::kTypeCrossMarket) exchange = sdk::kTypeShenzhen;
  if (PublishComponents(exchange, code, channel) != 0) {
    WriteLog(LogText() << "准备发送深圳跨市ETF成份信息失败!!!信息[证券代码:" << code << "]",
             plugin::kLogError);
    return -3;
  }
  return 0;
}

}  // namespace etf
