// The two ETF messages: code information (112205) and components (112206).
#include <cstring>

#include "etf/read_etf.h"
#include "sdk/business_messages.h"

namespace etf {
namespace {

using plugin::LogText;
using plugin::WriteLog;

// exchange_type of the code-information message: the cross-market file
// counts as Shenzhen, the Shanghai ETF kinds as Shanghai.
char CodeInfoExchange(char type_code) {
  // Tested before the range below: without this line a cross-market entry would send its own type
  // code, '3', instead of '2'.
  if (type_code == sdk::kTypeCrossMarket) return '2';
  // For example '4' and '8' both give '1', while '2' falls through and goes out as it is; so does
  // the 0 passed when there is no current entry.
  if (type_code >= '4' && type_code <= '8') return '1';
  return type_code;
}

// exchange_type of the component message.
char ComponentExchange(char type_code) {
  // There is no cross-market case here, unlike in CodeInfoExchange: type '3' would come back as
  // '3'.
  return type_code >= '4' && type_code <= '8' ? '1' : type_code;
}

// Hands the packed record set to the host under function; -3 when the
// message gives no encoded bytes.
int SendPacked(sdk::IESBMessage& message, sdk::IPacker& packer, int function) {
  return plugin::SendRecordSet(message, packer, function, plugin::MessageFill::kRawThenFunction)
             ? 0
             : -3;
}

}  // namespace

int CReadETF::UpdateETFCodeInfo(int flag) {
  // The record outlives this call: the component step takes the stock code and ETF type from it.
  // Clearing it first keeps one entry's values from showing up under the next.
  std::memset(&m_ETFCodeInfo, 0, sizeof(m_ETFCodeInfo));
  // Every failure of GetETFCode, a held file (-6) included, becomes -1 here.
  if (GetETFCode(&m_ETFCodeInfo) != 0) return -1;
  // Tested after the read, so a call that sends nothing still leaves the record filled.
  if (flag != 0) return -2;
  const int result = SendETFCodeInfo(&m_ETFCodeInfo);
  if (result != 0) {
    // The log line keeps the sender's own code (-1 or -3), since the caller sees -3 for both.
    WriteLog(LogText() << "准备发送ETF代码信息失败, 返回: " << result << ", 返回-3!",
             plugin::kLogError);
    return -3;
  }
  return 0;
}

int CReadETF::SendETFCodeInfo(const ETFCodeInfo* record) {
  if (record == nullptr) return -1;
  if (!m_pPack112205 || m_pETFConfig == nullptr || !m_pESBMessge) {
    WriteLog("[CReadETF::SendETFCodeInfo]指针m_pPack112205或m_pETFConfig或m_pESBMessge为空!",
             plugin::kLogError);
    return -1;
  }
  sdk::IPacker& packer = *m_pPack112205;
  packer.StartPacking();
  // The Put calls below name no column, so they must follow this table's order one for one; a
  // column added here needs its value at the same place there.
  static const struct {
    const char* name;
    char type;
  } kColumns[] = {
      {"exchange_type", 'S'}, {"stock_code", 'S'},    {"channel_type", 'C'},
      {"exchange_unit", 'I'}, {"cash_balance", 'F'},  {"max_cash_ratio", 'S'},
      {"status", 'S'},        {"component_num", 'I'}, {"publish", 'I'},
      {"tradingday", 'I'},    {"pretradingday", 'I'}, {"cashcomponent", 'F'},
      {"navpercu", 'F'},      {"nav", 'F'},           {"priv_component_num", 'S'},
      {"etfcode_type", 'C'},  {"allot_max", 'S'},     {"redeem_max", 'S'},
  };
  for (const auto& column : kColumns)
    packer.DefineField(column.name, column.type, sdk::kColumnWidth, sdk::kColumnScale);

  const sdk::ScanEntry* entry = CurrentEntry();
  packer.PutChar(CodeInfoExchange(entry != nullptr ? entry->exchangetype : 0));
  packer.PutString(record->m_cStockCode);
  packer.PutChar(record->m_cChannelFlag);
  packer.PutInteger(record->m_iCreationRedemptionUnit);
  // The estimated cash goes out as cash_balance; m_dCashComponent fills the separate cashcomponent
  // column further down.
  packer.PutDouble(record->m_dEstimateCashComponent);
  packer.PutString(record->m_cMaxCashRatio);
  packer.PutChar(record->m_cStatus);
  // component_num takes the total count, while m_iRecordNum goes out later as priv_component_num.
  packer.PutInteger(record->m_iTotalRecordNum);
  packer.PutInteger(record->m_iPublish);
  packer.PutInteger(record->m_iTradingDay);
  packer.PutInteger(record->m_iPreTradingDay);
  packer.PutDouble(record->m_dCashComponent);
  packer.PutDouble(record->m_dNAVperCU);
  packer.PutDouble(record->m_dNAV);
  packer.PutInteger(record->m_iRecordNum);
  packer.PutChar(record->m_cType);
  packer.PutString(record->m_cCreationLimit);
  packer.PutString(record->m_cRedemptionLimit);
  packer.FinishPacking();
  return SendPacked(*m_pESBMessge, packer, sdk::kFunctionCodeInfo);
}

int CReadETF::UpdateETFComponent(int flag) {
  std::memset(&m_ETFComponentRow, 0, sizeof(m_ETFComponentRow));
  // Needs the code left by the header step of the same entry. On success the basket is in
  // m_pPackBusi, which PublishComponents wraps.
  if (GetETFComponent(m_ETFCodeInfo.m_cStockCode, &m_ETFComponentRow) != 0) return 4;
  if (flag != 0) return -2;

  const sdk::ScanEntry* entry = CurrentEntry();
  const char type_code = entry != nullptr ? entry->exchangetype : 0;
  // Both conditions must hold for '1'. The '3' is the ETF type from the file's header, not the
  // entry's type code.
  const char channel = type_code == sdk::kTypeShenzhen && m_ETFCodeInfo.m_cType == '3' ? '1' : '0';
  if (PublishComponents(ComponentExchange(type_code), m_ETFCodeInfo.m_cStockCode, channel) != 0) {
    WriteLog(LogText() << "准备发送ETF成份信息失败!!!信息[证券代码:" << m_ETFCodeInfo.m_cStockCode
                       << "]",
             plugin::kLogError);
    return -3;
  }
  return 0;
}

// The envelope of both component messages: one row whose last column
// carries the inner record set of m_pPackBusi as raw bytes.
int CReadETF::PublishComponents(char exchange, const char* code, char channel) {
  // Both packers and the message are used without a null test, so they must exist before the call.
  sdk::IPacker& busi = *m_pPackBusi;
  sdk::IPacker& packer = *m_pPack112206;
  packer.StartPacking();
  packer.DefineField("exchange_type", 'S', sdk::kColumnWidth, sdk::kColumnScale);
  packer.DefineField("stock_code", 'S', sdk::kColumnWidth, sdk::kColumnScale);
  packer.DefineField("channel_type", 'C', sdk::kColumnWidth, sdk::kColumnScale);
  // The column is as wide as the inner record set, so m_pPackBusi must be completely packed by now
  // and stay unchanged until PutRaw has copied out the same length.
  packer.DefineField("busi_data", 'R', busi.GetPackedLength(), sdk::kColumnScale);
  packer.PutChar(exchange);
  packer.PutString(code);
  packer.PutChar(channel);
  packer.PutRaw(busi.GetPackedBuffer(), busi.GetPackedLength());
  packer.FinishPacking();
  return SendPacked(*m_pESBMessge, packer, sdk::kFunctionComponents);
}

}  // namespace etf
