// The seven handler objects of the module, one static object each,
// constructed when the module loads in this order and destroyed in reverse:
// the ETF list, the announcement file, C1 Shanghai, C1 Shenzhen, the PCF
// files, C2 Shanghai, C2 Shenzhen.
#pragma once

#include "etf/read_etf.h"
#include "fundparam/deal_c1.h"
#include "fundparam/deal_c2.h"
#include "pcf/deal_sz_pcf.h"
#include "sfpm/deal_sfpm.h"

namespace plugin {

struct Handlers {
  etf::CReadETF read_etf;
  sfpm::CDealsfpm sfpm;
  fundparam::CDealC_1 c1_shanghai;
  fundparam::CDealC_1 c1_shenzhen;
  pcf::CDealSzPcf sz_pcf;
  fundparam::CDealC_2 c2_shanghai;
  fundparam::CDealC_2 c2_shenzhen;
};

// The module's handlers (members are constructed in declaration order and
// destroyed in reverse).
Handlers& ModuleHandlers();

// InitScan's result when the machine cannot convert to GBK
// (platform::CheckGbkConverter): a level-16 line, no list, nothing read.
constexpr int kInitNoCodePage = -2;

// The scan cycle behind the exports.
int InitScan(sdk::IHostConfig* config);
int Tick();
void ReleaseScan();

}  // namespace plugin
