#include "plugin/handlers.h"

namespace plugin {
namespace {

Handlers g_handlers;

}  // namespace

Handlers& ModuleHandlers() { return g_handlers; }

int InitScan(sdk::IHostConfig* config) {
  // The other handlers take their entries from the list once their readers
  // exist; until then every entry stays with the ETF cycle, which passes
  // over theirs.
  return g_handlers.read_etf.PrepareETFList(config);
}

int Tick() {
  const int result = g_handlers.read_etf.UpdateETF(0);
  if (result != 1) return result;
  // The end of a pass: the announcement, C1, PCF and C2 handlers run here
  // when prepared; none of them is prepared yet.
  return 1;
}

void ReleaseScan() { g_handlers.read_etf.ReleaseETFList(); }

}  // namespace plugin
