// CDealSzPcf::DealPcf: every record of the table as a 112205 and a 112206
// message, in ascending code order.
#include <cstring>
#include <string_view>

#include "pcf/deal_sz_pcf.h"
#include "plugin/services/host_services.h"
#include "sdk/business_messages.h"
#include "text/numbers.h"
#include "text/text_copy.h"

namespace pcf {
namespace {

using fileutil::TextOf;
using plugin::LogText;
using plugin::WriteLog;

constexpr char kExchangeShenzhen = '2';
// TypeDigit subtracts 11 from the entry's code, so '>' (62) gives 51, which is '3'.
constexpr char kTypeDigitCrossMarket = '3';  // entry type '>'
constexpr char kTypeDigitMarket9999 = '8';   // entry type 'E'
constexpr int kComponentColumns = 9;

// The constant texts of the component rows.
constexpr char kEmpty[] = "";
// By MarketCode.
constexpr char kMarketCodes[][8] = {"", "XSHG", "XSHE", "XHKG", "9999"};

struct Column {
  const char* name;
  char type;
};

// The order is a contract with PackCodeInfo, which puts one value per column without naming it. A
// column added, removed or moved here needs the same change among the Put calls there.
const Column kCodeInfoColumns[] = {
    {"exchange_type", 'S'}, {"stock_code", 'S'},    {"channel_type", 'C'},
    {"exchange_unit", 'I'}, {"cash_balance", 'F'},  {"max_cash_ratio", 'S'},
    {"status", 'S'},        {"component_num", 'I'}, {"publish", 'I'},
    {"tradingday", 'I'},    {"pretradingday", 'I'}, {"cashcomponent", 'F'},
    {"navpercu", 'F'},      {"nav", 'F'},           {"priv_component_num", 'S'},
    {"etfcode_type", 'C'},  {"allot_max", 'S'},     {"redeem_max", 'S'},
};

// These nine names are matched by position with the nine values PackComponentRows puts for each
// component. A change in their number also needs kComponentColumns, which sets how far PutEmptyRow
// fills a row.
const char* const kComponentColumnNames[kComponentColumns] = {
    "component_code_str",         "component_name_str",   "component_amount_str",
    "replace_flag_str",           "replace_ratio_str",    "replace_balance_str",
    "redeem_replace_balance_str", "secu_market_code_str", "discount_rate",
};

template <size_t N>
int Integer(const char (&field)[N]) {
  return fileutil::LeadingDigitsToInt(TextOf(field));
}
template <size_t N>
double Number(const char (&field)[N]) {
  return fileutil::TextToDouble(TextOf(field));
}
template <size_t N>
bool StartsWith(const char (&field)[N], std::string_view prefix) {
  // substr stops at the end of a shorter text, so an empty field or "10" simply fails to match
  // "102", while "1020" matches.
  return TextOf(field).substr(0, prefix.size()) == prefix;
}

// Only a capital 'Y' as the first character counts as yes; an empty field counts as no. Creation
// "Y" with redemption "N" gives '2', the reverse gives '3'.
char Status(const PcfRecord& r) {
  const bool creation = r.m_szCreation[0] == 'Y';
  const bool redemption = r.m_szRedemption[0] == 'Y';
  if (creation && redemption) return '1';
  if (creation) return '2';
  if (redemption) return '3';
  return '0';
}

MarketCode MarketCodeOf(const PcfRecord& r, const PcfComponent& c) {
  if (StartsWith(c.m_szUnderlyingSecurityIDSource, "101")) return MarketCode::kShanghai;
  if (StartsWith(c.m_szUnderlyingSecurityIDSource, "102")) return MarketCode::kShenzhen;
  if (StartsWith(c.m_szUnderlyingSecurityIDSource, "103")) return MarketCode::kHongKong;
  // "9999" counts only in a record of type digit '8'; under any other digit the same source ends
  // as kNone, which is published as an empty text.
  if (r.m_cTypeDigit == kTypeDigitMarket9999 &&
      StartsWith(c.m_szUnderlyingSecurityIDSource, "9999"))
    return MarketCode::k9999;
  return MarketCode::kNone;
}

// The flag must be exactly "1", since strcmp compares the whole text: "10" or " 1" leaves the
// discount empty. A source starting with "102" leaves it empty whatever the flag.
bool PublishesDiscount(const PcfComponent& c) {
  const bool shenzhen = StartsWith(c.m_szUnderlyingSecurityIDSource, "102");
  return !shenzhen && std::strcmp(c.m_szSubstituteFlag, "1") == 0;
}

// Fills the whole row, the given text and then eight empty ones, so that the next value put starts
// a new row.
void PutEmptyRow(sdk::IPacker& packer, const char* first) {
  packer.PutString(first);
  for (int i = 1; i < kComponentColumns; ++i) packer.PutString(kEmpty);
}

}  // namespace

void PreparePublication(PcfRecord& r) {
  const bool cross_market = r.m_cTypeDigit == kTypeDigitCrossMarket;
  // The values are matched to PcfPublished's members by position. Swapping two neighbours of the
  // same type, such as the two trading days, would still compile and publish them under each
  // other's names.
  r.m_published = PcfPublished{
      Integer(r.m_szCreationRedemptionUnit),
      Number(r.m_szEstimateCashComponent),
      Status(r),
      Integer(r.m_szTotalRecordNum),
      r.m_szPublish[0] == 'Y' ? 1 : 0,
      Integer(r.m_szTradingDay),
      Integer(r.m_szPreTradingDay),
      Number(r.m_szCashComponent),
      Number(r.m_szNAVperCU),
      Number(r.m_szNAV),
      Integer(r.m_szRecordNum),
      cross_market ? '1' : '0',
      cross_market ? '2' : ' ',
  };
  for (PcfComponent& c : r.m_components) {
    c.m_eMarketCode = MarketCodeOf(r, c);
    c.m_bPublishDiscount = PublishesDiscount(c);
  }
}

// Closes m_pPack and sends it as the given function. The methods that fill m_pPack therefore leave
// it open, whereas PackComponentRows finishes m_pPackBusi itself.
int CDealSzPcf::SendPacked(int function) {
  m_pPack->FinishPacking();
  return plugin::SendRecordSet(*m_pESBMessage, *m_pPack, function,
                               plugin::MessageFill::kRawThenFunction)
             ? 0
             : -3;
}

void CDealSzPcf::PackCodeInfo(const PcfRecord& r) {
  const PcfPublished& v = r.m_published;
  sdk::IPacker& p = *m_pPack;
  p.StartPacking();
  for (const Column& column : kCodeInfoColumns)
    p.DefineField(column.name, column.type, sdk::kColumnWidth, sdk::kColumnScale);
  p.PutChar(kExchangeShenzhen);
  p.PutString(r.m_szSecurityID);
  p.PutChar(v.channel_type);
  p.PutInteger(v.exchange_unit);
  p.PutDouble(v.cash_balance);
  p.PutString(r.m_szMaxCashRatio);
  p.PutChar(v.status);
  p.PutInteger(v.component_num);
  p.PutInteger(v.publish);
  p.PutInteger(v.tradingday);
  p.PutInteger(v.pretradingday);
  p.PutDouble(v.cashcomponent);
  p.PutDouble(v.navpercu);
  p.PutDouble(v.nav);
  p.PutInteger(v.priv_component_num);
  p.PutChar(r.m_cTypeDigit);
  p.PutString(r.m_szCreationLimit);
  p.PutString(r.m_szRedemptionLimit);
}

void CDealSzPcf::PackComponentRows(const PcfRecord& r) {
  sdk::IPacker& p = *m_pPackBusi;
  p.StartPacking();
  for (const char* name : kComponentColumnNames)
    p.DefineField(name, 'S', sdk::kColumnWidth, sdk::kColumnScale);
  const int count = r.m_published.component_num;
  // A count of zero or less gives one row of nine empty texts, without the kDeleteRow row that
  // ends the other case.
  if (count <= 0) {
    PutEmptyRow(p, kEmpty);
  } else {
    // A record without "Components" has no list: it publishes no component
    // rows, only the closing row (docs/pcf.md). With a list, the list has
    // exactly count entries.
    const size_t rows = r.m_bHasComponents ? r.m_components.size() : 0;
    // Both limits hold, so the index never passes the end of the list. The cast of count is sound
    // because zero and negative counts took the branch above. With count 3 and a list of three,
    // three rows and the closing one go out.
    for (size_t i = 0; i < rows && i < static_cast<size_t>(count); ++i) {
      const PcfComponent& c = r.m_components[i];
      p.PutString(c.m_szUnderlyingSecurityID);
      p.PutString(c.m_szUnderlyingSymbol);
      p.PutString(c.m_szComponentShare);
      p.PutString(c.m_szSubstituteFlag);
      p.PutString(c.m_szPremiumRatio);
      p.PutString(c.m_szCreationCashSubstitute);
      p.PutString(c.m_szRedemptionCashSubstitute);
      // The enum's value is the index, so MarketCode and kMarketCodes must keep the same order:
      // kShenzhen is 2 and gives "XSHE".
      p.PutString(kMarketCodes[static_cast<size_t>(c.m_eMarketCode)]);
      p.PutString(c.m_bPublishDiscount ? c.m_szDiscountRatio : kEmpty);
    }
    PutEmptyRow(p, sdk::kDeleteRow);
  }
  p.FinishPacking();
}

// Wraps the finished component rows as one raw value in a single-row message. PackComponentRows
// must have run for the same record just before, because m_pPackBusi holds whatever was packed
// last.
void CDealSzPcf::PackComponentMessage(const PcfRecord& r) {
  sdk::IPacker& p = *m_pPack;
  sdk::IPacker& busi = *m_pPackBusi;
  p.StartPacking();
  p.DefineField("exchange_type", 'S', sdk::kColumnWidth, sdk::kColumnScale);
  p.DefineField("stock_code", 'S', sdk::kColumnWidth, sdk::kColumnScale);
  p.DefineField("channel_type", 'C', sdk::kColumnWidth, sdk::kColumnScale);
  // The raw column is as wide as the packed rows, not kColumnWidth, so its definition needs the
  // final length of m_pPackBusi.
  p.DefineField("busi_data", 'R', busi.GetPackedLength(), sdk::kColumnScale);
  p.DefineField("data_src", 'C', sdk::kColumnWidth, sdk::kColumnScale);
  p.PutChar(kExchangeShenzhen);
  p.PutString(r.m_szSecurityID);
  p.PutChar(r.m_published.channel_type);
  p.PutRaw(busi.GetPackedBuffer(), busi.GetPackedLength());
  p.PutChar(r.m_published.data_src);
}

// Both messages of a fund are built in m_pPack, so the first must be sent before the second is
// packed. The first failure ends the pass: what was sent before it stays sent, and the next call
// starts again at the lowest code.
int CDealSzPcf::DealPcf() {
  if (!m_pPack || !m_pESBMessage || !m_pPackBusi) {
    WriteLog("[CDealSzPcf::DealPcf]指针m_pPack或m_pESBMessage或m_pPackBusi为空!",
             plugin::kLogError);
    return -3;
  }
  for (const auto& [code, record] : m_mapPcf) {
    PackCodeInfo(*record);
    if (SendPacked(sdk::kFunctionCodeInfo) != 0) return -3;
    PackComponentRows(*record);
    PackComponentMessage(*record);
    // At this point the fund's code information has already gone out without its components.
    if (SendPacked(sdk::kFunctionComponents) != 0) {
      WriteLog(LogText() << "准备发送深圳第五版ETF成份信息失败!!!信息[证券代码:"
                         << record->m_szSecurityID << "]",
               plugin::kLogError);
      return -3;
    }
  }
  return 0;
}

}  // namespace pcf
