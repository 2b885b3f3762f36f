// The in-memory form of one Shenzhen fifth-edition PCF file: the fund's
// record and its component entries. Every text field is a fixed buffer that
// holds at most its size less one byte and a terminator; a field whose
// element is missing or empty stays empty. All values stay text; they are
// converted to numbers only when published; what the publication derives
// from them is worked out once, when the file has been read.
#pragma once

#include <cstddef>
#include <vector>

namespace pcf {

// The market code a component publishes ("secu_market_code_str"), from its
// "UnderlyingSecurityIDSource" and the record's type digit.
enum class MarketCode : unsigned char { kNone, kShanghai, kShenzhen, kHongKong, k9999 };

// One "Component" element. Values are kept as they stand (not trimmed),
// except the name, which is converted to GBK and trimmed.
struct PcfComponent {
  char m_szUnderlyingSecurityID[16];
  char m_szUnderlyingSecurityIDSource[8];
  char m_szUnderlyingSymbol[48];
  char m_szComponentShare[18];
  char m_szSubstituteFlag[8];
  char m_szPremiumRatio[16];
  char m_szCreationCashSubstitute[32];
  char m_szRedemptionCashSubstitute[32];
  char m_szDiscountRatio[16];
  // Fixed at load (PreparePublication).
  MarketCode m_eMarketCode;
  bool m_bPublishDiscount;  // "discount_rate" carries m_szDiscountRatio, else it is empty
};

// The values of the code-information and component messages that are not
// texts of the record as they stand, fixed at load (PreparePublication).
struct PcfPublished {
  int exchange_unit;       // "CreationRedemptionUnit"
  double cash_balance;     // "EstimateCashComponent"
  char status;             // from "Creation" and "Redemption"
  int component_num;       // "TotalRecordNum": also the number of component rows
  int publish;             // "Publish"
  int tradingday;          // "TradingDay"
  int pretradingday;       // "PreTradingDay"
  double cashcomponent;    // "CashComponent"
  double navpercu;         // "NAVperCU"
  double nav;              // "NAV"
  int priv_component_num;  // "RecordNum"
  char channel_type;       // '1' for the type digit '3', else '0'
  char data_src;           // '2' for the type digit '3', else ' '
};

// One fund's file. The header fields are trimmed of spaces; "Symbol" and
// "FundManagementCompany" are converted to GBK as well.
struct PcfRecord {
  char m_szVersion[16];
  char m_szSecurityID[16];
  char m_szSecurityIDSource[8];
  char m_szSymbol[48];
  char m_szFundManagementCompany[32];
  char m_szUnderlyingSecurityID[16];
  char m_szUnderlyingSecurityIDSource[8];
  char m_szCreationRedemptionUnit[32];
  char m_szEstimateCashComponent[16];
  char m_szMaxCashRatio[16];
  char m_szPublish[8];
  char m_szCreation[8];
  char m_szRedemption[8];
  char m_szRecordNum[8];
  char m_szTotalRecordNum[8];
  char m_szTradingDay[16];
  char m_szPreTradingDay[16];
  char m_szCashComponent[16];
  char m_szNAVperCU[16];
  char m_szNAV[16];
  char m_szDividendPerCU[16];
  char m_szCreationLimit[32];
  char m_szRedemptionLimit[32];
  char m_szCreationLimitPerUser[32];
  char m_szRedemptionLimitPerUser[32];
  char m_szNetCreationLimit[32];
  char m_szNetRedemptionLimit[32];
  char m_szNetCreationLimitPerUser[32];
  char m_szNetRedemptionLimitPerUser[32];
  // '1'..'8' from the entry's type code ('<'..'B' and 'E').
  char m_cTypeDigit;
  // Whether the file had a "Components" element; only then m_components
  // holds exactly n entries, n being the value of "TotalRecordNum" (none
  // when n <= 0). Entries the file did not fill stay empty.
  bool m_bHasComponents;
  std::vector<PcfComponent> m_components;
  PcfPublished m_published;
};

// Fills record.m_published and each component's market code and discount
// choice from the texts and the type digit (pcf_publish.cc, beside the
// messages they go into). Called once, when the file has been read.
void PreparePublication(PcfRecord& record);

}  // namespace pcf
