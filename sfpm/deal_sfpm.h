// CDealsfpm: the fund business parameter announcement file (function
// 112218), walked through the analyzer library. Its reader is not built
// yet: the object exists for the module's life and stays unprepared, so
// InitHQScan and TimeCall pass it by.
#pragma once

#include "etf/scan_entry.h"

namespace sfpm {

class CDealsfpm {
 public:
  bool prepared() const { return m_iPrepared == 1; }

 private:
  char m_szFilePath[etf::kEntryTextSize] = {};
  int m_iIntervalTime = 0;
  int m_iPrepared = 0;
};

}  // namespace sfpm
