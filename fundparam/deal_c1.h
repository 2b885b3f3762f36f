// CDealC_1: the C1 fund parameter file of one exchange (function 112229).
// Its reader is not built yet: the two objects (Shanghai, Shenzhen) exist
// for the module's life and stay unprepared, so InitHQScan and TimeCall pass
// them by.
#pragma once

#include "etf/scan_entry.h"
#include "fileutil/dated_name.h"

namespace fundparam {

class CDealC_1 {
 public:
  bool prepared() const { return m_iPrepared == 1; }

 private:
  char m_szFilePath[etf::kEntryTextSize] = {};
  int m_iIntervalTime = 0;
  int m_iEnableC1New = 0;
  int m_iPrepared = 0;
  fileutil::DayTracker m_days;
};

}  // namespace fundparam
