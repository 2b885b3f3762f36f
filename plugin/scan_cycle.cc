#include <string>

#include "platform/platform.h"
#include "plugin/handlers.h"
#include "plugin/services/host_services.h"

namespace plugin {
namespace {

Handlers g_handlers;

constexpr char kSectionMisc[] = "miscconfig";
constexpr char kKeyIntervalTime[] = "interval_time";
constexpr char kSectionEtf[] = "etf";

// A '9' entry: the announcement handler takes its path and pause, prepares,
// and the first such entry connects it to the analyzer.
void InitAnnouncement(const sdk::ScanEntry& entry, sdk::IHostConfig* config) {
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

// A C1 entry (':' Shanghai, ';' Shenzhen): the handler takes the entry's
// path and settings, prepares, and loads its file at once.
void InitC1(const sdk::ScanEntry& entry, const HostSettings& settings) {
  const bool shanghai = entry.exchangetype == sdk::kTypeC1Shanghai;
  fundparam::CDealC_1& c1 = shanghai ? g_handlers.c1_shanghai : g_handlers.c1_shenzhen;
  c1.Configure(entry.etfpath, settings.ReadInt(kSectionMisc, kKeyIntervalTime, 0),
               settings.ReadInt(kSectionEtf, "enable_c1new", 0));
  const int result = c1.PrePareC1();
  if (result == 0) {
    c1.LoadC1File();
    return;
  }
  WriteLog(LogText() << "vonmar.dll..."
                     << (shanghai ? "PrePareC1上海基金参数文件准备失败，返回值: !"
                                  : "PrePareC1深圳基金参数文件准备失败，返回值: !")
                     << result,
           kLogError);
}

// A C2 entry ('C' Shanghai, 'D' Shenzhen), the same way.
void InitC2(const sdk::ScanEntry& entry, const HostSettings& settings) {
  const bool shanghai = entry.exchangetype == sdk::kTypeC2Shanghai;
  fundparam::CDealC_2& c2 = shanghai ? g_handlers.c2_shanghai : g_handlers.c2_shenzhen;
  c2.Configure(entry.etfpath, settings.ReadInt(kSectionMisc, kKeyIntervalTime, 0));
  const int result = c2.PrePareC2();
  if (result == 0) {
    c2.LoadC2File();
    return;
  }
  WriteLog(LogText() << "vonmar.dll..."
                     << (shanghai ? "PrePareC2上海基金参数文件准备失败，返回值: !"
                                  : "PrePareC2深圳基金参数文件准备失败，返回值: !")
                     << result,
           kLogError);
}

// A completed pass for one C1 handler: reload after a day change (a failed
// or held load leaves the day unrecorded, so the next pass tries again) or
// when the file changed since it was taken, publish.
void RunC1(fundparam::CDealC_1& c1) {
  if (!c1.prepared()) return;
  c1.RefreshC1File();
  c1.DealC1File();
}

// The same for one C2 handler; its publication result is the step's.
int RunC2(fundparam::CDealC_2& c2, const char* exchange) {
  if (!c2.prepared()) return 0;
  c2.RefreshC2File();
  return c2.DealC2File(exchange);
}

// PCF entries: the handler is prepared by the first of them (a failed
// preparation is tried again by the next) and each loads its file at once.
void InitPcfEntry(sdk::ScanEntry& entry) {
  pcf::CDealSzPcf& handler = g_handlers.sz_pcf;
  if (!handler.prepared()) {
    const int result = handler.PrePare();
    if (result != 0) {
      WriteLog(LogText() << "vonmar.dll..."
                         << "PrePare深圳第五版文件准备失败，返回值: !" << result,
               kLogError);
    }
  }
  if (handler.prepared() && handler.LoadPcfFile(entry.etfpath, entry.exchangetype) == 0) {
    entry.done = 1;
  }
}

// The end of a pass: a new day clears every done flag, every entry's file
// is looked at (read again when it changed since it was read), and every
// record is published. done tells that the entry's file of the day is in
// the table as it now stands.
void RunPcf() {
  pcf::CDealSzPcf& handler = g_handlers.sz_pcf;
  if (!handler.prepared()) return;
  etf::CReadETF& list = g_handlers.read_etf;
  if (handler.DayChanged() == -1) {
    for (int i = 0; i < list.EntryCount(); ++i) list.Entry(i)->done = 0;
  }
  for (int i = 0; i < list.EntryCount(); ++i) {
    sdk::ScanEntry& entry = *list.Entry(i);
    if (!sdk::IsPcfCode(entry.exchangetype) || entry.etfpath[0] == '\0') continue;
    entry.done = handler.LoadPcfFile(entry.etfpath, entry.exchangetype) == 0 ? 1 : 0;
  }
  handler.DealPcf();
}

}  // namespace

Handlers& ModuleHandlers() { return g_handlers; }

int InitScan(sdk::IHostConfig* config) {
  // The PCF and C1 texts are converted to GBK: without the converter their
  // Chinese would go out as '?'. No list is built, so no tick reads a file.
  std::string problem;
  if (!platform::CheckGbkConverter(&problem)) {
    WriteLog(LogText() << "[InitHQScan]GBK编码转换不可用(" << problem << "),不读取任何文件!",
             kLogResource);
    return kInitNoCodePage;
  }
  const int result = g_handlers.read_etf.PrepareETFList(config);
  // Every entry goes to the handler its type code names; the ETF cycle
  // keeps the rest. An entry without a path is passed by.
  for (int i = 0; i < g_handlers.read_etf.EntryCount(); ++i) {
    sdk::ScanEntry& entry = *g_handlers.read_etf.Entry(i);
    if (entry.etfpath[0] == '\0') continue;
    switch (entry.exchangetype) {
      case sdk::kTypeAnnouncement:
        InitAnnouncement(entry, config);
        break;
      case sdk::kTypeC1Shanghai:
      case sdk::kTypeC1Shenzhen:
        InitC1(entry, HostSettings(config));
        break;
      case sdk::kTypeC2Shanghai:
      case sdk::kTypeC2Shenzhen:
        InitC2(entry, HostSettings(config));
        break;
      default:
        // The eight PCF codes: '<' to 'B' and 'E'.
        if (sdk::IsPcfCode(entry.exchangetype)) InitPcfEntry(entry);
        break;
    }
  }
  return result;
}

int Tick() {
  const int result = g_handlers.read_etf.UpdateETF(0);
  if (result != 1) return result;
  // The end of a pass: the announcement, C1, PCF and C2 handlers run here
  // when prepared, in this order.
  sfpm::CDealsfpm& announcement = g_handlers.sfpm;
  if (announcement.prepared() && announcement.ChecksfpmPath(announcement.path()) == 0) {
    announcement.Dealsfpm01MMDD(announcement.interval_time());
  }
  RunC1(g_handlers.c1_shanghai);
  RunC1(g_handlers.c1_shenzhen);
  RunPcf();
  // A failed C2 publication ends the tick with -1: Shenzhen's waits a pass.
  if (RunC2(g_handlers.c2_shanghai, fundparam::kC2ExchangeShanghai) != 0) return -1;
  if (RunC2(g_handlers.c2_shenzhen, fundparam::kC2ExchangeShenzhen) != 0) return -1;
  return 1;
}

void ReleaseScan() {
  g_handlers.read_etf.ReleaseETFList();
  g_handlers.sfpm.Releasesfpm();
}

}  // namespace plugin
