// The ScanEntry list, the ETF packers and the update cycle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "etf/read_etf.h"
#include "sdk/entry_table.h"
#include "text/text_copy.h"

namespace etf {
namespace {

using plugin::LogText;
using plugin::WriteLog;

// Holds the table of scanned entries and drives it as a two-step cycle. PrepareETFList creates the
// packers and message, then fills the table from built-in entries and settings; UpdateETF may work
// only after that and until ReleaseETFList. Each UpdateETF call does one step for the entry at
// m_iCursor, with m_iStep telling which: -1 means the code step is due, anything else the
// component step.
constexpr const char kSectionEtf[] = "etf";

// Reads key%d into field; a missing key is a level-4 warning and leaves it empty.
void ReadNumberedKey(const plugin::HostSettings& settings, const char* stem, int index, char* field,
                     size_t size) {
  // The index is the entry's zero-based position, so stem "etfpath" with index 3 reads "etfpath3".
  char key[64];
  std::snprintf(key, sizeof(key), "%s%d", stem, index);
  if (!settings.ReadText(kSectionEtf, key, field, size)) {
    WriteLog(LogText() << "从配置中取" << key << "失败！", plugin::kLogWarning);
  }
}

void LogPackerFailure() {
  WriteLog(LogText() << "取版本号: " << sdk::kPackerVersion << " 打包器失败!",
           plugin::kLogResource);
}

}  // namespace

CReadETF::~CReadETF() {
  if (m_iReady == 1) {
    ReleaseETFList();
  } else {
    // A failed PrepareETFList leaves the objects it created for
    // ReleaseETFList; a host that never calls it must not leak them.
    ReleaseObjects();
  }
}

// Null before the list is prepared, after it is released, or for an index outside 0 to m_iCount -
// 1.
sdk::ScanEntry* CReadETF::Entry(int i) {
  if (m_pETFConfig == nullptr || i < 0 || i >= m_iCount) return nullptr;
  return &m_pETFConfig[i];
}

sdk::ScanEntry* CReadETF::CurrentEntry() { return Entry(m_iCursor); }

// Each failing resource has its own negative result. What was adopted before a failure stays held
// until ReleaseETFList or the destructor, and m_iReady is not set.
int CReadETF::PrepareETFList(sdk::IHostConfig* config) {
  const plugin::HostSettings settings(config);
  if (!settings.present()) {
    WriteLog("配置资源为空：pConfig == NULL!", plugin::kLogError);
    return -1;
  }
  if (!m_pPack112205.Adopt(NewPacker(sdk::kPackerVersion))) {
    LogPackerFailure();
    return -3;
  }
  if (!m_pPack112206.Adopt(NewPacker(sdk::kPackerVersion))) {
    LogPackerFailure();
    return -4;
  }
  if (!m_pESBMessge.Adopt(NewESBMessage(0))) {
    WriteLog("取ESB消息资源错误!", plugin::kLogResource);
    return -5;
  }
  if (!m_pPackBusi.Adopt(NewPacker(sdk::kPackerVersion))) {
    LogPackerFailure();
    return -7;
  }

  // ReadEntries takes the first kBuiltInEntries entries from the built-in table, so a smaller
  // configured count is raised to that number.
  int count = settings.ReadInt(kSectionEtf, "count", sdk::kBuiltInEntries);
  if (count < sdk::kBuiltInEntries) count = sdk::kBuiltInEntries;
  // The size is formed in 64 bits: on a 32-bit host count x 3074 can exceed
  // what size_t holds, and a wrapped size would give a list shorter than
  // the loop below fills.
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(sdk::ScanEntry);
  // With 1,400,000 entries the product is 4,303,600,000, which 32 bits would wrap to 8,632,704. A
  // size over the limit leaves list null and shares the error path of a failed calloc.
  sdk::ScanEntry* list = nullptr;
  if (bytes <= kMaxListBytes) {
    list = static_cast<sdk::ScanEntry*>(
        std::calloc(static_cast<size_t>(count), sizeof(sdk::ScanEntry)));
  }
  if (list == nullptr) {
    WriteLog(LogText() << "申请空间: " << static_cast<unsigned long long>(bytes) << "错误！",
             plugin::kLogResource);
    return -6;
  }
  // Both must be set before ReadEntries, which loops to m_iCount and writes through m_pETFConfig.
  m_pETFConfig = list;
  m_iCount = count;
  ReadEntries(settings);

  m_iCursor = 0;
  m_iStep = -1;
  m_iReady = 1;
  WriteLog("准备完闭!", plugin::kLogLifecycle);
  return 0;
}

void CReadETF::ReadEntries(const plugin::HostSettings& settings) {
  for (int i = 0; i < m_iCount; ++i) {
    sdk::ScanEntry& entry = m_pETFConfig[i];
    if (i < sdk::kBuiltInEntries) {
      const sdk::BuiltInEntry& built_in = sdk::BuiltInEntryAt(i);
      fileutil::CopyText(entry.etfname, built_in.name);
      fileutil::CopyText(entry.etfcode, built_in.code);
      entry.exchangetype = built_in.type;
    } else {
      ReadNumberedKey(settings, "etfname", i, entry.etfname, sizeof(entry.etfname));
      ReadNumberedKey(settings, "etfcode", i, entry.etfcode, sizeof(entry.etfcode));
      char type_text[sdk::kEntryTextSize] = {};
      ReadNumberedKey(settings, "exchangetype", i, type_text, sizeof(type_text));
      entry.exchangetype = type_text[0];
    }
    entry.done = 0;
    // The path comes from the settings for built-in entries too; when it is left empty, GetETFCode
    // answers -3.
    ReadNumberedKey(settings, "etfpath", i, entry.etfpath, sizeof(entry.etfpath));
  }
}

void CReadETF::ReleaseObjects() {
  m_pPackBusi.Release();
  m_pPack112205.Release();
  m_pPack112206.Release();
  m_pESBMessge.Release();
  std::free(m_pETFConfig);
  // Nulling the pointer makes a repeated release free nothing and makes Entry answer null.
  m_pETFConfig = nullptr;
}

void CReadETF::ReleaseETFList() {
  ReleaseObjects();
  m_iCursor = 0;
  m_iStep = -1;
  m_iReady = 0;
  m_iCount = 0;
  WriteLog("释放资源退出完闭!", plugin::kLogLifecycle);
}

// Two entries take four calls: code and component for the first, then for the second. The fourth
// returns 1, the end of the pass, in place of that step's own result.
int CReadETF::UpdateETF(int flag) {
  if (m_iReady == 0) return -1;
  const char code = m_pETFConfig[m_iCursor].exchangetype;
  int result = 0;
  // Tested before the step changes, so the file watch advances once per pass, at the first entry's
  // code step.
  if (m_iStep == -1 && m_iCursor == 0) m_FileWatch.NextPass();
  if (m_iStep == -1) {
    // An entry of another handler does no work and gives 0, yet still uses up both of its calls.
    if (code == sdk::kTypeCrossMarket) {
      result = UpdateSZKSCodeInfo(flag);
    } else if (!sdk::BelongsToOtherHandler(code)) {
      result = UpdateETFCodeInfo(flag);
    }
    // Set even when the code step failed, so the component step follows for the same entry.
    m_iStep = 0;
    return result;
  }
  if (code == sdk::kTypeCrossMarket) {
    result = UpdateSZKSComponent(flag);
  } else if (!sdk::BelongsToOtherHandler(code)) {
    result = UpdateETFComponent(flag);
  }
  // GetETFComponent counts lines in m_iStep and can return early with that count left in it;
  // without this reset the next entry would skip its code step.
  m_iStep = -1;
  if (++m_iCursor == m_iCount) {
    m_iCursor = 0;
    return 1;
  }
  return result;
}

}  // namespace etf
