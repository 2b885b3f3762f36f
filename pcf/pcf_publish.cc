// CDealSzPcf::DealPcf: every record of the table as a 112205 and a 112206
// message, in ascending code order.
#include <cstring>
#include <string_view>

#include "fileutil/text/numbers.h"
#include "fileutil/text/text_copy.h"
#include "pcf/deal_sz_pcf.h"
#include "plugin/services/host_services.h"

namespace pcf {
namespace {

using fileutil::TextOf;
using plugin::LogText;
using plugin::WriteLog;

constexpr int kColumnWidth = 255;  // every column but busi_data
constexpr int kScale = 4;
constexpr char kExchangeShenzhen = '2';
constexpr char kTypeDigitCrossMarket = '3';  // entry type '>'
constexpr char kTypeDigitMarket9999 = '8';   // entry type 'E'
constexpr char kDeleteRow[] = "delete";
constexpr int kComponentColumns = 9;

struct Column {
  const char* name;
  char type;
};

const Column kCodeInfoColumns[] = {
    {"exchange_type", 'S'}, {"stock_code", 'S'},    {"channel_type", 'C'},
    {"exchange_unit", 'I'}, {"cash_balance", 'F'},  {"max_cash_ratio", 'S'},
    {"status", 'S'},        {"component_num", 'I'}, {"publish", 'I'},
    {"tradingday", 'I'},    {"pretradingday", 'I'}, {"cashcomponent", 'F'},
    {"navpercu", 'F'},      {"nav", 'F'},           {"priv_component_num", 'S'},
    {"etfcode_type", 'C'},  {"allot_max", 'S'},     {"redeem_max", 'S'},
};

const char* const kComponentColumnNames[kComponentColumns] = {
    "component_code_str",         "component_name_str",   "component_amount_str",
    "replace_flag_str",           "replace_ratio_str",    "replace_balance_str",
    "redeem_replace_balance_str", "secu_market_code_str", "discount_rate",
};

template <size_t N>
int Integer(const char (&field)[N]) {
  return fileutil::TextToInt(TextOf(field));
}
template <size_t N>
double Number(const char (&field)[N]) {
  return fileutil::TextToDouble(TextOf(field));
}
template <size_t N>
bool StartsWith(const char (&field)[N], std::string_view prefix) {
  return TextOf(field).substr(0, prefix.size()) == prefix;
}

char ChannelType(const PcfRecord& r) { return r.m_cTypeDigit == kTypeDigitCrossMarket ? '1' : '0'; }

char Status(const PcfRecord& r) {
  const bool creation = r.m_szCreation[0] == 'Y';
  const bool redemption = r.m_szRedemption[0] == 'Y';
  if (creation && redemption) return '1';
  if (creation) return '2';
  if (redemption) return '3';
  return '0';
}

const char* MarketCode(const PcfRecord& r, const PcfComponent& c) {
  if (StartsWith(c.m_szUnderlyingSecurityIDSource, "101")) return "XSHG";
  if (StartsWith(c.m_szUnderlyingSecurityIDSource, "102")) return "XSHE";
  if (StartsWith(c.m_szUnderlyingSecurityIDSource, "103")) return "XHKG";
  if (r.m_cTypeDigit == kTypeDigitMarket9999 &&
      StartsWith(c.m_szUnderlyingSecurityIDSource, "9999"))
    return "9999";
  return "";
}

const char* DiscountRate(const PcfComponent& c) {
  const bool shenzhen = StartsWith(c.m_szUnderlyingSecurityIDSource, "102");
  return !shenzhen && std::strcmp(c.m_szSubstituteFlag, "1") == 0 ? c.m_szDiscountRatio : "";
}

void PutEmptyRow(sdk::IPacker& packer, const char* first) {
  packer.PutString(first);
  for (int i = 1; i < kComponentColumns; ++i) packer.PutString("");
}

}  // namespace

int CDealSzPcf::SendPacked(int function) {
  m_pPack->FinishPacking();
  m_pESBMessage->GetItem(sdk::kTagBusinessData)
      ->SetItemRaw(m_pPack->GetPackedBuffer(), m_pPack->GetPackedLength());
  m_pESBMessage->GetItem(sdk::kTagFunction)->SetItemInteger(function, 0);
  int length = 0;
  const void* bytes = m_pESBMessage->GetEncodedBuffer(&length);
  if (length <= 0 || bytes == nullptr) return -3;
  plugin::SendToHost(bytes, length);
  return 0;
}

void CDealSzPcf::PackCodeInfo(const PcfRecord& r) {
  sdk::IPacker& p = *m_pPack;
  p.StartPacking();
  for (const Column& column : kCodeInfoColumns)
    p.DefineField(column.name, column.type, kColumnWidth, kScale);
  p.PutChar(kExchangeShenzhen);
  p.PutString(r.m_szSecurityID);
  p.PutChar(ChannelType(r));
  p.PutInteger(Integer(r.m_szCreationRedemptionUnit));
  p.PutDouble(Number(r.m_szEstimateCashComponent));
  p.PutString(r.m_szMaxCashRatio);
  p.PutChar(Status(r));
  p.PutInteger(Integer(r.m_szTotalRecordNum));
  p.PutInteger(r.m_szPublish[0] == 'Y' ? 1 : 0);
  p.PutInteger(Integer(r.m_szTradingDay));
  p.PutInteger(Integer(r.m_szPreTradingDay));
  p.PutDouble(Number(r.m_szCashComponent));
  p.PutDouble(Number(r.m_szNAVperCU));
  p.PutDouble(Number(r.m_szNAV));
  p.PutInteger(Integer(r.m_szRecordNum));
  p.PutChar(r.m_cTypeDigit);
  p.PutString(r.m_szCreationLimit);
  p.PutString(r.m_szRedemptionLimit);
}

void CDealSzPcf::PackComponentRows(const PcfRecord& r) {
  sdk::IPacker& p = *m_pPackBusi;
  p.StartPacking();
  for (const char* name : kComponentColumnNames) p.DefineField(name, 'S', kColumnWidth, kScale);
  const int count = Integer(r.m_szTotalRecordNum);
  if (count <= 0) {
    PutEmptyRow(p, "");
  } else {
    // A record without "Components" has no list: it publishes no component
    // rows, only the closing row (docs/pcf.md).
    const size_t rows = r.m_bHasComponents ? r.m_components.size() : 0;
    for (size_t i = 0; i < rows && i < static_cast<size_t>(count); ++i) {
      const PcfComponent& c = r.m_components[i];
      p.PutString(c.m_szUnderlyingSecurityID);
      p.PutString(c.m_szUnderlyingSymbol);
      p.PutString(c.m_szComponentShare);
      p.PutString(c.m_szSubstituteFlag);
      p.PutString(c.m_szPremiumRatio);
      p.PutString(c.m_szCreationCashSubstitute);
      p.PutString(c.m_szRedemptionCashSubstitute);
      p.PutString(MarketCode(r, c));
      p.PutString(DiscountRate(c));
    }
    PutEmptyRow(p, kDeleteRow);
  }
  p.FinishPacking();
}

void CDealSzPcf::PackComponentMessage(const PcfRecord& r) {
  sdk::IPacker& p = *m_pPack;
  sdk::IPacker& busi = *m_pPackBusi;
  p.StartPacking();
  p.DefineField("exchange_type", 'S', kColumnWidth, kScale);
  p.DefineField("stock_code", 'S', kColumnWidth, kScale);
  p.DefineField("channel_type", 'C', kColumnWidth, kScale);
  p.DefineField("busi_data", 'R', busi.GetPackedLength(), kScale);
  p.DefineField("data_src", 'C', kColumnWidth, kScale);
  p.PutChar(kExchangeShenzhen);
  p.PutString(r.m_szSecurityID);
  p.PutChar(ChannelType(r));
  p.PutRaw(busi.GetPackedBuffer(), busi.GetPackedLength());
  p.PutChar(r.m_cTypeDigit == kTypeDigitCrossMarket ? '2' : ' ');
}

int CDealSzPcf::DealPcf() {
  if (m_pPack == nullptr || m_pESBMessage == nullptr || m_pPackBusi == nullptr) {
    WriteLog("[CDealSzPcf::DealPcf]指针m_pPack或m_pESBMessage或m_pPackBusi为空!",
             plugin::kLogError);
    return -3;
  }
  for (const auto& [code, record] : m_mapPcf) {
    PackCodeInfo(*record);
    if (SendPacked(kFunctionCodeInfo) != 0) return -3;
    PackComponentRows(*record);
    PackComponentMessage(*record);
    if (SendPacked(kFunctionComponents) != 0) {
      WriteLog(LogText() << "准备发送深圳第五版ETF成份信息失败!!!信息[证券代码:"
                         << record->m_szSecurityID << "]",
               plugin::kLogError);
      return -3;
    }
  }
  return 0;
}

}  // namespace pcf
