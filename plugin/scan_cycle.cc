#include "plugin/handlers.h"
#include "plugin/services/host_services.h"

namespace plugin {
namespace {

Handlers g_handlers;

constexpr char kSectionMisc[] = "miscconfig";
constexpr char kKeyIntervalTime[] = "interval_time";

// A '9' entry: the announcement handler takes its path and pause, prepares,
// and the first such entry connects it to the analyzer.
void InitAnnouncement(const etf::ScanEntry& entry, sdk::IHostConfig* config) {
  sfpm::CDealsfpm& handler = g_handlers.sfpm;
  handler.SetIntervalTime(HostSettings(config).ReadInt(kSectionMisc, kKeyIntervalTime, 0));
  handler.SetPath(entry.etfpath);
  const int prepared = handler.Preparesfpm(config);
  if (prepared != 0) {
    WriteLog(LogText() << "vonmar.dll..."
                       << "Preparesfpm基金业务参数公告文件准备失败，返回值: !" << prepared,
             kLogError);
    return;
  }
  if (handler.has_analyze_object()) {
    WriteLog(
        "[InitHQScan::NewAnalyzeObject] "
        "基金业务参数公告文件对象空间已经申请,重复申请空间,请检查上海LOF基金文件是否重复配置!",
        kLogWarning);
    return;
  }
  if (handler.LoadsfpmXml() != 0) {
    WriteLog("[InitHQScan::NewAnalyzeObject]LoadsfpmXml failed!", kLogError);
    return;
  }
  if (handler.CreateAnalyzeObject() != 0) {
    WriteLog("[InitHQScan::NewAnalyzeObject] 申请基金业务参数公告文件对象空间失败,请重新启动!",
             kLogError);
  }
}

}  // namespace

Handlers& ModuleHandlers() { return g_handlers; }

int InitScan(sdk::IHostConfig* config) {
  const int result = g_handlers.read_etf.PrepareETFList(config);
  // Every entry goes to the handler its type code names; the ETF cycle
  // keeps the rest. An entry without a path is passed by.
  for (int i = 0; i < g_handlers.read_etf.EntryCount(); ++i) {
    const etf::ScanEntry& entry = *g_handlers.read_etf.Entry(i);
    if (entry.etfpath[0] == '\0') continue;
    switch (entry.exchangetype) {
      case etf::kTypeAnnouncement:
        InitAnnouncement(entry, config);
        break;
      default:
        break;
    }
  }
  return result;
}

int Tick() {
  const int result = g_handlers.read_etf.UpdateETF(0);
  if (result != 1) return result;
  // The end of a pass: the announcement, C1, PCF and C2 handlers run here
  // when prepared.
  sfpm::CDealsfpm& announcement = g_handlers.sfpm;
  if (announcement.prepared() && announcement.ChecksfpmPath(announcement.path()) == 0) {
    announcement.Dealsfpm01MMDD(announcement.interval_time());
  }
  return 1;
}

void ReleaseScan() {
  g_handlers.read_etf.ReleaseETFList();
  g_handlers.sfpm.Releasesfpm();
}

}  // namespace plugin
