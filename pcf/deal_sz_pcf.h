// CDealSzPcf: the Shenzhen fifth-edition PCF files (functions 112205 and
// 112206). Its reader is not built yet: the object exists for the module's
// life and stays unprepared, so InitHQScan and TimeCall pass it by.
#pragma once

#include "fileutil/dated_name.h"

namespace pcf {

class CDealSzPcf {
 public:
  bool prepared() const { return m_iPrepared == 1; }

 private:
  int m_iPrepared = 0;
  fileutil::DayTracker m_days;
};

}  // namespace pcf
