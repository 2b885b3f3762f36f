// The records the standard and cross-market readers fill for one ETF and
// the two ETF messages publish. Text fields are fixed buffers; a longer
// value is cut to the field's size less one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace etf {

// Header of one ETF: its creation and redemption terms (function 112205).
struct ETFCodeInfo {
  char m_cStockCode[7];  // at most 6 bytes of code
  char m_cChannelFlag;   // '0', '1' (Shenzhen type 3), '2' cross-market
  int32_t m_iCreationRedemptionUnit;
  double m_dEstimateCashComponent;
  char m_cMaxCashRatio[16];  // as written in the file
  char m_cStatus;            // creation/redemption status
  int32_t m_iTotalRecordNum;
  int32_t m_iPublish;
  double m_dCashComponent;
  int32_t m_iTradingDay;     // YYYYMMDD
  int32_t m_iPreTradingDay;  // YYYYMMDD
  double m_dNAVperCU;
  double m_dNAV;
  char m_cType;  // ETF type
  int32_t m_iRecordNum;
  char m_cCreationLimit[32];    // as written
  char m_cRedemptionLimit[32];  // as written
};

// Component values are taken into fields of this size, so each is cut to
// its first 31 bytes (a double-byte character may be split).
constexpr size_t kComponentFieldSize = 32;

// Scratch record for the component line being parsed.
struct ETFComponentRow {
  char m_cETFCode[8];
  char m_cComponentCode[kComponentFieldSize];
  char m_cComponentName[kComponentFieldSize];
  char m_cComponentAmount[kComponentFieldSize];
  char m_cReplaceFlag[kComponentFieldSize];
  char m_cReplaceRatio[kComponentFieldSize];
  char m_cRedeemReplaceRatio[kComponentFieldSize];
  char m_cReplaceBalance[kComponentFieldSize];
  char m_cRedeemReplaceBalance[kComponentFieldSize];
  char m_cSecuMarketCode[33];
};

}  // namespace etf
