#include "fundparam/deal_c2.h"

#include <new>
#include <string>
#include <string_view>

#include "fileutil/text/numbers.h"
#include "fileutil/text/text_copy.h"
#include "plugin/services/host_services.h"

namespace fundparam {
namespace {

using plugin::WriteLog;

constexpr const char kKind[] = "C2";
constexpr int kTextWidth = 255;  // every column is declared 255 wide with scale 4
constexpr int kScale = 4;

// Where the fields stand in a record line (offset, length).
constexpr size_t kCodeOffset = 20, kCodeLength = 6;
constexpr size_t kDateOffset = 62, kDateLength = 16;
constexpr char kAutoType = '2';

}  // namespace

CDealC_2::~CDealC_2() {
  m_objects.Release();
  m_lines.Clear();
}

void CDealC_2::Configure(const char* path, int interval_time) {
  fileutil::CopyText(m_szFilePath, path != nullptr ? path : "");
  m_iIntervalTime = interval_time;
}

int CDealC_2::PrePareC2() {
  m_iPrepared = 0;
  const int result = m_objects.Create(kKind);
  if (result != 0) return result;
  m_iPrepared = 1;
  return 0;
}

int CDealC_2::LoadC2File() {
  try {
    return LoadFundFile(m_szFilePath, kKind, m_lines, m_days);
  } catch (const std::bad_alloc&) {
    m_lines.Clear();
    WriteLog(plugin::LogText() << "[LoadC2File]读取C2文件[" << m_szFilePath << "]内存不足!",
             plugin::kLogResource);
    return 0;
  }
}

int CDealC_2::DayChanged() { return fileutil::DayChanged(m_days); }

int CDealC_2::DealC2File(const char* exchange) {
  if (exchange == nullptr) return -1;
  int result = 0;
  try {
    ForEachRecord(m_lines, kC2CountLine, [&](std::string_view line) {
      if (PackC2Data(line.data(), line.size(), exchange) != 0) {
        result = -1;
        return false;
      }
      if (m_objects.message == nullptr || m_objects.packer == nullptr) {
        WriteLog("[CDealC_2::DealC2File]指针m_pC2ESBMessage或m_pPackC2为空!", plugin::kLogError);
        result = -1;
        return false;
      }
      if (!SendFundRecord(*m_objects.message, *m_objects.packer)) {
        WriteLog("[CDealC_2::DealC2File]取C2消息编码数据失败,该记录未发送!", plugin::kLogError);
        return true;
      }
      PauseAfterMessage(m_iIntervalTime);
      return true;
    });
  } catch (const std::bad_alloc&) {
    WriteLog("[CDealC_2::DealC2File]申请内存失败!", plugin::kLogResource);
    return -1;
  }
  return result;
}

int CDealC_2::PackC2Data(const char* line, size_t length, const char* exchange) {
  if (line == nullptr || exchange == nullptr) return -1;
  if (m_objects.packer == nullptr) {
    WriteLog("[CDealC_2::PackC2Data]指针m_pPackC2为空!", plugin::kLogError);
    return -1;
  }
  const std::string_view record(line, length);
  sdk::IPacker& packer = *m_objects.packer;
  packer.StartPacking();
  packer.DefineField("exchange_type", 'S', kTextWidth, kScale);
  packer.DefineField("stock_code", 'S', kTextWidth, kScale);
  packer.DefineField("redemption_date", 'S', kTextWidth, kScale);
  packer.DefineField("auto_type", 'C', kTextWidth, kScale);
  packer.PutString(exchange);
  packer.PutString(TextField(record, kCodeOffset, kCodeLength).c_str());
  packer.PutInteger(fileutil::TextToDecimalInt(TextField(record, kDateOffset, kDateLength).view()));
  packer.PutChar(kAutoType);
  packer.FinishPacking();
  return 0;
}

}  // namespace fundparam
